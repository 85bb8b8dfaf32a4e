// What users of mesh viewers expect, on the real application started on a directory of three
// head meshes and three head textures: the stepping keys, Home, F12 pictures, a view that
// follows the window, full screen, drops, the recent directories, the key list.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "GuiHarness.h"
#include "PngFiles.h"
#include "ScanChecks.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CChangeDeviceDlg.h"
#include "app/CAppFrameWnd.h"
#include "app/CHeadPage.h"
#include "app/CRenderControl.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "app/DialogUnits.h"
#include "app/PathDropTarget.h"
#include "app/PictureFile.h"
#include "app/RecentDirectories.h"
#include "app/Resources.h"
#include "framework/RenderFramework.h"
#include "scene/CSceneManager.h"

using namespace kelo;
namespace fs = std::filesystem;

namespace {

// The directory the program is started on; made before the program starts.
TempDir* g_dir = nullptr;

CSceneManager& Scene() {
    return wxGetApp().Scene();
}
CAppForm& Form() {
    return *wxGetApp().Form();
}
CAppFrameWnd& Frame() {
    return *wxGetApp().MainFrame();
}

std::string ShownTextureName() {
    return fs::path(Scene().CurrentTexture()).filename().string();
}

void SendCommand(int id) {
    wxCommandEvent command(wxEVT_MENU, WxId(id));
    command.SetEventObject(&Frame());
    Frame().GetEventHandler()->ProcessEvent(command);
}

// Back to the directory's first mesh and texture, the Tool Box open.
void ScanTheDirectory() {
    ScanDirectory(Form(), g_dir->Path().string());
    Form().OpenToolBox();
}

wxSize RenderSize() {
    return Form().RenderControl()->GetSize();
}

wxSize TemplateRenderSize() {
    return DialogUnits(&Form(), Form().GetFont())
        .ToPixels(wxSize(CAppForm::RENDER_WIDTH_DU, CAppForm::RENDER_HEIGHT_DU));
}

// The device's back buffer and projection once a frame has followed the render control.
struct DrawnSize {
    int width = 0;
    int height = 0;
    float widthScale = 0;   // projection m11
    float heightScale = 0;  // projection m22
};
DrawnSize Drawn() {
    DrawnSize d;
    RenderDevice* device = Form().Device();
    if (device == nullptr) {
        return d;
    }
    Matrix projection{};
    device->GetTransform(TransformState::Projection, &projection);
    return {device->Width(), device->Height(), projection.m[0][0], projection.m[1][1]};
}

// The area is what it must be for the client area the window has now. Without a window
// manager GTK may not give a window back the room it once had, so checks follow the size the
// window took rather than the one asked for.
bool FollowsTheWindow() {
    const wxSize grown =
        TemplateRenderSize() + Frame().GetClientSize() - Form().StartClientSize();
    return RenderSize() == wxSize(std::max(grown.x, CAppForm::kMinRenderSide),
                                  std::max(grown.y, CAppForm::kMinRenderSide));
}

bool DrawnAtRenderSize() {
    const DrawnSize d = Drawn();
    const wxSize client = Form().RenderControl()->GetClientSize();
    return d.width == client.x && d.height == client.y;
}

}  // namespace

