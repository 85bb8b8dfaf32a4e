// Keys pressed while the Tool Box has the focus, on the real windows with real key events:
// the lists keep a list's keys, every other key of the viewer does what it does in the view;
// and View > Tool Box, which brings a closed Tool Box back.

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GuiHarness.h"
#include "ScanChecks.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "app/DirectoryScan.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

const TempDir* g_dir = nullptr;

// Records the command of every menu event the program processes.
class CommandLog : public wxEventFilter {
public:
    CommandLog() { wxEvtHandler::AddFilter(this); }
    ~CommandLog() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_MENU) {
            commands.push_back(CommandOf(event.GetId()));
        }
        return Event_Skip;
    }
    std::vector<int> commands;
};

CAppForm& Form() {
    return *wxGetApp().Form();
}

// Gives `window` the keyboard focus with its top-level window holding the X input focus, as
// a click in it would; there is no window manager to hand the focus out.
bool FocusOn(wxWindow* window) {
    wxWindow* top = wxGetTopLevelParent(window);
    const wxRect rect = top->GetScreenRect();
    Display* display = wxGetX11Display();
    const Window root = DefaultRootWindow(display);
    Window child = 0;
    int x = 0;
    int y = 0;
    XTranslateCoordinates(display, root, root, rect.x + rect.width / 2, rect.y + rect.height / 2,
                          &x, &y, &child);
    if (child != 0) {
        XSetInputFocus(display, child, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
    top->Raise();
    window->SetFocus();
    return PumpUntil([&] { return wxWindow::FindFocus() == window; }, 5000);
}

// The folder a file or directory dialog opens in, as its GTK chooser shows it: the toolkit's
// own accessors know only what was chosen, and the chooser tells its folder once shown. Its
// functions are looked up in the toolkit's libraries already loaded.
std::string ChooserFolder(wxDialog* dialog) {
    using CurrentFolder = char* (*)(void*);
    using Free = void (*)(void*);
    const auto currentFolder =
        reinterpret_cast<CurrentFolder>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_current_folder"));
    const auto free = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "g_free"));
    if (currentFolder == nullptr || free == nullptr) {
        return "(no GTK file chooser)";
    }
    dialog->Show();
    std::string text = "(none)";
    PumpUntil([&] {
        char* folder = currentFolder(dialog->GetHandle());
        if (folder != nullptr) {
            text = folder;
        }
        free(folder);
        return folder != nullptr;
    });
    dialog->Hide();
    return text;
}

// Whether View > Tool Box shows its check mark, asked as the menu asks when it opens.
bool ToolBoxItemChecked() {
    wxUpdateUIEvent event(WxId(ID_VIEW_TOOL_BOX));
    event.SetEventObject(wxGetApp().MainFrame());
    wxGetApp().MainFrame()->ProcessWindowEvent(event);
    return event.GetSetChecked() && event.GetChecked();
}

void ChooseViewToolBox() {
    wxCommandEvent event(wxEVT_MENU, WxId(ID_VIEW_TOOL_BOX));
    event.SetEventObject(wxGetApp().MainFrame());
    wxGetApp().MainFrame()->ProcessWindowEvent(event);
}

// The directory of three meshes and three textures, scanned afresh: the first of each shown,
// the Tool Box open at its place with the Head tab up, the view as at start.
class ToolBoxKeys : public ReadyViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ReadyViewTest::SetUp());
        ScanDirectory(Form(), g_dir->Path().string());
        m_pBox = Form().ToolBox();
        ASSERT_NE(m_pBox, nullptr);
        if (!m_pBox->IsShown()) {
            ChooseViewToolBox();
        }
        m_pBox->m_tabCtrl->SetSelection(0);
        ASSERT_TRUE(PumpUntil([&] { return m_pBox->IsShownOnScreen(); }));
        m_pHead = m_pBox->HeadPage();
        Scene().View().Reset(Form().Device());
        Form().SetUvLayout(false);
        DialogAnswers::Clear();
        ASSERT_EQ(ShownFaces(), 1);
    }
    void TearDown() override {
        wxGetApp().MainFrame()->SetViewFullScreen(false);
        Scene().Settings().SetWireOverlay(false);
        Form().SetUvLayout(false);
        ReadyViewTest::TearDown();
    }
    static CSceneManager& Scene() { return wxGetApp().Scene(); }
    std::string Texture(const char* name) const { return g_dir->File(name); }

    CToolBoxDlg* m_pBox = nullptr;
    CHeadPage* m_pHead = nullptr;
};

