/*
 * Supplies the application's menus, shortcut keys, toolbar buttons, key help, command prompts and
 * icon from tables and small builders. The tables are built on the first call of their functions
 * and handed out by const reference, while CreateMainMenu and CreateAcceleratorTable walk two of
 * them and make new wxWidgets objects on every call. Command ids tie the parts together, so a new
 * command may need a row in several tables as well as a case in IsCheckItem, CommandPrompt or
 * ToolbarImage. The key help is text written by hand and is not derived from the key table.
 */
#include "app/Resources.h"

#include <wx/accel.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>

#include "app/CommandIds.h"
#include "toolbar.xpm"

namespace kelo {

namespace res {

// Fields of kDocString are separated by newlines and counted from 0. Each step of the loop moves
// start past one newline: in "a\nb\nc" index 1 gives start 2, the next newline is at 3, and the
// one character between them, "b", is returned.
std::string DocStringField(int index) {
    std::string text = kDocString;
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos) {
            // Fewer newlines than index means there is no such field.
            return {};
        }
        // Without this step the next find would stop at the same newline again.
        ++start;
    }
    // In the last field find gives npos; npos minus start is still a huge count, and substr cuts
    // it off at the end of the text.
    return text.substr(start, text.find('\n', start) - start);
}

// Rows stand in the order the menu shows them. A row with id 0 is a separator unless it has rows
// of its own, which make it a submenu, as with Standard Views. The text after a tab in a label
// names the key; Accelerators holds its keys separately, so a changed key has to be changed in
// both.
const std::vector<MenuPopup>& MainMenu() {
    static const std::vector<MenuPopup> menu = {
        {"&File",
         {{ID_FILE_SELECT_DIR, "&Open...\tCtrl+O"},
          {ID_FILE_CHANGE_DEVICE, "Change &device..."},
          {0, nullptr},
          {ID_FILE_SAVE_PICTURE, "Save &Picture..."},
          {ID_FILE_SAVE_TURNTABLE, "Save &Turntable..."},
          // The recent directories go here, with a separator of their own after them.
          {0, nullptr},
          {ID_APP_EXIT, "E&xit"}}},
        {"&Edit", {{0, nullptr}, {ID_EDIT_BACKGROUND, "&Set Background Color..."}}},
        {"&View",
         {{ID_VIEW_TOOLBAR, "&Toolbar"},
          {ID_VIEW_STATUS_BAR, "&Status Bar"},
          {ID_VIEW_TOOL_BOX, "Tool &Box"},
          {0, nullptr},
          {ID_VIEW_FULL_SCREEN, "&Full Screen\tF11"},
          {ID_VIEW_SEAMS, "&Seams"},
          {ID_VIEW_UV_LAYOUT, "&UV Layout\tCtrl+U"},
          {ID_VIEW_UV_LINE_COLOR, "UV &Line Color..."},
          {ID_VIEW_COMPARE, "&Compare With Last Save\tC"},
          {ID_VIEW_HOME, "&Reset View\tHome"},
          {0,
           "Standard &Views",
           {{ID_VIEW_FRONT, "&Front\t1"},
            {ID_VIEW_BACK, "&Back\tCtrl+1"},
            {ID_VIEW_RIGHT, "&Right\t3"},
            {ID_VIEW_LEFT, "&Left\tCtrl+3"},
            {ID_VIEW_TOP, "&Top\t7"},
            {ID_VIEW_BOTTOM, "Botto&m\tCtrl+7"},
            {0, nullptr},
            {ID_VIEW_ORTHOGRAPHIC, "&Orthographic\t5"}}},
          {0, nullptr},
          {ID_VIEW_LIGHTING, "&Lighting\tL"},
          {ID_VIEW_LIGHT_FIXED_TO_MESH, "Light Fi&xed to Mesh"}}},
        {"Toggle",
         {{ID_TOGGLE_WIREFRAME, "W&ireframe overlay"},
          {ID_TOGGLE_TEXTURING, "&Texturing"},
          {0, nullptr},
          {ID_TOGGLE_FLAT, "Flat S&hading"},
          {ID_TOGGLE_GOURAUD, "&Gouraud shading"}}},
        {"&Help", {{ID_HELP_KEYS, "&Keyboard and Mouse\tF1"}, {ID_APP_ABOUT, "&About KeloViewer..."}}},
    };
    return menu;
}

