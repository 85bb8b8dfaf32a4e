// The main window, its menu, toolbar and accelerators, and the commands, on the real
// application.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "GuiHarness.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "app/DialogUnits.h"
#include "app/UvLineSetting.h"
#include "framework/DeviceList.h"
#include "framework/RenderFramework.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

// Drives the running application from inside its own process and checks what a user would see:
// window geometry, menu and toolbar contents, accelerators, and the effect of commands on the
// scene settings. Commands go in either as events handed straight to a window's handler or as
// simulated key presses, which need the view focused and the event loop pumped until the effect
// shows. Dialogs are answered by callbacks queued in DialogAnswers before the command that opens
// them. The tests share one application and one scene, so many first set the switches, colours or
// camera they rely on, and some put them back afterwards.
CSceneManager& Scene() {
    return wxGetApp().Scene();
}
CAppFrameWnd* Frame() {
    return wxGetApp().MainFrame();
}

// ProcessEvent returns only after the handlers have run, including the life of a modal dialog they
// open, so callers can check the result on the next line without pumping.
void SendCommand(int id) {
    wxCommandEvent command(wxEVT_MENU, WxId(id));
    command.SetEventObject(Frame());
    Frame()->GetEventHandler()->ProcessEvent(command);
}

// The check mark of menu item `id` after the menu has asked for its state, as when it opens.
bool MenuChecked(int id) {
    // FindItem also reports the menu that holds the item, which may be a submenu. UpdateUI has to
    // run on that menu, because it sends the update events that set the check mark.
    wxMenu* menu = nullptr;
    wxMenuItem* item = Frame()->GetMenuBar()->FindItem(WxId(id), &menu);
    // ASSERT_NE would not compile here, since its bare return gives no value in a bool function.
    // The expectation records the failure and the early return keeps the null item from being
    // used.
    EXPECT_NE(item, nullptr) << id;
    if (item == nullptr) {
        return false;
    }
    menu->UpdateUI();
    return item->IsChecked();
}

// Holds the values in one fixed order, so that a single expected value can be compared with the
// scene and with the menu. The defaulted comparison makes all four count.
struct Switches {
    bool wire, texturing, flat, gouraud;
    friend bool operator==(const Switches&, const Switches&) = default;
};

Switches SceneSwitches() {
    return {Scene().Settings().WireOverlay(), Scene().Settings().Texturing(),
            Scene().Settings().Flat(), Scene().Settings().Gouraud()};
}

// Goes through MenuChecked, so each mark is refreshed before it is read. An item that cannot be
// found records a failure and counts as unchecked.
Switches MenuSwitches() {
    return {MenuChecked(ID_TOGGLE_WIREFRAME), MenuChecked(ID_TOGGLE_TEXTURING),
            MenuChecked(ID_TOGGLE_FLAT), MenuChecked(ID_TOGGLE_GOURAUD)};
}

// Writes the settings directly instead of sending commands, so a test's start does not rest on the
// toggles it is about to check. Read back as Switches, this state is {false, true, false, true}.
void ResetSwitches() {
    Scene().Settings().SetWireOverlay(false);
    Scene().Settings().SetTexturing(true);
    Scene().Settings().SetShading(Shading::Gouraud);
}

// Presses Ctrl+`key` in the view and waits until the dialog it opens has been answered.
bool CtrlKeyOpensADialog(char key) {
    // A simulated key goes to whichever window has the focus, so without the view focused the
    // press would prove nothing.
    if (!FocusView()) {
        return false;
    }
    wxUIActionSimulator().Char(key, wxMOD_CONTROL);
    // Any entry in Seen() ends the wait, so the callers clear DialogAnswers before they queue
    // their answer. A dialog left from an earlier test would otherwise satisfy the wait at once.
    return PumpUntil([] { return !DialogAnswers::Seen().empty(); }, 5000);
}

}  // namespace