// In a list the list's own keys move its selection, and moving through the mesh list loads
// each mesh passed over; the camera and the texture stay.
TEST_F(ToolBoxKeys, ListsKeepTheKeysOfAList) {
    struct Step {
        int key;
        int selection;  // of the focused list after the key
        int faces;      // of the mesh shown after it
    };
    const Step meshSteps[] = {
        {WXK_DOWN, 1, 2}, {WXK_DOWN, 2, 3},   {WXK_UP, 1, 2},       {WXK_HOME, 0, 1},
        {WXK_END, 2, 3},  {WXK_PAGEUP, 0, 1}, {WXK_PAGEDOWN, 2, 3},
    };
    wxListBox* meshes = m_pHead->MeshList();
    ASSERT_TRUE(FocusOn(meshes));
    Scene().Camera().SetDistance(3.0f);
    wxUIActionSimulator keys;
    for (const Step& step : meshSteps) {
        SCOPED_TRACE(step.key);
        keys.Char(step.key);
        EXPECT_TRUE(PumpUntil([&] {
            return meshes->GetSelection() == step.selection && ShownFaces() == step.faces;
        })) << "selection "
            << meshes->GetSelection() << ", faces " << ShownFaces();
        PumpFrames(3);
        EXPECT_FLOAT_EQ(Scene().Camera().Distance(), 3.0f);
        EXPECT_EQ(Scene().CurrentTexture(), Texture("Ca.bmp"));
        EXPECT_EQ(wxWindow::FindFocus(), meshes);
    }

    wxListBox* textures = m_pHead->TextureList();
    ASSERT_TRUE(FocusOn(textures));
    keys.Char(WXK_END);
    EXPECT_TRUE(PumpUntil([&] { return Scene().CurrentTexture() == Texture("Cc.bmp"); }));
    keys.Char(WXK_HOME);
    EXPECT_TRUE(PumpUntil([&] { return Scene().CurrentTexture() == Texture("Ca.bmp"); }));
    EXPECT_EQ(textures->GetSelection(), 0);
    EXPECT_FLOAT_EQ(Scene().Camera().Distance(), 3.0f);
}

// Every other key of the viewer, pressed in a list, sends the command it sends from the view,
// and only that one; the list keeps the focus and its selection unless the command moves it.
TEST_F(ToolBoxKeys, OtherKeysSendTheViewsCommands) {
    struct Row {
        int modifiers;
        int key;
        int command;
    };
    const std::vector<Row> rows = {
        {wxMOD_NONE, WXK_RIGHT, ID_NEXT_MESH},    {wxMOD_NONE, WXK_LEFT, ID_PREV_MESH},
        {wxMOD_NONE, WXK_F1, ID_HELP_KEYS},       {wxMOD_CONTROL, 'U', ID_VIEW_UV_LAYOUT},
        {wxMOD_CONTROL, 'U', ID_VIEW_UV_LAYOUT},  {wxMOD_CONTROL, 'W', ID_TOGGLE_WIREFRAME},
        {wxMOD_CONTROL, 'O', ID_FILE_OPEN},       {wxMOD_NONE, WXK_F12, ID_FILE_QUICK_SAVE_PICTURE},
        {wxMOD_CONTROL, 'B', ID_EDIT_BACKGROUND}, {wxMOD_NONE, WXK_F11, ID_VIEW_FULL_SCREEN},
    };
    wxUIActionSimulator keys;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        ASSERT_TRUE(FocusOn(m_pHead->MeshList()));
        CommandLog log;
        keys.Char(row.key, row.modifiers);
        ASSERT_TRUE(PumpUntil([&] { return !log.commands.empty(); }, 5000));
        PumpFrames(3);
        EXPECT_EQ(log.commands, std::vector<int>{row.command});
        if (row.command == ID_VIEW_FULL_SCREEN) {
            wxGetApp().MainFrame()->SetViewFullScreen(false);
        }
    }
}