namespace {

// Items that show a check mark when their update handler asks for one.
bool IsCheckItem(int id) {
    // wxWidgets allows Check only on checkable items, so a command whose update handler sets a
    // check mark has to be listed here. Flat and Gouraud shading are check items and not radio
    // items, so wxWidgets does not clear one when the other is set.
    switch (id) {
        case ID_VIEW_TOOLBAR:
        case ID_VIEW_STATUS_BAR:
        case ID_VIEW_TOOL_BOX:
        case ID_VIEW_FULL_SCREEN:
        case ID_VIEW_SEAMS:
        case ID_VIEW_UV_LAYOUT:
        case ID_VIEW_LIGHTING:
        case ID_VIEW_LIGHT_FIXED_TO_MESH:
        case ID_VIEW_ORTHOGRAPHIC:
        case ID_VIEW_COMPARE:
        case ID_TOGGLE_WIREFRAME:
        case ID_TOGGLE_TEXTURING:
        case ID_TOGGLE_FLAT:
        case ID_TOGGLE_GOURAUD:
            return true;
        default:
            return false;
    }
}

// Calls itself for submenus, to whatever depth the rows nest. Each submenu passes into the
// ownership of the menu it is appended to; the outermost one belongs to the caller, which here
// hands it to the menu bar.
wxMenu* CreateMenu(const std::vector<MenuRow>& rows) {
    auto* menu = new wxMenu;
    for (const MenuRow& row : rows) {
        // Tested before the id, because a submenu's row has id 0 as well and would otherwise
        // become a separator, with its rows lost.
        if (!row.submenu.empty()) {
            menu->AppendSubMenu(CreateMenu(row.submenu), wxString::FromUTF8(row.label));
        } else if (row.id == 0) {
            menu->AppendSeparator();
        } else {
            // The second text is the item's help string, which a frame shows in its status bar
            // while the item is highlighted. It is empty for commands that CommandPrompt has no
            // text for.
            menu->Append(new wxMenuItem(menu, WxId(row.id), wxString::FromUTF8(row.label),
                                        wxString::FromUTF8(CommandPrompt(row.id)),
                                        IsCheckItem(row.id) ? wxITEM_CHECK : wxITEM_NORMAL));
        }
    }
    return menu;
}

}  // namespace

// The bar owns the menus appended to it, and the caller owns the bar until a frame takes it over.
// The table behind it is shared, but the menus are new on each call.
wxMenuBar* CreateMainMenu() {
    auto* bar = new wxMenuBar;
    for (const MenuPopup& popup : MainMenu()) {
        bar->Append(CreateMenu(popup.rows), wxString::FromUTF8(popup.label));
    }
    return bar;
}