TEST(MainWindow, IsTitledPlacedAndSizedAtStart) {
    const wxRect area = wxDisplay(0u).GetClientArea();
    EXPECT_EQ(Frame()->GetTitle().utf8_string(), "KeloEdit 0.90 beta 1");
    // The offsets are halves of 500 and 430, not of the window's own 380 by 400, so it stands a
    // little left of and above the centre. A client area of 1920 by 1080 gives (710, 325), where
    // exact centring would give (770, 340).
    EXPECT_EQ(Frame()->GetRect(), wxRect(area.width / 2 - 250, area.height / 2 - 215, 380, 400));
    // And keeps it once frames are drawn and the status bar has its texts.
    ASSERT_TRUE(PumpFrames(20));
    EXPECT_EQ(Frame()->GetSize(), wxSize(380, 400));
    const long style = Frame()->GetWindowStyleFlag();
    EXPECT_TRUE(style & wxCAPTION);
    EXPECT_TRUE(style & wxMINIMIZE_BOX);
    EXPECT_TRUE(style & wxRESIZE_BORDER);
    EXPECT_TRUE(style & wxMAXIMIZE_BOX);
    EXPECT_TRUE(wxGetApp().Form()->IsReady());
}

TEST(MainWindow, RenderControlHasItsTemplatePlaceAndSize) {
    wxWindow* control = wxGetApp().Form()->FindWindow(IDC_RENDER);
    ASSERT_NE(control, nullptr);
    // The expected pixels are worked out from the form's own font, so the template numbers below
    // hold whatever size that font has on the machine.
    const DialogUnits units(wxGetApp().Form(), wxGetApp().Form()->GetFont());
    // A wider font widens the picture. By the usual rule of a quarter of the base width per unit,
    // a base of 6 makes the 220 units 330 pixels, which still fits a window 380 wide.
    EXPECT_LE(units.BaseUnits().x, 6);
    EXPECT_EQ(control->GetPosition(), units.ToPixels(wxPoint(5, 5)));
    EXPECT_EQ(control->GetSize(), units.ToPixels(wxSize(220, 185)));
    // The 380 x 400 window shows the whole picture.
    const wxRect shown(wxPoint(0, 0), wxGetApp().Form()->GetClientSize());
    EXPECT_TRUE(shown.Contains(control->GetRect()))
        << control->GetRect().GetRight() << " " << control->GetRect().GetBottom();
    const TargetRect rect = wxGetApp().Form()->Framework()->ScreenRect();
    EXPECT_EQ(wxSize(rect.width, rect.height), control->GetClientSize());

    // The window device's frames reach the screen: no mesh yet, so the background shows.
    ASSERT_NE(wxGetApp().Form()->RenderControl()->Canvas(), nullptr);
    const wxRect screen = control->GetScreenRect();
    // The centre pixel is read from the screen and not from a buffer of the framework, so the
    // whole path to the display is covered. 0x00009FFA is red 0, green 159, blue 250; a mesh
    // loaded or a background changed by an earlier test would give another colour.
    const wxPoint probe(screen.x + screen.width / 2, screen.y + screen.height / 2);
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(probe.x, probe.y) == 0x00009FFAul; }, 5000))
        << std::hex << ScreenPixel(probe.x, probe.y);
}

TEST(MainWindow, RenderingFollowsMovesOfTheMainWindow) {
    CAppFrameWnd* frame = Frame();
    const wxPoint start = frame->GetPosition();
    const wxPoint moved = start + wxPoint(37, 21);
    frame->Move(moved);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetPosition() == moved; }));
    // A window manager confirms the move after the toolkit took it: the view's place is the
    // one it has once both are done.
    ASSERT_TRUE(PumpUntil([&] {
        // Both places are read anew at every poll, since either may still change while the move is
        // being confirmed.
        const wxPoint origin = wxGetApp().Form()->RenderControl()->ClientToScreen(wxPoint(0, 0));
        const TargetRect rect = wxGetApp().Form()->Framework()->ScreenRect();
        return rect.x == origin.x && rect.y == origin.y;
    }));
    // Puts the window back, because IsTitledPlacedAndSizedAtStart compares the exact starting
    // place and may run after this test when the tests are shuffled or repeated.
    frame->Move(start);
    ASSERT_TRUE(PumpUntil([&] { return frame->GetPosition() == start; }));
}

