#pragma once
// The program's resources as tables: menu 128, accelerator table 128, toolbar 128 and its
// images, the string table entries the program shows, dialogs 100 and 144, icons 128 and 129.

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <string>
#include <vector>

class wxAcceleratorTable;
class wxMenuBar;

namespace kelo {

namespace res {

inline constexpr const char* kAppTitle = "KeloViewer";  // string 57344
inline constexpr const char* kMainWindowTitle = "KeloEdit 0.90 beta 1";
inline constexpr const char* kVersionText = "0.90 beta 1";
// String 128, the document string.
inline constexpr const char* kDocString =
    "KeloViewer\nKeloViewer skin \nSkin file (*.skn)\nSkin files (*.skn)\n.skn\nKeloSkinFile\n"
    "KeloViewer SkinFile";
inline constexpr const char* kCreateDocumentFailed = "Failed to create empty document.";

// The field `index` of the document string (0: window title .. 6: file type name).
[[nodiscard]] std::string DocStringField(int index);

// One row of a menu popup: a separator when `id` and `submenu` are empty, a submenu of its
// own rows when `submenu` is not.
struct MenuRow {
    int id;
    const char* label;
    std::vector<MenuRow> submenu = {};
};
struct MenuPopup {
    const char* label;
    std::vector<MenuRow> rows;
};
[[nodiscard]] const std::vector<MenuPopup>& MainMenu();
// Menu 128 as a menu bar. The shortcut texts in labels are only shown: the keys are the
// accelerator table's alone.
[[nodiscard]] wxMenuBar* CreateMainMenu();

// One accelerator: wx key code, wxACCEL_* modifier flags, command id.
struct AccelRow {
    int flags;
    int key;
    int id;
};
[[nodiscard]] const std::vector<AccelRow>& Accelerators();
[[nodiscard]] wxAcceleratorTable CreateAcceleratorTable();

// One line of Help > Keyboard and Mouse: what to press, and what it does.
struct KeyHelpRow {
    const char* keys;
    const char* action;
};
// Every key, accelerator and mouse action of the main window.
[[nodiscard]] const std::vector<KeyHelpRow>& KeyHelp();

// One toolbar slot: a separator when `id` is 0.
struct ToolRow {
    int id;
    const char* tooltip;  // empty: no tooltip
};
[[nodiscard]] const std::vector<ToolRow>& ToolbarButtons();
inline constexpr int kToolbarImageWidth = 16;
inline constexpr int kToolbarImageHeight = 15;
// The 16 x 15 image of toolbar button `id`.
[[nodiscard]] wxBitmap ToolbarImage(int id);

// The status prompt of a command (the text before "\n" in its string), empty when none.
[[nodiscard]] std::string CommandPrompt(int id);

[[nodiscard]] wxIcon MainIcon();     // icon 128
[[nodiscard]] wxBitmap AboutIcon();  // icon 129, 32 x 32

}  // namespace res

}  // namespace kelo