// Each key's effect, from the first mesh and texture; at either end nothing happens, and the
// Tool Box's selection follows. Up and Down still zoom.
TEST(Keys, StepThroughTheListsAndTheToolBoxFollows) {
    ScanTheDirectory();
    ASSERT_TRUE(FocusView());
    ASSERT_EQ(ShownFaces(), 1);
    ASSERT_EQ(ShownTextureName(), "Ca.bmp");
    const struct {
        int key;
        int faces;
        const char* texture;
    } steps[] = {
        {WXK_LEFT, 1, "Ca.bmp"},     {WXK_RIGHT, 2, "Ca.bmp"},    {WXK_RIGHT, 3, "Ca.bmp"},
        {WXK_RIGHT, 3, "Ca.bmp"},    {WXK_LEFT, 2, "Ca.bmp"},     {WXK_PAGEDOWN, 2, "Cb.bmp"},
        {WXK_PAGEDOWN, 2, "Cc.bmp"}, {WXK_PAGEDOWN, 2, "Cc.bmp"}, {WXK_PAGEUP, 2, "Cb.bmp"},
    };
    wxUIActionSimulator sim;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.key) + " to " + std::to_string(step.faces) + ", " +
                     step.texture);
        sim.Char(step.key);
        PumpFrames(3);
        EXPECT_TRUE(PumpUntil([&] {
            return ShownFaces() == step.faces && ShownTextureName() == step.texture;
        }));
        CHeadPage* page = Form().ToolBox()->HeadPage();
        EXPECT_EQ(page->MeshList()->GetSelection(), step.faces - 1);
        EXPECT_EQ(page->TextureList()->GetSelection(), step.texture[1] - 'a');
    }
    EXPECT_FLOAT_EQ(Scene().Camera().Distance(), SceneCamera::kDefaultDistance);

    // The Tool Box closed: the keys still step through what was scanned.
    Form().ToolBox()->Close();
    ASSERT_TRUE(PumpUntil([] { return Form().ToolBox() == nullptr; }));
    ASSERT_TRUE(FocusView());
    sim.Char(WXK_RIGHT);
    EXPECT_TRUE(PumpUntil([] { return ShownFaces() == 3; }));
    sim.Char(WXK_PAGEUP);
    EXPECT_TRUE(PumpUntil([] { return ShownTextureName() == "Ca.bmp"; }));
}

// Keys typed into the Tool Box's lists are the list's: the camera stays where it is.
TEST(Keys, UpAndDownInTheToolBoxDoNotMoveTheCamera) {
    ScanTheDirectory();
    wxListBox* meshes = Form().ToolBox()->HeadPage()->MeshList();
    Form().ToolBox()->Raise();
    meshes->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == meshes; }, 5000));
    const float distance = Scene().Camera().Distance();
    wxUIActionSimulator sim;
    sim.Char(WXK_DOWN);
    EXPECT_TRUE(PumpUntil([] { return ShownFaces() == 2; }));
    PumpFrames(5);
    EXPECT_FLOAT_EQ(Scene().Camera().Distance(), distance);
}

TEST(Keys, HomePutsTheViewBackAsAtStart) {
    Scene().Camera().SetAngles(0.7f, -1.2f);
    Scene().Camera().SetDistance(7.5f);
    PumpFrames(2);
    ASSERT_TRUE(FocusView());
    wxUIActionSimulator sim;
    sim.Char(WXK_HOME);
    // As at start for the mesh shown: its near limit stays.
    SceneCamera start;
    start.SetNearLimit(Scene().Camera().NearLimit());
    ASSERT_TRUE(PumpUntil([&] { return Scene().Camera() == start; }));
    PumpFrames(2);
    Matrix world{};
    Form().Device()->GetTransform(TransformState::World, &world);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(world.m[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
        }
    }
}