TEST(MainWindow, MenuHasEveryLabelAndSeparatorInOrder) {
    struct Row {
        const char* popup;
        std::vector<std::string> items;  // "-" is a separator, "> " marks a submenu's row
    };
    const std::vector<Row> expected = {
        // The recent directories, when there are any, come before "E&xit" with a separator.
        {"&File",
         {"&Open...\tCtrl+O", "Change &device...", "-", "Save &Picture...", "Save &Turntable...",
          "-", "E&xit"}},
        {"&Edit", {"-", "&Set Background Color..."}},
        {"&View",
         {"&Toolbar", "&Status Bar", "Tool &Box", "-", "&Full Screen\tF11", "&Seams",
          "&UV Layout\tCtrl+U", "UV &Line Color...", "&Compare With Last Save\tC",
          "&Reset View\tHome", "Standard &Views", "> &Front\t1", "> &Back\tCtrl+1", "> &Right\t3", "> &Left\tCtrl+3",
          "> &Top\t7", "> Botto&m\tCtrl+7", "> -", "> &Orthographic\t5", "-", "&Lighting\tL",
          "Light Fi&xed to Mesh"}},
        {"Toggle", {"W&ireframe overlay", "&Texturing", "-", "Flat S&hading", "&Gouraud shading"}},
        {"&Help", {"&Keyboard and Mouse\tF1", "&About KeloViewer..."}},
    };
    wxMenuBar* bar = Frame()->GetMenuBar();
    // Fatal, because the loop below indexes the bar by the length of the expected list and would
    // run past the end of a shorter bar.
    ASSERT_EQ(bar->GetMenuCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(bar->GetMenuLabel(i).utf8_string(), expected[i].popup);
        const wxMenuItemList& items = bar->GetMenu(i)->GetMenuItems();
        std::vector<std::string> labels;
        // Set while passing over recent directories and cleared by the separator after them, so
        // just that one separator is dropped. With two directories the File menu ends in
        // separator, directory, directory, separator, "E&xit"; the first separator is kept, the
        // second skipped, and the result equals the list without directories.
        bool recent = false;
        for (const wxMenuItem* item : items) {
            // The bounds of the recent range are command ids, so the toolkit's id is translated
            // back before the comparison.
            const int command = CommandOf(item->GetId());
            if (command >= ID_FILE_RECENT_FIRST && command <= ID_FILE_RECENT_LAST) {
                recent = true;
                continue;
            }
            // The recent list's own separator.
            if (recent && item->IsSeparator()) {
                recent = false;
                continue;
            }
            // GetItemLabel keeps the mnemonic ampersand and the accelerator after the tab, so a
            // changed shortcut text fails the comparison just as a changed word does.
            labels.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
            // A submenu's rows follow it, marked.
            if (const wxMenu* submenu = item->GetSubMenu()) {
                // Goes one level deep: a submenu inside a submenu would appear as a plain row,
                // without its own items.
                for (const wxMenuItem* row : submenu->GetMenuItems()) {
                    labels.push_back("> " + (row->IsSeparator()
                                                 ? std::string("-")
                                                 : row->GetItemLabel().utf8_string()));
                }
            }
        }
        EXPECT_EQ(labels, expected[i].items) << expected[i].popup;
    }
}

TEST(MainWindow, ToolbarHasButtonsSeparatorsAndTooltipsInOrder) {
    // A first value of -1 marks a separator, whose text is not compared. The empty text of
    // ID_FILE_SELECT_DIR is compared, and so requires that this button has no tooltip.
    const std::vector<std::pair<int, std::string>> expected = {
        {ID_FILE_SELECT_DIR, ""},
        {-1, ""},
        {ID_TOGGLE_WIREFRAME, "Toggle Wireframe"},
        {ID_TOGGLE_TEXTURING, "Toggle Texturing"},
        {-1, ""},
        {ID_TOGGLE_FLAT, "Toggle Flat Shading"},
        {ID_TOGGLE_GOURAUD, "Toggle Gouraud Shading"},
        {-1, ""},
        {ID_APP_ABOUT, "About"},
    };
    wxToolBar* bar = Frame()->ToolBar();
    ASSERT_EQ(static_cast<size_t>(bar->GetToolsCount()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        if (expected[i].first < 0) {
            EXPECT_TRUE(tool->IsSeparator()) << i;
            continue;
        }
        EXPECT_EQ(tool->GetId(), WxId(expected[i].first)) << i;
        EXPECT_EQ(tool->GetShortHelp().utf8_string(), expected[i].second) << i;
        EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(16, 15)) << i;
    }
}