// A key is matched together with its modifiers, so plain C (compare) and Ctrl+C (copy) are
// separate rows. No pair of modifiers and key occurs twice here; keep it so, or one key would name
// two commands. The keypad needs rows of its own because wxWidgets gives its keys their own codes.
const std::vector<AccelRow>& Accelerators() {
    // The standard keys first. Copy, Cut, Paste, Undo, Print, Save and Next/Previous Pane have
    // no handler and are kept on purpose: they are part of the key table this program has
    // always had, so those keys stay taken by the commands they name (and do nothing) instead
    // of reaching the view, and a handler added later finds its keys in place.
    static const std::vector<AccelRow> table = {
        {wxACCEL_CTRL, 'B', ID_EDIT_BACKGROUND},    {wxACCEL_CTRL, 'C', ID_EDIT_COPY},
        {wxACCEL_CTRL, 'N', ID_FILE_NEW},           {wxACCEL_CTRL, 'O', ID_FILE_OPEN},
        {wxACCEL_CTRL, 'P', ID_FILE_PRINT},         {wxACCEL_CTRL, 'S', ID_FILE_SAVE},
        {wxACCEL_CTRL, 'V', ID_EDIT_PASTE},         {wxACCEL_ALT, WXK_BACK, ID_EDIT_UNDO},
        {wxACCEL_SHIFT, WXK_DELETE, ID_EDIT_CUT},   {wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE},
        {wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE},      {wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY},
        {wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE}, {wxACCEL_CTRL, 'W', ID_TOGGLE_WIREFRAME},
        {wxACCEL_CTRL, 'X', ID_EDIT_CUT},           {wxACCEL_CTRL, 'Z', ID_EDIT_UNDO},
        // The viewer's own keys. Up and Down stay the camera's, read by the scene.
        {wxACCEL_NORMAL, WXK_RIGHT, ID_NEXT_MESH},  {wxACCEL_NORMAL, WXK_LEFT, ID_PREV_MESH},
        {wxACCEL_NORMAL, WXK_PAGEDOWN, ID_NEXT_TEXTURE},
        {wxACCEL_NORMAL, WXK_PAGEUP, ID_PREV_TEXTURE},
        {wxACCEL_NORMAL, WXK_HOME, ID_VIEW_HOME},
        {wxACCEL_NORMAL, WXK_F12, ID_FILE_QUICK_SAVE_PICTURE},
        {wxACCEL_NORMAL, WXK_F11, ID_VIEW_FULL_SCREEN},
        {wxACCEL_NORMAL, WXK_ESCAPE, ID_VIEW_LEAVE_FULL_SCREEN},
        {wxACCEL_NORMAL, WXK_F1, ID_HELP_KEYS},
        {wxACCEL_CTRL, 'U', ID_VIEW_UV_LAYOUT},
        {wxACCEL_NORMAL, 'L', ID_VIEW_LIGHTING},
        // The standard views on the digits and, with Num Lock on, the keypad's; with it off
        // the keypad's keys are the ones they name.
        {wxACCEL_NORMAL, '1', ID_VIEW_FRONT},
        {wxACCEL_CTRL, '1', ID_VIEW_BACK},
        {wxACCEL_NORMAL, '3', ID_VIEW_RIGHT},
        {wxACCEL_CTRL, '3', ID_VIEW_LEFT},
        {wxACCEL_NORMAL, '7', ID_VIEW_TOP},
        {wxACCEL_CTRL, '7', ID_VIEW_BOTTOM},
        {wxACCEL_NORMAL, '5', ID_VIEW_ORTHOGRAPHIC},
        {wxACCEL_NORMAL, WXK_NUMPAD1, ID_VIEW_FRONT},
        {wxACCEL_CTRL, WXK_NUMPAD1, ID_VIEW_BACK},
        {wxACCEL_NORMAL, WXK_NUMPAD3, ID_VIEW_RIGHT},
        {wxACCEL_CTRL, WXK_NUMPAD3, ID_VIEW_LEFT},
        {wxACCEL_NORMAL, WXK_NUMPAD7, ID_VIEW_TOP},
        {wxACCEL_CTRL, WXK_NUMPAD7, ID_VIEW_BOTTOM},
        {wxACCEL_NORMAL, WXK_NUMPAD5, ID_VIEW_ORTHOGRAPHIC},
        {wxACCEL_NORMAL, WXK_NUMPAD_HOME, ID_VIEW_HOME},
        {wxACCEL_NORMAL, WXK_NUMPAD_PAGEDOWN, ID_NEXT_TEXTURE},
        {wxACCEL_NORMAL, WXK_NUMPAD_PAGEUP, ID_PREV_TEXTURE},
        {wxACCEL_NORMAL, 'C', ID_VIEW_COMPARE},
        {wxACCEL_SHIFT, WXK_PAGEDOWN, ID_VIEW_COMPARE_NEXT_TEXTURE},
    };
    return table;
}

