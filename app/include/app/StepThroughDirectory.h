#pragma once
// Right / Left and Page Down / Page Up: the next or previous head mesh or head texture of the
// scanned directory, in the Tool Box's order, with or without the Tool Box.

namespace kelo {

class CAppForm;

enum class HeadList { Meshes, Textures };

// Shows entry `delta` away from the one shown now in `list` of the last scan, as a click on
// it in the Tool Box would, and selects it there when the Tool Box is open. At either end,
// or with nothing scanned, nothing happens. A file shown that the list does not hold (a path
// given on its own) steps to the list's first entry forward and its last backward.
void StepHeadList(CAppForm& view, HeadList list, int delta);

}  // namespace kelo