TEST(Commands, TogglesChangeTheSceneAndTheMenuChecks) {
    struct Step {
        int command;
        Switches after;
    };
    // The rows build on each other, each command starting from the state the row before left. Flat
    // and Gouraud are sent twice to show that they select a shading and do not switch it off
    // again, while wireframe and texturing flip. The last row is back at the state of
    // ResetSwitches.
    const std::vector<Step> steps = {
        {ID_TOGGLE_FLAT, {false, true, true, false}},
        {ID_TOGGLE_FLAT, {false, true, true, false}},
        {ID_TOGGLE_GOURAUD, {false, true, false, true}},
        {ID_TOGGLE_GOURAUD, {false, true, false, true}},
        {ID_TOGGLE_WIREFRAME, {true, true, false, true}},
        {ID_TOGGLE_TEXTURING, {true, false, false, true}},
        {ID_TOGGLE_WIREFRAME, {false, false, false, true}},
        {ID_TOGGLE_TEXTURING, {false, true, false, true}},
    };
    ResetSwitches();
    // The parentheses around the braced value are needed: the preprocessor would otherwise take
    // its commas as separators between macro arguments.
    EXPECT_EQ(MenuSwitches(), (Switches{false, true, false, true}));
    for (size_t i = 0; i < steps.size(); ++i) {
        SendCommand(steps[i].command);
        EXPECT_EQ(SceneSwitches(), steps[i].after) << "step " << i;
        EXPECT_EQ(MenuSwitches(), steps[i].after) << "step " << i;
    }
}

TEST(Commands, ToolbarButtonsSendTheSameCommands) {
    ResetSwitches();
    // The click is given to the toolbar and, being a command event, climbs the parent windows
    // until one handles it. In wxWidgets wxEVT_TOOL is the same event type as wxEVT_MENU, so a
    // handler bound for the menu item takes it too.
    wxCommandEvent click(wxEVT_TOOL, WxId(ID_TOGGLE_FLAT));
    click.SetEventObject(Frame()->ToolBar());
    Frame()->ToolBar()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(SceneSwitches(), (Switches{false, true, true, false}));
    EXPECT_TRUE(MenuChecked(ID_TOGGLE_FLAT));
    ResetSwitches();
}

TEST(Commands, CtrlWTogglesTheWireframeOverlay) {
    ResetSwitches();
    ASSERT_TRUE(FocusView());
    wxUIActionSimulator sim;
    sim.Char('W', wxMOD_CONTROL);
    // The key travels through the windowing system, so its effect is not there when Char returns.
    // Waiting here also makes the second press start from the switched-on state.
    ASSERT_TRUE(PumpUntil([] { return Scene().Settings().WireOverlay(); }, 5000));
    EXPECT_TRUE(MenuChecked(ID_TOGGLE_WIREFRAME));
    sim.Char('W', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([] { return !Scene().Settings().WireOverlay(); }, 5000));
}

