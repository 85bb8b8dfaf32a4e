#pragma once

namespace kelo {

// Every id of the program in one place: the command ids (the program's own and the standard
// ones it uses), which menu items, toolbar buttons and accelerators send as wx command ids,
// and the ids of the dialogs and of the controls in them.

enum CommandId : int {
    ID_EDIT_BACKGROUND = 32771,
    ID_FILE_SELECT_DIR = 32773,
    ID_TOGGLE_WIREFRAME = 32775,
    ID_TOGGLE_FLAT = 32778,
    ID_TOGGLE_GOURAUD = 32779,
    ID_TOGGLE_TEXTURING = 32780,
    ID_FILE_CHANGE_DEVICE = 40010,

    // Beyond the menus of old: stepping, the view, pictures, full screen, help on keys.
    ID_NEXT_MESH = 40100,
    ID_PREV_MESH = 40101,
    ID_NEXT_TEXTURE = 40102,
    ID_PREV_TEXTURE = 40103,
    ID_VIEW_HOME = 40104,
    ID_FILE_SAVE_PICTURE = 40105,        // File > Save Picture...: asks for the name
    ID_FILE_QUICK_SAVE_PICTURE = 40106,  // F12: into the pictures folder, named by the time
    ID_VIEW_FULL_SCREEN = 40107,
    ID_VIEW_LEAVE_FULL_SCREEN = 40108,  // Esc: ends a compare first, then full screen
    ID_HELP_KEYS = 40109,
    ID_VIEW_SEAMS = 40110,
    ID_VIEW_UV_LAYOUT = 40111,
    ID_VIEW_TOOL_BOX = 40112,      // shows a closed Tool Box, closes a shown one
    ID_FILE_RECENT_FIRST = 40120,  // the recent directories, newest first
    ID_FILE_RECENT_LAST = 40128,
    ID_VIEW_LIGHTING = 40140,
    ID_VIEW_LIGHT_FIXED_TO_MESH = 40141,
    ID_VIEW_FRONT = 40142,  // the standard views, each a turn from the start view
    ID_VIEW_BACK = 40143,
    ID_VIEW_RIGHT = 40144,
    ID_VIEW_LEFT = 40145,
    ID_VIEW_TOP = 40146,
    ID_VIEW_BOTTOM = 40147,
    ID_VIEW_ORTHOGRAPHIC = 40148,
    ID_VIEW_COMPARE = 40150,               // C: the split, the texture before its last save
    ID_VIEW_COMPARE_NEXT_TEXTURE = 40151,  // Shift+Page Down: the split, the next texture
    ID_VIEW_UV_LINE_COLOR = 40160,         // the UV layout's line colour and opacity
    ID_FILE_SAVE_TURNTABLE = 40152,        // File > Save Turntable...: kelotool turntable

    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_PRINT = 57607,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

// The toolkit takes ids below 32767 only; a command travels as its id less this offset.
inline constexpr int kWxIdOffset = 30000;
[[nodiscard]] constexpr int WxId(int commandId) {
    return commandId - kWxIdOffset;
}
[[nodiscard]] constexpr int CommandOf(int wxId) {
    return wxId + kWxIdOffset;
}

// The toolbar's window id, the same value as the View > "&Toolbar" command.
inline constexpr int AFX_IDW_TOOLBAR = 0xE800;
// The status bar's window id, the same value as the View > "&Status Bar" command.
inline constexpr int AFX_IDW_STATUS_BAR = 0xE801;
// The one resource id shared by menu, accelerators, toolbar, icon and document string.
inline constexpr int IDR_MAINFRAME = 128;

// The dialogs and their controls. A control's id is unique within its own dialog only.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_APP_FORM = 131;   // the view
inline constexpr int IDC_RENDER = 1000;    //   the render control
inline constexpr int IDD_HEAD_PAGE = 133;  // the Tool Box's Head page
inline constexpr int IDC_HEAD_MESHES = 1011;
inline constexpr int IDC_HEAD_TEXTURES = 1012;
inline constexpr int IDC_LABEL_MESHES = 1014;
inline constexpr int IDC_LABEL_TEXTURES = 1015;
inline constexpr int IDD_BODY_PAGE = 134;  // the Tool Box's Body page
inline constexpr int IDC_BODY_LIST1 = 1009;
inline constexpr int IDC_BODY_LIST2 = 1010;
inline constexpr int IDD_TOOLBOX = 135;
inline constexpr int IDC_TOOLBOX_TAB = 1013;
inline constexpr int IDD_CHANGEDEVICE = 144;  // "Change device"
inline constexpr int IDC_DEVICE_COMBO = 1000;
inline constexpr int IDC_MODE_COMBO = 1001;
inline constexpr int IDC_WINDOW = 1012;
inline constexpr int IDC_FULLSCREEN_TEXT = 1014;

}  // namespace kelo