// What those commands did: the same as from the view.
TEST_F(ToolBoxKeys, KeysFromAListWorkAsInTheView) {
    wxListBox* meshes = m_pHead->MeshList();
    wxUIActionSimulator keys;
    ASSERT_TRUE(FocusOn(meshes));
    keys.Char(WXK_RIGHT);
    EXPECT_TRUE(PumpUntil([&] { return ShownFaces() == 2 && meshes->GetSelection() == 1; }));
    keys.Char(WXK_LEFT);
    EXPECT_TRUE(PumpUntil([&] { return ShownFaces() == 1 && meshes->GetSelection() == 0; }));

    keys.Char('U', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([] { return Form().ShowsUvLayout(); }));
    keys.Char('U', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([] { return !Form().ShowsUvLayout(); }));

    keys.Char(WXK_F1);
    EXPECT_TRUE(PumpUntil([] { return !DialogAnswers::Seen().empty(); }));
    ASSERT_FALSE(DialogAnswers::Seen().empty());
    EXPECT_EQ(DialogAnswers::Seen().back().title, "Keyboard and Mouse");

    const std::filesystem::path pictures = PrivateHomePictures();
    const auto count = [&] {
        return std::distance(std::filesystem::directory_iterator(pictures),
                             std::filesystem::directory_iterator());
    };
    const auto before = count();
    ASSERT_TRUE(FocusOn(meshes));
    keys.Char(WXK_F12);
    EXPECT_TRUE(PumpUntil([&] { return count() == before + 1; }));
}

// Outside the lists (here the tab row) Up and Down are the camera's and the keys a list would
// keep are the view's; the tabs do not move.
TEST_F(ToolBoxKeys, OutsideTheListsUpAndDownMoveTheCamera) {
    ASSERT_TRUE(FocusOn(m_pBox->m_tabCtrl));
    wxUIActionSimulator keys;
    const float start = Scene().Camera().Distance();
    keys.Char(WXK_UP);
    EXPECT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() < start; }));
    const float nearer = Scene().Camera().Distance();
    keys.Char(WXK_DOWN);
    EXPECT_TRUE(PumpUntil([&] { return Scene().Camera().Distance() > nearer; }));
    EXPECT_EQ(m_pBox->m_tabCtrl->GetSelection(), 0);
    EXPECT_EQ(m_pHead->MeshList()->GetSelection(), 0);

    CommandLog log;
    keys.Char(WXK_PAGEDOWN);
    EXPECT_TRUE(PumpUntil([&] { return Scene().CurrentTexture() == Texture("Cb.bmp"); }));
    keys.Char(WXK_HOME);
    EXPECT_TRUE(PumpUntil([&] { return log.commands.size() == 2; }));
    EXPECT_EQ(log.commands, (std::vector<int>{ID_NEXT_TEXTURE, ID_VIEW_HOME}));
    EXPECT_FLOAT_EQ(Scene().Camera().Distance(), start);
    EXPECT_EQ(m_pBox->m_tabCtrl->GetSelection(), 0);

    // In a list, a held Up is not the camera's.
    ASSERT_TRUE(FocusOn(m_pHead->MeshList()));
    keys.KeyDown(WXK_UP);
    PumpFrames(10);
    keys.KeyUp(WXK_UP);
    PumpFrames(3);
    EXPECT_FLOAT_EQ(Scene().Camera().Distance(), start);
}

// The file and directory dialogs start in the directory shown, however it was given.
TEST_F(ToolBoxKeys, TheOpenDialogsStartInTheDirectoryShown) {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(g_dir->Path().parent_path());
    ScanDirectory(Form(), "./" + g_dir->Path().filename().string() + "/../" +
                              g_dir->Path().filename().string());
    std::vector<std::string> folders;
    for (int i = 0; i < 2; ++i) {
        DialogAnswers::Queue([&](wxDialog* dialog) {
            folders.push_back(ChooserFolder(dialog));
            return wxID_CANCEL;
        });
    }
    for (const int command : {ID_FILE_OPEN, ID_FILE_SELECT_DIR}) {
        wxCommandEvent event(wxEVT_MENU, WxId(command));
        event.SetEventObject(wxGetApp().MainFrame());
        wxGetApp().MainFrame()->ProcessWindowEvent(event);
    }
    std::filesystem::current_path(here);
    const std::vector<SeenDialog> seen = DialogAnswers::Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].className, "wxFileDialog");
    EXPECT_EQ(seen[1].className, "wxDirDialog");
    EXPECT_EQ(folders, std::vector<std::string>(2, g_dir->Path().string()));
}