// The view's own keys on the real window, each pressed once doing its one thing: a turn to
// a standard view from wherever the camera was, the projection and the lighting switched
// (each menu check following).
TEST(Commands, TheViewKeysTurnToEachSideAndSwitchProjectionAndLight) {
    ASSERT_TRUE(FocusView());
    // Both settings start opposite to what the rows for 5 and L wait for; otherwise those
    // conditions would hold before the key was handled.
    Scene().Settings().SetOrthographic(false);
    Scene().Settings().SetLighting(true);
    struct Step {
        int key;
        int modifiers;
        std::function<bool()> done;
    };
    const auto turnedTo = [](StandardView view) {
        return [view] {
            const ViewAngles a = StandardViewAngles(view);
            // The angles are compared exactly, so a turn has to end on the very values of
            // StandardViewAngles and not merely near them. The distance is part of the condition
            // because a view key also has to undo the zoom set before each step.
            return Scene().Camera().AngleX() == a.x && Scene().Camera().AngleY() == a.y &&
                   Scene().Camera().Distance() == SceneCamera::kDefaultDistance;
        };
    };
    // Ctrl picks the opposite side: 3 is right and Ctrl+3 left, 7 is top and Ctrl+7 bottom. The
    // last row repeats Front so that one more key is handled after 5 and L before their settings
    // are checked.
    const std::vector<Step> steps = {
        {'3', wxMOD_NONE, turnedTo(StandardView::Right)},
        {'1', wxMOD_CONTROL, turnedTo(StandardView::Back)},
        {'7', wxMOD_NONE, turnedTo(StandardView::Top)},
        {'7', wxMOD_CONTROL, turnedTo(StandardView::Bottom)},
        {'3', wxMOD_CONTROL, turnedTo(StandardView::Left)},
        {'1', wxMOD_NONE, turnedTo(StandardView::Front)},
        {'5', wxMOD_NONE, [] { return Scene().Settings().Orthographic(); }},
        {'L', wxMOD_NONE, [] { return !Scene().Settings().Lighting(); }},
        {'1', wxMOD_NONE, turnedTo(StandardView::Front)},
    };
    wxUIActionSimulator sim;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // Moves the camera away before each key, so a condition cannot still hold from an earlier
        // row. The last row waits for the same Front pose as the sixth and could otherwise pass
        // before its key arrived.
        Scene().Camera().SetDistance(4.0f);
        Scene().Camera().SetAngles(0.3f, 0.2f);
        sim.Char(steps[i].key, steps[i].modifiers);
        ASSERT_TRUE(PumpUntil(steps[i].done, 5000));
    }
    // Keys are handled in order: had 5 or L been handled twice, the later keys' turns would
    // have found them switched back.
    EXPECT_TRUE(Scene().Settings().Orthographic());
    EXPECT_TRUE(MenuChecked(ID_VIEW_ORTHOGRAPHIC));
    EXPECT_FALSE(Scene().Settings().Lighting());
    EXPECT_FALSE(MenuChecked(ID_VIEW_LIGHTING));
    // The same keys switch back, which checks the other direction and leaves perspective and
    // lighting as later tests find them.
    sim.Char('5');
    sim.Char('L');
    ASSERT_TRUE(PumpUntil(
        [] { return !Scene().Settings().Orthographic() && Scene().Settings().Lighting(); }, 5000));
    Scene().View().Reset(wxGetApp().Form()->Device());
}

TEST(Commands, CtrlBOffersTheBackgroundInTheColourDialog) {
    Scene().Settings().SetBackground(0x00009FFA);
    DialogAnswers::Clear();
    wxColour offered;
    DialogAnswers::Queue([&](wxDialog* dialog) {
        // For a dialog of another kind the colour stays default-constructed, which wxWidgets
        // treats as invalid and unequal to a real colour, so the comparison below fails.
        if (auto* colours = dynamic_cast<wxColourDialog*>(dialog)) {
            offered = colours->GetColourData().GetColour();
        }
        return wxID_CANCEL;
    });
    // Fatal, since the next line indexes Seen(), which is empty when no dialog came.
    ASSERT_TRUE(CtrlKeyOpensADialog('B'));
    EXPECT_EQ(DialogAnswers::Seen()[0].className, "wxColourDialog");
    EXPECT_EQ(offered, wxColour(0, 159, 250));
    EXPECT_EQ(Scene().Settings().Background(), 0x00009FFAu);
}

// The dialog's own colour comes back on OK, so these runs turn the background into the
// dialog's order and back: every bit must survive, and Cancel must keep it as well.
TEST(Commands, ColourDialogKeepsTheBackgroundBitForBit) {
    struct Case {
        uint32_t before;
        int answer;
        wxColour offered;
    };
    // Red is the high byte of the three, blue the low one. In 0x00FE0103 all three differ, so a
    // swap of red and blue on the way would show as 0x000301FE; white could not reveal that but
    // checks the top of the range.
    const std::vector<Case> cases = {
        {0x00009FFA, wxID_OK, wxColour(0x00, 0x9F, 0xFA)},
        {0x00FE0103, wxID_OK, wxColour(0xFE, 0x01, 0x03)},
        {0x00FFFFFF, wxID_OK, wxColour(0xFF, 0xFF, 0xFF)},
        {0x00123456, wxID_CANCEL, wxColour(0x12, 0x34, 0x56)},
    };
    for (const Case& c : cases) {
        Scene().Settings().SetBackground(c.before);
        wxColour offered;
        DialogAnswers::Queue([&](wxDialog* dialog) {
            if (auto* colours = dynamic_cast<wxColourDialog*>(dialog)) {
                offered = colours->GetColourData().GetColour();
            }
            return c.answer;
        });
        SendCommand(ID_EDIT_BACKGROUND);
        EXPECT_EQ(offered, c.offered) << std::hex << c.before;
        EXPECT_EQ(Scene().Settings().Background(), c.before) << std::hex << c.before;
    }
    // Restores the colour that the screen probe in RenderControlHasItsTemplatePlaceAndSize looks
    // for.
    Scene().Settings().SetBackground(0x00009FFA);
}