// F12 writes the picture at the render area's size into the pictures folder, named by the
// time, says where, and never writes over a picture of the same second.
TEST(Pictures, F12SavesThePictureIntoThePicturesFolder) {
    ScanTheDirectory();
    const fs::path pictures = PrivateHomePictures();
    for (const auto& entry : fs::directory_iterator(pictures)) {
        fs::remove(entry.path());
    }
    ASSERT_TRUE(FocusView());
    wxUIActionSimulator sim;
    sim.Char(WXK_F12);
    ASSERT_TRUE(PumpUntil([&] { return !fs::is_empty(pictures); }));
    const fs::path saved = fs::directory_iterator(pictures)->path();
    const std::string name = saved.filename().string();
    EXPECT_EQ(name.rfind("keloviewer-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("keloviewer-YYYYmmdd-HHMMSS.png").size()) << name;
    const PngImage png = ReadPng(saved);
    const wxSize client = Form().RenderControl()->GetClientSize();
    EXPECT_EQ(png.width, client.x);
    EXPECT_EQ(png.height, client.y);
    EXPECT_EQ(Frame().StatusText(CAppFrameWnd::STATUS_EVENT), "Picture saved to " + saved.string());
    // The overlay texts are not in the picture: no yellow in its top-left corner.
    int yellow = 0;
    for (int y = 0; y < 16 && y < png.height; ++y) {
        for (int x = 0; x < 80 && x < png.width; ++x) {
            const uint8_t* p = png.Pixel(x, y);
            yellow += p[0] > 200 && p[1] > 200 && p[2] < 80 ? 1 : 0;
        }
    }
    EXPECT_EQ(yellow, 0);

    // A second no F12 of this run can have taken.
    const std::time_t when = 946684800;
    const std::string first = UnusedPictureName(pictures.string(), when);
    WriteFile(first, "taken");
    const std::string second = UnusedPictureName(pictures.string(), when);
    EXPECT_EQ(second, first.substr(0, first.size() - 4) + "-2.png");
    WriteFile(second, "taken");
    EXPECT_EQ(UnusedPictureName(pictures.string(), when),
              first.substr(0, first.size() - 4) + "-3.png");
}

// F12 into a folder that has no room: the status bar says so and why, the folder holds what
// it held, nothing half-written under a picture's name. The folder is a small tmpfs of this
// thread's own mount namespace where that may be made here, else the process gets a
// file-size limit for the F12.
TEST(Pictures, F12IntoAFullFolderSaysWhyAndLeavesNothing) {
    ScanTheDirectory();
    const fs::path pictures = PrivateHomePictures();
    for (const auto& entry : fs::directory_iterator(pictures)) {
        fs::remove(entry.path());
    }
    const bool mounted = unshare(CLONE_NEWNS) == 0 &&
                         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                         mount("tmpfs", pictures.c_str(), "tmpfs", 0, "size=4k") == 0;
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    if (!mounted) {
        std::printf("no tmpfs here (%s): a file-size limit instead\n", std::strerror(errno));
        rlimit small = before;
        small.rlim_cur = 256;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    // The earlier picture takes the tmpfs's one page.
    WriteFile(pictures / "earlier.png", "an earlier picture");
    Frame().SetStatusEvent("");
    ASSERT_TRUE(FocusView());
    wxUIActionSimulator sim;
    sim.Char(WXK_F12);
    const auto said = [] { return Frame().StatusText(CAppFrameWnd::STATUS_EVENT); };
    const bool answered = PumpUntil([&] { return !said().empty(); });
    const std::set<std::string> left = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(pictures)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }();
    const std::string earlier = [&] {
        std::ifstream in(pictures / "earlier.png");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    if (mounted) {
        umount2(pictures.c_str(), MNT_DETACH);
    } else {
        setrlimit(RLIMIT_FSIZE, &before);
    }
    ASSERT_TRUE(answered);
    const std::string why = mounted ? "No space left on device" : "File too large";
    EXPECT_EQ(said().rfind("The picture was not saved: " + why + " (" + pictures.string() + "/keloviewer-", 0), 0u)
        << said();
    EXPECT_EQ(left, std::set<std::string>{"earlier.png"});
    EXPECT_EQ(earlier, "an earlier picture");
}

// Where F12 puts its pictures: the folder user-dirs.dirs names when it exists, else
// ~/Pictures when that exists, else the home folder.
TEST(Pictures, ThePicturesFolderFallsBackToPicturesInHomeThenHome) {
    TempDir home;
    const std::string savedHome = std::getenv("HOME");
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME");
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.Path() / "config").c_str(), 1);
    fs::create_directories(home.Path() / "config");
    const fs::path dirs = home.Path() / "config" / "user-dirs.dirs";
    const struct {
        const char* what;
        const char* userDirs;  // null: no user-dirs.dirs
        bool shots;            // ~/Shots exists
        bool pictures;         // ~/Pictures exists
        fs::path expected;
    } rows[] = {
        {"named and there", "XDG_PICTURES_DIR=\"$HOME/Shots\"\n", true, true, home.Path() / "Shots"},
        {"no user-dirs.dirs", nullptr, false, true, home.Path() / "Pictures"},
        {"user-dirs.dirs without it", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", false, true,
         home.Path() / "Pictures"},
        {"named but missing", "XDG_PICTURES_DIR=\"$HOME/Shots\"\n", false, true,
         home.Path() / "Pictures"},
        {"neither", nullptr, false, false, home.Path()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove(dirs);
        fs::remove(home.Path() / "Shots");
        fs::remove(home.Path() / "Pictures");
        if (row.userDirs != nullptr) {
            WriteFile(dirs, row.userDirs);
        }
        if (row.shots) {
            fs::create_directories(home.Path() / "Shots");
        }
        if (row.pictures) {
            fs::create_directories(home.Path() / "Pictures");
        }
        EXPECT_EQ(fs::path(PicturesFolder()).lexically_normal(), row.expected.lexically_normal());
    }
    setenv("HOME", savedHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

// The render area is the template's size plus what the window's client area grew by; the
// back buffer and the projection follow (aspect kept); hiding the toolbar gives the view its
// room; the window cannot make the area smaller than 64 x 64.
TEST(Window, TheRenderAreaFollowsTheWindow) {
    const wxSize start = Form().StartClientSize();
    ASSERT_TRUE(FollowsTheWindow());
    const auto followsTheWindow = FollowsTheWindow;
    // The toolkit takes a size asked for at once; the server's answer, later, may still bring
    // back the one asked for before. A size is taken once the server has it too: the main
    // window's X window is the client area and the bars above and below it.
    const int bars = XWindowRect(ClientXWindow(&Frame())).height - Frame().GetClientSize().y;
    const auto serverAgrees = [&] {
        const wxRect x = XWindowRect(ClientXWindow(&Frame()));
        return x.width == Frame().GetClientSize().x &&
               x.height == Frame().GetClientSize().y + bars;
    };
    for (const wxSize grow : {wxSize(120, 40), wxSize(0, 150), wxSize(-40, -30)}) {
        SCOPED_TRACE(std::to_string(grow.x) + " x " + std::to_string(grow.y));
        const wxSize before = Frame().GetClientSize();
        Frame().SetClientSize(start + grow);
        ASSERT_TRUE(
            PumpUntil([&] { return Frame().GetClientSize() != before && serverAgrees(); }, 3000));
        EXPECT_TRUE(PumpUntil(followsTheWindow));
        ASSERT_TRUE(PumpUntil(DrawnAtRenderSize));
        const DrawnSize d = Drawn();
        EXPECT_NEAR(d.widthScale / d.heightScale,
                    static_cast<float>(d.height) / static_cast<float>(d.width), 1e-4f);
    }

    const wxSize withToolbar = Frame().GetClientSize();
    SendCommand(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(PumpUntil([&] { return Frame().GetClientSize().y > withToolbar.y; }));
    EXPECT_TRUE(PumpUntil(followsTheWindow));
    SendCommand(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(PumpUntil([&] { return Frame().ToolBar()->IsShown(); }));
    EXPECT_TRUE(PumpUntil(followsTheWindow));

    // Asked for a tiny window, the area still keeps 64 x 64.
    Frame().SetClientSize(wxSize(10, 10));
    PumpFrames(3);
    EXPECT_GE(RenderSize().x, CAppForm::kMinRenderSide);
    EXPECT_GE(RenderSize().y, CAppForm::kMinRenderSide);
    EXPECT_TRUE(FollowsTheWindow());
    Frame().SetClientSize(start);
    PumpFrames(3);
}

// F11 shows the view alone on the screen with a line saying how to return; Esc returns, and
// so does F11 again.
TEST(Window, F11GoesFullScreenAndEscAndF11Return) {
    const wxSize windowed = RenderSize();
    ASSERT_TRUE(FollowsTheWindow());
    wxUIActionSimulator sim;
    for (const int leave : {WXK_ESCAPE, WXK_F11}) {
        ASSERT_TRUE(FocusView());
        sim.Char(WXK_F11);
        ASSERT_TRUE(PumpUntil([] { return Frame().IsFullScreen(); }));
        EXPECT_TRUE(Form().IsFullScreen());
        const wxSize screen = wxGetDisplaySize();
        // Without a window manager GTK may make the window a pixel larger than the screen.
        EXPECT_TRUE(PumpUntil([&] {
            return std::abs(Frame().GetClientSize().x - screen.x) <= 1 &&
                   std::abs(Frame().GetClientSize().y - screen.y) <= 1;
        })) << Frame().GetClientSize().x << " x " << Frame().GetClientSize().y;
        EXPECT_FALSE(Frame().ToolBar()->IsShown());
        EXPECT_FALSE(Frame().GetStatusBar() != nullptr && Frame().GetStatusBar()->IsShown());
        EXPECT_GT(RenderSize().x, windowed.x);
        ASSERT_TRUE(PumpUntil(DrawnAtRenderSize));
        EXPECT_TRUE(PumpFrames(2));
        EXPECT_GT(YellowTextPixels(ViewBackBuffer(), wxRect(0, 0, 140, 15)), 10);

        ASSERT_TRUE(FocusView());
        sim.Char(leave);
        ASSERT_TRUE(PumpUntil([] { return !Frame().IsFullScreen(); })) << leave;
        EXPECT_FALSE(Form().IsFullScreen());
        EXPECT_TRUE(PumpUntil(FollowsTheWindow));
        EXPECT_LT(RenderSize().x, wxGetDisplaySize().x - 20);
        EXPECT_TRUE(Frame().ToolBar()->IsShown());
    }
}

// A directory or a file dropped on the main window or the Tool Box is shown as a path
// argument is.
TEST(Drops, ADroppedDirectoryOrFileIsShown) {
    const TempDir other;
    AddMesh(other, "m-z-HEAD-1.skn", 5);
    AddMesh(other, "m-z-HEAD-2.skn", 6);
    Form().OpenToolBox();
    wxDropTarget* targets[] = {Frame().GetDropTarget(), Form().ToolBox()->GetDropTarget()};
    for (wxDropTarget* target : targets) {
        ASSERT_NE(target, nullptr);
        auto* files = dynamic_cast<wxFileDropTarget*>(target);
        ASSERT_NE(files, nullptr);
        ScanTheDirectory();
        wxArrayString dropped;
        dropped.Add(wxString(other.Path().string()));
        EXPECT_TRUE(files->OnDropFiles(0, 0, dropped));
        EXPECT_EQ(wxGetApp().ScanState().m_strDirectory, other.Path().string() + "/");
        EXPECT_EQ(ShownFaces(), 5);

        ScanTheDirectory();
        dropped.clear();
        dropped.Add(wxString(other.File("m-z-HEAD-2.skn")));
        EXPECT_TRUE(files->OnDropFiles(0, 0, dropped));
        EXPECT_EQ(ShownFaces(), 6);
        EXPECT_EQ(Form().ToolBox()->HeadPage()->MeshList()->GetSelection(), 1);
    }
}

// Opened directories go first in File, newest first, nine at most; one that is gone is taken
// off with a box saying so.
TEST(Recent, OpenedDirectoriesAreListedNewestFirst) {
    const TempDir a;
    const TempDir b;
    ScanDirectory(Form(), a.Path().string());
    ScanDirectory(Form(), b.Path().string());
    ScanTheDirectory();
    const std::vector<std::string>& list = wxGetApp().ScanState().m_recent.List();
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[0], g_dir->Path().string());
    EXPECT_EQ(list[1], b.Path().string());
    EXPECT_EQ(list[2], a.Path().string());
    PumpFrames(2);
    wxMenuItem* first = Frame().GetMenuBar()->FindItem(WxId(ID_FILE_RECENT_FIRST));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetItemLabel().utf8_string(), "&1 " + g_dir->Path().string());

    // Choosing one scans it.
    SendCommand(ID_FILE_RECENT_FIRST + 2);
    EXPECT_EQ(wxGetApp().ScanState().m_strDirectory, a.Path().string() + "/");

    std::vector<std::unique_ptr<TempDir>> many(RecentDirectories::kMaxEntries);
    for (auto& dir : many) {
        dir = std::make_unique<TempDir>();
        ScanDirectory(Form(), dir->Path().string());
    }
    EXPECT_EQ(list.size(), RecentDirectories::kMaxEntries);
    EXPECT_EQ(list[0], many.back()->Path().string());

    const std::string gone = list[0];
    many.back().reset();
    DialogAnswers::Clear();
    SendCommand(ID_FILE_RECENT_FIRST);
    ASSERT_FALSE(DialogAnswers::Seen().empty());
    EXPECT_NE(DialogAnswers::Seen().back().message.find("no longer exists"), std::string::npos);
    EXPECT_NE(list[0], gone);
    EXPECT_EQ(list.size(), RecentDirectories::kMaxEntries - 1);
    ScanTheDirectory();
}

// The list survives the program: a second run shows what the first opened, newest first.
TEST(Recent, TheListIsKeptAcrossTwoRuns) {
    const TempDir config;
    const TempDir first;
    const TempDir second;
    const std::string file = (config.Path() / "keloviewer.conf").string();
    const auto run = [&](const TempDir& dir, const std::string& expectFirst,
                         const std::string& expectSecond) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
            execl(KELOVIEWER_PATH, KELOVIEWER_PATH, "--dir", dir.Path().c_str(), nullptr);
            _exit(127);
        }
        // The file is written as soon as the directory is opened.
        const bool listed = WaitUntil([&] {
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            const size_t at1 = s.find("Directory1=" + expectFirst + "\n");
            return at1 != std::string::npos &&
                   (expectSecond.empty() || s.find("Directory2=" + expectSecond + "\n") != std::string::npos);
        });
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        return listed;
    };
    EXPECT_TRUE(run(first, first.Path().string(), ""));
    EXPECT_TRUE(run(second, second.Path().string(), first.Path().string()));
}

// Every key of the main window's own is in the Help list, which F1 shows.
TEST(Help, F1ListsEveryKey) {
    const struct {
        int key;
        const char* name;
    } names[] = {{WXK_RIGHT, "Right"},     {WXK_LEFT, "Left"}, {WXK_PAGEDOWN, "Page Down"},
                 {WXK_PAGEUP, "Page Up"}, {WXK_HOME, "Home"}, {WXK_F12, "F12"},
                 {WXK_F11, "F11"},         {WXK_ESCAPE, "Esc"}, {WXK_F1, "F1"},
                 {'U', "Ctrl+U"},          {'L', "L"},          {'1', "1 / 3 / 7"},
                 {'3', "1 / 3 / 7"},       {'7', "1 / 3 / 7"},  {'5', "5"},
                 // The keypad's keys are told of in the row of the digits.
                 {WXK_NUMPAD1, "1 / 3 / 7"},  {WXK_NUMPAD3, "1 / 3 / 7"},
                 {WXK_NUMPAD5, "1 / 3 / 7"},  {WXK_NUMPAD7, "1 / 3 / 7"},
                 {WXK_NUMPAD_HOME, "1 / 3 / 7"}, {WXK_NUMPAD_PAGEDOWN, "1 / 3 / 7"},
                 {WXK_NUMPAD_PAGEUP, "1 / 3 / 7"}};
    std::string help;
    for (const res::KeyHelpRow& row : res::KeyHelp()) {
        help += std::string(row.keys) + "\n";
    }
    for (const res::AccelRow& row : res::Accelerators()) {
        if (row.id < ID_NEXT_MESH || row.id > ID_FILE_RECENT_LAST) {
            continue;
        }
        const auto named = std::find_if(std::begin(names), std::end(names),
                                        [&](const auto& n) { return n.key == row.key; });
        ASSERT_NE(named, std::end(names)) << "a key the test does not know: " << row.key;
        EXPECT_NE(help.find(named->name), std::string::npos) << named->name;
    }
    for (const char* more : {"Up / Down", "Ctrl+O", "Ctrl+W", "Ctrl+B", "Mouse wheel", "drag", "Drop",
                             "Ctrl+1 / Ctrl+3 / Ctrl+7", "Ctrl+left mouse button"}) {
        EXPECT_NE(help.find(more), std::string::npos) << more;
    }

    DialogAnswers::Clear();
    ASSERT_TRUE(FocusView());
    wxUIActionSimulator sim;
    sim.Char(WXK_F1);
    ASSERT_TRUE(PumpUntil([] { return !DialogAnswers::Seen().empty(); }));
    EXPECT_EQ(DialogAnswers::Seen().back().title, "Keyboard and Mouse");
}

int main(int argc, char** argv) {
    TempDir dir;
    for (int faces = 1; faces <= 3; ++faces) {
        AddMesh(dir, "m-a-HEAD-" + std::to_string(faces) + ".skn", faces);
    }
    for (const char* name : {"Ca.bmp", "Cb.bmp", "Cc.bmp"}) {
        AddTexture(dir, name);
    }
    g_dir = &dir;
    return RunGuiTests(argc, argv, {{"--dir", dir.Path().string()}});
}

// "Change device" lays its controls out at the sizes GTK needs (nothing clipped), and the
// view keeps drawing while it is open, so that the closing menu leaves no trace on it.
TEST(Window, ChangeDeviceShowsItsControlsWholeWhileTheViewDraws) {
    bool checked = false;
    DialogAnswers::Queue([&](wxDialog* dialog) {
        for (const int id : {IDC_DEVICE_COMBO, IDC_MODE_COMBO,
                         IDC_WINDOW}) {
            wxWindow* control = dialog->FindWindow(id);
            if (control == nullptr) {
                ADD_FAILURE() << "no control " << id;
                continue;
            }
            EXPECT_GE(control->GetSize().y, control->GetBestSize().y) << id;
            EXPECT_GE(control->GetSize().x, control->GetBestSize().x) << id;
        }
        const long shown = Form().RenderControl()->FramesShown();
        EXPECT_TRUE(PumpFrames(3));
        EXPECT_GE(Form().RenderControl()->FramesShown(), shown + 3);
        checked = true;
        return wxID_CANCEL;
    });
    SendCommand(ID_FILE_CHANGE_DEVICE);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(Form().IsReady());
}

// Over the mesh the status bar says which face is under the pointer, its texture coordinates
// and the texel of the current texture there; over the background it says nothing of that.
TEST(Pointer, TheStatusBarShowsTheTexelUnderThePointer) {
    ScanTheDirectory();
    const TempDir other;
    ASSERT_TRUE(Scene().LoadSkn(other.Write("square.skn", SknText(SknMesh::Square(1.0f)))));
    ASSERT_EQ(ShownTextureName(), "Ca.bmp");
    CRenderControl* control = Form().RenderControl();
    const wxSize client = control->GetClientSize();
    wxUIActionSimulator sim;
    sim.MouseMove(control->ClientToScreen(wxPoint(client.x / 2, client.y / 2)));
    ASSERT_TRUE(PumpUntil([] {
        return Frame().StatusText(CAppFrameWnd::STATUS_POINTER).rfind("Face ", 0) == 0;
    })) << Frame().StatusText(CAppFrameWnd::STATUS_POINTER);
    int face = -1;
    float u = -1;
    float v = -1;
    Texel texel{-1, -1};
    const std::string text = Frame().StatusText(CAppFrameWnd::STATUS_POINTER);
    ASSERT_EQ(std::sscanf(text.c_str(), "Face %d  u %f  v %f  texel (%d, %d)", &face, &u, &v,
                          &texel.x, &texel.y),
              5)
        << text;
    EXPECT_TRUE(face == 0 || face == 1) << text;
    EXPECT_NEAR(u, 0.5f, 0.02f) << text;
    EXPECT_NEAR(v, 0.5f, 0.02f) << text;
    const Texel expected = TexelAt(u, v, 4, 4);
    EXPECT_EQ(texel.x, expected.x) << text;
    EXPECT_EQ(texel.y, expected.y) << text;

    sim.MouseMove(control->ClientToScreen(wxPoint(2, 2)));
    EXPECT_TRUE(PumpUntil([] { return Frame().StatusText(CAppFrameWnd::STATUS_POINTER).empty(); }))
        << Frame().StatusText(CAppFrameWnd::STATUS_POINTER);
    ScanTheDirectory();
}

// View > UV Layout: the texture flat, fitted, with the triangles over it; the wheel zooms
// about the pointer, a drag pans, Home fits, the status bar names the texel; off again, the
// 3D view is as it was.
TEST(UvLayout, ShowsTheTextureWithTheTrianglesAndFollowsTheMouse) {
    ScanTheDirectory();
    const TempDir other;
    ASSERT_TRUE(Scene().LoadSkn(other.Write("square.skn", SknText(SknMesh::Square(1.0f)))));
    Scene().Camera().SetAngles(0.4f, 0.2f);
    const SceneCamera camera = Scene().Camera();
    Scene().Settings().SetUvLine(0xFFFFFF, 0xFF);
    SendCommand(ID_VIEW_UV_LAYOUT);
    ASSERT_TRUE(Form().ShowsUvLayout());
    ASSERT_TRUE(PumpFrames(3));

    const wxSize area(Form().Device()->Width(), Form().Device()->Height());
    const auto rectNow = [&] { return Form().UvLayout().TextureRect(area.x, area.y, 4, 4); };
    PixelRect rect = rectNow();
    TestImage frame = ViewBackBuffer();
    ASSERT_EQ(frame.width, area.x);
    const auto rgbAt = [&](int x, int y) {
        const uint8_t* p = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    };
    // The 4 x 4 texture's top-left texel is its first pattern colour.
    const auto pixel = [&](float u, float v) {
        return rgbAt(static_cast<int>(rect.x + u * rect.width), static_cast<int>(rect.y + v * rect.height));
    };
    EXPECT_EQ(pixel(0.05f, 0.15f), 0xC08040u);
    EXPECT_EQ(pixel(0.30f, 0.15f), 0x4080C0u);
    // The diagonal edge of the square's two faces in the middle of the rectangle: opaque
    // white, antialiased, so the pixel nearest it is at least two thirds white.
    bool white = false;
    for (int d = -1; d <= 1; ++d) {
        const uint32_t c = rgbAt(static_cast<int>(rect.x + rect.width / 2) + d,
                                 static_cast<int>(rect.y + rect.height / 2));
        white = white || ((c >> 16) >= 0xB0 && ((c >> 8) & 0xFF) >= 0xB0 && (c & 0xFF) >= 0xB0);
    }
    EXPECT_TRUE(white);

    // The wheel zooms about the pointer: the point under it stays.
    CRenderControl* control = Form().RenderControl();
    const wxPoint at(area.x / 3, area.y / 3);
    wxUIActionSimulator sim;
    sim.MouseMove(control->ClientToScreen(at));
    ASSERT_TRUE(PumpUntil([] {
        return Frame().StatusText(CAppFrameWnd::STATUS_POINTER).rfind("u ", 0) == 0;
    }));
    const UvPoint before = Form().UvLayout().UvAt(at.x + 0.5f, at.y + 0.5f, rectNow());
    WheelNotch(true);
    ASSERT_TRUE(PumpUntil([] { return Form().UvLayout().Zoom() > 1.0f; }));
    const UvPoint after = Form().UvLayout().UvAt(at.x + 0.5f, at.y + 0.5f, rectNow());
    EXPECT_NEAR(after.u, before.u, 1e-3f);
    EXPECT_NEAR(after.v, before.v, 1e-3f);
    EXPECT_NE(Frame().StatusText(CAppFrameWnd::STATUS_POINTER).find("texel ("), std::string::npos);

    // A drag pans by as many pixels.
    rect = rectNow();
    sim.MouseDown();
    ASSERT_TRUE(PumpUntil([] { return Form().PanningUvLayout(); }));
    sim.MouseMove(control->ClientToScreen(at + wxPoint(20, 10)));
    ASSERT_TRUE(PumpUntil([&] { return std::abs(rectNow().x - rect.x - 20.0f) < 0.5f; }));
    sim.MouseUp();
    ASSERT_TRUE(PumpUntil([] { return !Form().PanningUvLayout(); }));
    EXPECT_NEAR(rectNow().y - rect.y, 10.0f, 0.5f);

    ASSERT_TRUE(FocusView());
    sim.Char(WXK_HOME);
    EXPECT_TRUE(PumpUntil([] { return Form().UvLayout().Zoom() == 1.0f; }));

    SendCommand(ID_VIEW_UV_LAYOUT);
    EXPECT_FALSE(Form().ShowsUvLayout());
    EXPECT_TRUE(PumpFrames(3));
    EXPECT_EQ(Scene().Camera(), camera);
    Scene().Settings().SetUvLine(ViewSettings::kDefaultUvLineColour,
                                 ViewSettings::kDefaultUvLineOpacity);
    ScanTheDirectory();
}
