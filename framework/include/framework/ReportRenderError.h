#pragma once
// The message box for a rendering failure: the code's message, then the text of `kind`.

#include <string>

#include "framework/ResultCodes.h"

namespace kelo {

inline constexpr int REPORT_FATAL = 1;         // the program ends after the box
inline constexpr int REPORT_SWITCHING = 2;     // software rasteriser next
inline constexpr int REPORT_NOFULLSCREEN = 3;  // fullscreen cannot be used

// The text of the box: the message of `code` (a generic one for codes without their own)
// followed by the text of `kind`.
[[nodiscard]] std::string RenderErrorMessage(HRESULT code, int kind);

// Shows the box through platform::ShowMessageBox with no owner window, the caption
// "KeloViewer" and an error icon for REPORT_FATAL, a warning icon otherwise. Returns the
// box's result. Blocks until the box is closed.
int ReportRenderError(HRESULT code, int kind);

}  // namespace kelo