// The toolkit's colour dialog reads its colour back from its window on OK: a colour is
// chosen in it as a user would leave it there.
struct ChooseInColourDialog : wxColourDialog {
    // ColourDataToDialog is protected in the toolkit's class. Naming it through this derived
    // struct is allowed, and the resulting pointer has the base class's type, so it can be called
    // on a plain wxColourDialog; no object of this struct is needed.
    static void Choose(wxColourDialog* dialog, const wxColour& colour) {
        // The data has to be set first, because the call after it copies the stored colour into
        // the window. In the other order the window would keep showing the old colour.
        dialog->GetColourData().SetColour(colour);
        (dialog->*(&ChooseInColourDialog::ColourDataToDialog))();
    }
};

// View > UV Line Color... offers the lines' colour with its opacity; OK takes the colour
// chosen into the scene and the settings file, Cancel changes neither.
TEST(Commands, UvLineColourIsChosenWithItsOpacityAndKept) {
    const std::string file = wxGetApp().ScanState().m_recent.ConfigPath();
    Scene().Settings().SetUvLine(0xFFFFFF, 0xC0);
    struct Case {
        int answer;
        wxColour chosen;
        wxColour offered;
        UvLineColour after;
    };
    // Each row is offered what the row before left. The first stores 0x204080 with opacity 0x60;
    // the red chosen in the second is cancelled, so the third is offered 0x204080 with 0x60 again.
    // The fourth component of wxColour carries the opacity.
    const Case cases[] = {
        {wxID_OK,
         wxColour(0x20, 0x40, 0x80, 0x60),
         wxColour(0xFF, 0xFF, 0xFF, 0xC0),
         {0x204080, 0x60}},
        {wxID_CANCEL,
         wxColour(0xFF, 0, 0, 0xFF),
         wxColour(0x20, 0x40, 0x80, 0x60),
         {0x204080, 0x60}},
        {wxID_OK,
         wxColour(0x01, 0x02, 0x03, 0xFF),
         wxColour(0x20, 0x40, 0x80, 0x60),
         {0x010203, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        wxColour offered;
        bool alphaOffered = false;
        DialogAnswers::Queue([&](wxDialog* dialog) {
            if (auto* colours = dynamic_cast<wxColourDialog*>(dialog)) {
                offered = colours->GetColourData().GetColour();
                alphaOffered = colours->GetColourData().GetChooseAlpha();
                // The colour is set for the cancelled row as well, which shows that a choice left
                // in the window is dropped and not merely that nothing was chosen.
                ChooseInColourDialog::Choose(colours, c.chosen);
            }
            return c.answer;
        });
        SendCommand(ID_VIEW_UV_LINE_COLOR);
        EXPECT_EQ(offered, c.offered);
        EXPECT_TRUE(alphaOffered);
        EXPECT_EQ(Scene().Settings().UvLineColour(), c.after.colour);
        EXPECT_EQ(Scene().Settings().UvLineOpacity(), c.after.opacity);
        // Read from the file straight after the command, so the colour has to be written by then
        // and not first when the program ends.
        EXPECT_EQ(ReadUvLineColour(file), c.after);
    }
    Scene().Settings().SetUvLine(ViewSettings::kDefaultUvLineColour,
                                 ViewSettings::kDefaultUvLineOpacity);
}

TEST(Commands, AboutShowsTheProgramNameAndOk) {
    DialogAnswers::Clear();
    bool hasName = false;
    bool hasOk = false;
    DialogAnswers::Queue([&](wxDialog* dialog) {
        // GetChildren gives direct children, so the name and the button have to sit on the dialog
        // itself and not inside a panel. The flags only ever turn true, so a further text or
        // button does not undo a find.
        for (wxWindow* child : dialog->GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                hasName = hasName || text->GetLabel() == "KeloEdit 0.90 beta 1";
            }
            if (auto* button = dynamic_cast<wxButton*>(child)) {
                hasOk = hasOk || (button->GetId() == wxID_OK && button->GetLabel() == "OK");
            }
        }
        return wxID_OK;
    });
    SendCommand(ID_APP_ABOUT);
    const std::vector<SeenDialog> seen = DialogAnswers::Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "About KeloEdit");
    EXPECT_TRUE(hasName);
    EXPECT_TRUE(hasOk);
}