// wxAcceleratorTable copies the entries it is given, so the local vector may go out of scope on
// return.
wxAcceleratorTable CreateAcceleratorTable() {
    std::vector<wxAcceleratorEntry> entries;
    for (const AccelRow& row : Accelerators()) {
        entries.emplace_back(row.flags, row.key, WxId(row.id));
    }
    return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

// Rows with id 0 divide the buttons into groups. Every other id here has its picture in
// ToolbarImage, and a new button needs a case there too.
const std::vector<ToolRow>& ToolbarButtons() {
    static const std::vector<ToolRow> buttons = {
        {ID_FILE_SELECT_DIR, ""},
        {0, nullptr},
        {ID_TOGGLE_WIREFRAME, "Toggle Wireframe"},
        {ID_TOGGLE_TEXTURING, "Toggle Texturing"},
        {0, nullptr},
        {ID_TOGGLE_FLAT, "Toggle Flat Shading"},
        {ID_TOGGLE_GOURAUD, "Toggle Gouraud Shading"},
        {0, nullptr},
        {ID_APP_ABOUT, "About"},
    };
    return buttons;
}

// The pictures are XPM data compiled into the program, so no image file has to be found at run
// time.
wxBitmap ToolbarImage(int id) {
    switch (id) {
        case ID_FILE_SELECT_DIR:
            return wxBitmap(toolbar_open_xpm);
        case ID_TOGGLE_WIREFRAME:
            return wxBitmap(toolbar_wireframe_xpm);
        case ID_TOGGLE_TEXTURING:
            return wxBitmap(toolbar_texturing_xpm);
        case ID_TOGGLE_FLAT:
            return wxBitmap(toolbar_flat_xpm);
        case ID_TOGGLE_GOURAUD:
            return wxBitmap(toolbar_gouraud_xpm);
        case ID_APP_ABOUT:
            return wxBitmap(toolbar_about_xpm);
        default:
            // An id without a picture still gets a bitmap of the toolbar's size, not a null one.
            return wxBitmap(kToolbarImageWidth, kToolbarImageHeight);
    }
}

// Keep these texts in step with Accelerators by hand. Some rows describe input that is not in that
// table, such as the mouse and the Up and Down keys.
const std::vector<KeyHelpRow>& KeyHelp() {
    static const std::vector<KeyHelpRow> rows = {
        {"Left mouse button, drag", "Turn the mesh"},
        {"Ctrl+left mouse button, drag",
         "Turn the light (an arrow shows where it shines while it turns)"},
        {"Mouse wheel", "Move the camera nearer or farther"},
        {"Up / Down", "Move the camera nearer / farther (held: as long as held)"},
        {"Right / Left", "Next / previous head mesh of the directory"},
        {"Page Down / Page Up", "Next / previous head texture of the directory"},
        {"Home", "Put the view back as it was at start"},
        {"1 / 3 / 7", "Front / right / top view (the keypad's digits too with Num Lock on; with "
                      "it off the keypad's keys are Home, Page Down, Page Up and End)"},
        {"Ctrl+1 / Ctrl+3 / Ctrl+7", "Back / left / bottom view"},
        {"5", "Perspective or orthographic projection"},
        {"F11", "Full screen on and off"},
        {"Esc", "End the compare; else leave full screen"},
        {"F12", "Save the picture into the pictures folder"},
        {"F1", "This list"},
        {"Ctrl+O", "Open a mesh or texture file (its directory is listed)"},
        {"Ctrl+W", "Wireframe overlay on and off"},
        {"L", "Lighting on and off: off, the texture shows its own colours, unlit"},
        {"C",
         "Compare with the last save: the texture as it was before its last reload left of "
         "a split line, as it is now right of it; C again ends it"},
        {"Shift+Page Down / Ctrl+click a texture in the Tool Box",
         "Compare the texture shown (left of the line) with the next one of the list, or the one "
         "clicked (right)"},
        {"Drag the split line's handle, or hold Shift", "Move the compare's split line"},
        {"Ctrl+U", "UV layout on and off: the texture flat with the triangles over it; there the "
                   "wheel and Up / Down zoom about the pointer, a drag pans, Home fits; View > UV "
                   "Line Color... sets the lines' colour and opacity"},
        {"Ctrl+B", "Set the background colour"},
        {"Ctrl+N", "New: the view opened anew"},
        {"Drop a file or directory", "Show it, as keloviewer PATH does"},
    };
    return rows;
}

// CreateMenu uses this text as the menu item's help string; an empty result means the command has
// none.
std::string CommandPrompt(int id) {
    switch (id) {
        case ID_TOGGLE_WIREFRAME:
            return "Show or hide the wireframe";
        case ID_TOGGLE_FLAT:
            return "Toggle flat shading";
        case ID_TOGGLE_GOURAUD:
            return "Toggle gouraud shading";
        case ID_TOGGLE_TEXTURING:
            return "Toggle texturing";
        default:
            return {};
    }
}

namespace {

// The program's mark: a skin-coloured head with a blue "K", on a transparent ground.
wxBitmap DrawHeadMark(int size) {
    wxImage image(size, size);
    // A new wxImage has no alpha channel, and SetAlpha below needs one.
    image.InitAlpha();
    // The centre lies between pixels when size is even, which keeps the head symmetrical: for 32
    // it is 15.5, with a radius of 14.4.
    const double c = (size - 1) / 2.0;
    const double r = size * 0.45;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Stretching the horizontal distance narrows the circle to an ellipse 0.8 times as
            // wide as it is high. For size 32 it covers columns 4 to 27 and rows 2 to 29.
            const double dx = (x - c) / 0.8;
            const double dy = y - c;
            const bool inside = dx * dx + dy * dy <= r * r;
            // The shade falls from 255 at the top left towards the bottom right. For size 32 the
            // last pixel has 62 * 60 / 64 = 58, so 197; the drop stays below 60 at any size, so
            // the value always fits a byte.
            const int shade = 255 - static_cast<int>((x + y) * 60 / (2 * size));
            image.SetRGB(x, y, static_cast<unsigned char>(shade),
                         static_cast<unsigned char>(shade * 3 / 4),
                         static_cast<unsigned char>(shade / 2));
            // Pixels outside the head get a colour as well, but alpha 0 hides it.
            image.SetAlpha(x, y, inside ? 255 : 0);
        }
    }
    // For size 32 the stem of the K takes columns 12 and 13 in rows 8 to 23, and the arms meet it
    // at row 16. SetRGB leaves the alpha alone, so the letter shows only where the head is opaque.
    const int left = size * 3 / 8;
    const int mid = size / 2;
    for (int y = size / 4; y < size * 3 / 4; ++y) {
        image.SetRGB(left, y, 40, 40, 200);
        image.SetRGB(left + 1, y, 40, 40, 200);
        // The arms move one column away from the stem for every two rows from the middle: dx is 1
        // at row 16, which gives columns 14 and 15, and 5 at row 8, which gives 18 and 19.
        const int dx = std::abs(y - mid) / 2 + 1;
        image.SetRGB(left + 1 + dx, y, 40, 40, 200);
        image.SetRGB(left + 2 + dx, y, 40, 40, 200);
    }
    return wxBitmap(image);
}

}  // namespace

// The mark is drawn as a bitmap and then copied into the icon, anew on each call.
wxIcon MainIcon() {
    wxIcon icon;
    icon.CopyFromBitmap(DrawHeadMark(32));
    return icon;
}

// Same drawing and size as MainIcon, but as a bitmap.
wxBitmap AboutIcon() {
    return DrawHeadMark(32);
}

}  // namespace res

}  // namespace kelo