// View > Tool Box is checked while the Tool Box is shown, closes it, and brings a closed one
// back (closed by the item or by Esc) at its place, with the directory's lists and what is
// shown selected.
TEST_F(ToolBoxKeys, ViewToolBoxClosesAndBringsItBack) {
    ASSERT_TRUE(FocusOn(m_pHead->MeshList()));
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(PumpUntil([] { return ShownFaces() == 2; }));
    keys.Char(WXK_END);
    ASSERT_TRUE(PumpUntil([] { return ShownFaces() == 3; }))
        << "faces " << ShownFaces() << ", selection " << m_pHead->MeshList()->GetSelection()
        << ", focus on the list " << (wxWindow::FindFocus() == m_pHead->MeshList()) << ", texture "
        << Scene().CurrentTexture();
    Scene().SelectTexture(Texture("Cb.bmp"));
    EXPECT_TRUE(ToolBoxItemChecked());

    struct Close {
        const char* what;
        void (*close)(CToolBoxDlg* box);
    };
    const Close closes[] = {
        {"View > Tool Box", [](CToolBoxDlg*) { ChooseViewToolBox(); }},
        {"Esc",
         [](CToolBoxDlg* box) {
             ASSERT_TRUE(FocusOn(box->HeadPage()->TextureList()));
             wxUIActionSimulator().Char(WXK_ESCAPE);
         }},
    };
    for (const Close& c : closes) {
        SCOPED_TRACE(c.what);
        wxWeakRef<CToolBoxDlg> old(Form().ToolBox());
        ASSERT_TRUE(old);
        c.close(old.get());
        ASSERT_TRUE(PumpUntil([&] { return Form().ToolBox() == nullptr && !old; }));
        EXPECT_FALSE(ToolBoxItemChecked());
        EXPECT_EQ(ShownFaces(), 3);

        ChooseViewToolBox();
        CToolBoxDlg* box = Form().ToolBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(PumpUntil(
            [&] { return box->IsShownOnScreen() && box->GetPosition() == wxPoint(0, 0); }));
        EXPECT_EQ(box->GetSize(), wxSize(230, 300));
        EXPECT_TRUE(ToolBoxItemChecked());
        CHeadPage* head = box->HeadPage();
        EXPECT_EQ(EntryNames(head->MeshList()),
                  (std::vector<std::string>{"m-a-HEAD-1.skn", "m-a-HEAD-2.skn", "m-a-HEAD-3.skn"}));
        EXPECT_EQ(EntryNames(head->TextureList()),
                  (std::vector<std::string>{"Ca.bmp", "Cb.bmp", "Cc.bmp"}));
        EXPECT_EQ(head->MeshList()->GetSelection(), 2);
        EXPECT_EQ(head->TextureList()->GetSelection(), 1);
    }
    // A list of the Tool Box brought back works as the first one did.
    ASSERT_TRUE(FocusOn(Form().ToolBox()->HeadPage()->MeshList()));
    keys.Char(WXK_HOME);
    EXPECT_TRUE(PumpUntil([] { return ShownFaces() == 1; }));
}

}  // namespace

int main(int argc, char** argv) {
    TempDir dir;
    for (int faces = 1; faces <= 3; ++faces) {
        AddMesh(dir, "m-a-HEAD-" + std::to_string(faces) + ".skn", faces);
    }
    for (const char* name : {"Ca.bmp", "Cb.bmp", "Cc.bmp"}) {
        AddTexture(dir, name);
    }
    g_dir = &dir;
    return RunGuiTests(argc, argv, {{"--dir", dir.Path().string()}, OwnDisplay::Private});
}