TEST(Commands, ViewToolbarAndViewStatusBarShowAndHideThem) {
    wxToolBar* bar = Frame()->ToolBar();
    ASSERT_TRUE(bar->IsShown());
    EXPECT_TRUE(MenuChecked(ID_VIEW_TOOLBAR));
    SendCommand(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(bar->IsShown());
    EXPECT_FALSE(MenuChecked(ID_VIEW_TOOLBAR));
    SendCommand(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(bar->IsShown());
    EXPECT_TRUE(MenuChecked(ID_VIEW_TOOLBAR));

    // Shown from start, with three fields; the room it takes is the form's.
    wxStatusBar* status = Frame()->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 3);
    EXPECT_TRUE(status->IsShown());
    EXPECT_TRUE(MenuChecked(ID_VIEW_STATUS_BAR));
    // Taken before the bar is hidden. The frame has to keep this size while the form gains exactly
    // the bar's height: a form of 300 pixels and a bar of 22 must come to 322, and return to 300
    // when the bar is shown again.
    const wxSize frameSize = Frame()->GetSize();
    const int formHeight = wxGetApp().Form()->GetSize().y;
    SendCommand(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(status->IsShown());
    EXPECT_FALSE(MenuChecked(ID_VIEW_STATUS_BAR));
    const int statusHeight = status->GetSize().y;
    // The new layout may need further events to settle, so the height is waited for and not read
    // once.
    EXPECT_TRUE(PumpUntil(
        [&] { return wxGetApp().Form()->GetSize().y == formHeight + statusHeight; }, 5000))
        << wxGetApp().Form()->GetSize().y << " " << formHeight << " " << statusHeight;
    EXPECT_EQ(Frame()->GetSize(), frameSize);
    SendCommand(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(status->IsShown());
    EXPECT_TRUE(MenuChecked(ID_VIEW_STATUS_BAR));
    EXPECT_TRUE(PumpUntil([&] { return wxGetApp().Form()->GetSize().y == formHeight; }, 5000))
        << wxGetApp().Form()->GetSize().y;
}

TEST(Commands, MenuHelpPromptsStayOutOfTheStatusBar) {
    Frame()->SetStatusEvent("what happened");
    // By default a wxFrame answers this event by writing the item's help string into its status
    // bar. Sending it by hand tests that without opening a menu.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, WxId(ID_TOGGLE_WIREFRAME));
    highlight.SetEventObject(Frame());
    Frame()->GetEventHandler()->ProcessEvent(highlight);
    for (int field = 0; field < 3; ++field) {
        EXPECT_EQ(Frame()->GetStatusBar()->GetStatusText(field).find("wireframe"),
                  wxString::npos)
            << field;
    }
    // The event text has to survive as well, since showing and then clearing a help prompt would
    // wipe it.
    EXPECT_EQ(Frame()->StatusText(CAppFrameWnd::STATUS_EVENT), "what happened");
}

TEST(Commands, CtrlOShowsTheStandardOpenDialogNotTheDirectoryChoice) {
    DialogAnswers::Clear();
    wxString wildcard;
    wxString title;
    DialogAnswers::Queue([&](wxDialog* dialog) {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            // Copied while the dialog is open, because it cannot be asked once the command has
            // ended.
            wildcard = files->GetWildcard();
            title = files->GetMessage();
        }
        return wxID_CANCEL;
    });
    ASSERT_TRUE(CtrlKeyOpensADialog('O'));
    EXPECT_EQ(DialogAnswers::Seen()[0].className, "wxFileDialog");
    EXPECT_EQ(title.utf8_string(), "Open");
    // Textures are listed in both cases so that names in capitals appear where matching minds
    // case. The last filter uses a bare * so that names without a dot are included.
    EXPECT_EQ(wildcard.utf8_string(),
              "Skin files (*.skn)|*.skn|Textures (*.bmp;*.tga)|*.bmp;*.BMP;*.tga;*.TGA|"
              "All Files (*.*)|*");
}

TEST(Commands, NewReinitialisesWithoutGrowingAndOpenOfAFileKeepsTheView) {
    const int devices = wxGetApp().Devices().RenderDeviceCount();
    const bool meshLoaded = Scene().MeshLoaded();
    const auto toolBox = wxGetApp().Form()->ToolBox();
    // Several rounds, so that anything added to the device list or built anew on each restart
    // shows up against the values taken before.
    for (int round = 0; round < 3; ++round) {
        SendCommand(ID_FILE_NEW);
        EXPECT_TRUE(wxGetApp().Form()->IsReady());
        EXPECT_EQ(wxGetApp().Devices().RenderDeviceCount(), devices);
        // A restart may replace the device, so the scene must be using the one the form has now.
        EXPECT_EQ(Scene().Device(), wxGetApp().Form()->Device());
        EXPECT_EQ(wxGetApp().Form()->ToolBox(), toolBox);
    }
    const std::string skin = std::string(KELO_SAMPLES_DIR) + "/m-kelo-HEAD-02.skn";
    DialogAnswers::Queue([&](wxDialog* dialog) {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            files->SetPath(wxString::FromUTF8(skin));
            return wxID_OK;
        }
        return wxID_CANCEL;
    });
    // The chosen file is shown as a path argument is (those tests show what that does); the
    // view is not opened anew for it.
    SendCommand(ID_FILE_OPEN);
    EXPECT_TRUE(wxGetApp().Form()->IsReady());
    // Reads as "if a mesh was loaded before, one still is". With none loaded before, either
    // outcome passes.
    EXPECT_TRUE(Scene().MeshLoaded() || !meshLoaded);
    EXPECT_EQ(Frame()->GetTitle().utf8_string(), "KeloEdit 0.90 beta 1");
    EXPECT_EQ(wxGetApp().Form()->ToolBox(), toolBox);
    EXPECT_TRUE(PumpFrames(3));
}

TEST(Commands, SaveWritesNoFile) {
    const TempDir scratch;
    const std::filesystem::path& dir = scratch.Path();
    const std::filesystem::path before = std::filesystem::current_path();
    // A file saved under a relative name would land in the working directory, so that is moved to
    // an empty one for the length of the test.
    std::filesystem::current_path(dir);
    SendCommand(ID_FILE_SAVE);
    ASSERT_TRUE(FocusView());
    wxUIActionSimulator sim;
    sim.Char('S', wxMOD_CONTROL);
    // Nothing is supposed to happen, so there is no effect to wait for; a few frames give the key
    // time to be handled.
    PumpFrames(5);
    // Goes back before the checks, so that later tests do not run with the scratch directory as
    // their working directory.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // Seen() is not cleared here and may hold dialogs of earlier tests, so just the title of the
    // last one is checked.
    EXPECT_TRUE(DialogAnswers::Seen().empty() || DialogAnswers::Seen().back().title != "Save As");
}

TEST(Commands, CancelInChangeDeviceStillRestartsOnTheSameDevice) {
    DialogAnswers::Clear();
    std::string title;
    // Stays -1 when no choice control with id 1000 is found, which then fails against the device
    // count.
    int listed = -1;
    DialogAnswers::Queue([&](wxDialog* dialog) {
        title = dialog->GetTitle().utf8_string();
        if (auto* devices = dynamic_cast<wxChoice*>(dialog->FindWindow(1000))) {
            listed = static_cast<int>(devices->GetCount());
        }
        return wxID_CANCEL;
    });
    const RenderDeviceInfo* device = wxGetApp().Form()->WindowDevice();
    const long shown = wxGetApp().Form()->RenderControl()->FramesShown();
    SendCommand(ID_FILE_CHANGE_DEVICE);
    EXPECT_EQ(title, "Change device");
    EXPECT_EQ(listed, wxGetApp().Devices().RenderDeviceCount());
    EXPECT_TRUE(wxGetApp().Form()->IsReady());
    EXPECT_EQ(wxGetApp().Form()->WindowDevice(), device);
    // Checked first, because the comparison after it would also hold if both devices were null.
    ASSERT_NE(wxGetApp().Form()->Device(), nullptr);
    EXPECT_EQ(Scene().Device(), wxGetApp().Form()->Device());
    EXPECT_TRUE(PumpFrames(3));
    // The counter has to go on across the restart, not begin again: from 10 frames before the
    // command it must reach at least 13.
    EXPECT_GT(wxGetApp().Form()->RenderControl()->FramesShown(), shown + 2);
}
