// File > Save Turntable... on the real application: kelotool turntable run for the view as
// it is, its progress shown in a window of its own while the view goes on drawing, and a
// Cancel that leaves nothing behind. The animation is read back with libwebp's demuxer.

#include <gtest/gtest.h>
#include <webp/demux.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "GuiHarness.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "app/DirectoryScan.h"
#include "app/TurntableExport.h"
#include "framework/RenderDevice.h"
#include "scene/CSceneManager.h"

using namespace kelo;
namespace fs = std::filesystem;

namespace {

TempDir* g_big = nullptr;

CSceneManager& Scene() {
    return wxGetApp().Scene();
}
CAppForm& Form() {
    return *wxGetApp().Form();
}
CAppFrameWnd& Frame() {
    return *wxGetApp().MainFrame();
}
std::string Said() {
    return Frame().StatusText(CAppFrameWnd::STATUS_EVENT);
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct Animation {
    int width = 0;
    int height = 0;
    int loops = -1;
    int frames = 0;
    std::vector<uint8_t> first;
};

Animation ReadWebp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    Animation a;
    WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        return a;
    }
    WebPAnimInfo info;
    if (WebPAnimDecoderGetInfo(decoder, &info) != 0) {
        a.width = static_cast<int>(info.canvas_width);
        a.height = static_cast<int>(info.canvas_height);
        a.loops = static_cast<int>(info.loop_count);
        uint8_t* rgba = nullptr;
        int ends = 0;
        while (WebPAnimDecoderHasMoreFrames(decoder) != 0 &&
               WebPAnimDecoderGetNext(decoder, &rgba, &ends) != 0) {
            if (a.frames++ == 0) {
                a.first.assign(rgba, rgba + static_cast<size_t>(a.width) * a.height * 4);
            }
        }
    }
    WebPAnimDecoderDelete(decoder);
    return a;
}

}  // namespace

// The menu's item asks for a name (a WebP in the pictures folder by default) and writes 36
// frames at the view's size in the view's background; the window shows the progress while
// the view still draws, and goes once the status bar says where the turntable went.
TEST(Turntable, TheMenuWritesTheViewTurnedOnceWhileTheViewDraws) {
    ASSERT_TRUE(PumpUntil([] { return Form().IsReady() && Scene().MeshLoaded(); }));
    Scene().Settings().SetBackground(0x00336699);
    const fs::path out = fs::path(PrivateHomePictures()) / "turn";  // the .webp is added
    wxString suggested;
    DialogAnswers::Queue([&](wxDialog* dialog) {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            suggested = files->GetFilename();
            files->SetPath(wxString::FromUTF8(out.string()));
            EXPECT_TRUE(PumpUntil([files] { return !files->GetPath().empty(); }));
            return wxID_OK;
        }
        return wxID_CANCEL;
    });
    wxCommandEvent command(wxEVT_MENU, WxId(ID_FILE_SAVE_TURNTABLE));
    command.SetEventObject(&Frame());
    Frame().GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(suggested.utf8_string().rfind("keloviewer-turntable-", 0), 0u) << suggested;
    ASSERT_NE(Form().Turntable(), nullptr) << Said();
    EXPECT_TRUE(Form().Turntable()->IsShown());
    // Frames go on while it is written.
    EXPECT_TRUE(PumpFrames(3));
    ASSERT_TRUE(PumpUntil([] { return Form().Turntable() == nullptr; }));
    const fs::path written = out.string() + ".webp";
    EXPECT_EQ(Said(), "Turntable saved to " + written.string());
    const Animation a = ReadWebp(written);
    EXPECT_EQ(a.width, Form().Device()->Width());
    EXPECT_EQ(a.height, Form().Device()->Height());
    EXPECT_EQ(a.loops, 0);
    EXPECT_EQ(a.frames, 36);
    ASSERT_FALSE(a.first.empty());
    // The view's background in the corner, the mesh in the middle.
    EXPECT_EQ(a.first[0], 0x33);
    EXPECT_EQ(a.first[1], 0x66);
    EXPECT_EQ(a.first[2], 0x99);
    const size_t middle = (static_cast<size_t>(a.height / 2) * a.width + a.width / 2) * 4;
    EXPECT_FALSE(a.first[middle] == 0x33 && a.first[middle + 1] == 0x66 &&
                 a.first[middle + 2] == 0x99);
}

// Cancel stops kelotool part-way: the status bar says so, and neither the animation nor a
// frame of a set of PNG files is left, nor anything under a temporary name.
TEST(Turntable, CancelPartWayLeavesNothing) {
    ASSERT_TRUE(ScanDirectory(Form(), g_big->Path().string()));
    ASSERT_TRUE(PumpUntil([] { return Form().IsReady() && Scene().MeshLoaded(); }));
    TempDir out;
    for (const std::string name : {"t.webp", "t%03d.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Form().SaveTurntableAs((out.Path() / name).string())) << Said();
        ASSERT_NE(Form().Turntable(), nullptr);
        // Once its first frame is written.
        ASSERT_TRUE(PumpUntil([] {
            return Form().Turntable() == nullptr || Form().Turntable()->FramesWritten() >= 1;
        }));
        ASSERT_NE(Form().Turntable(), nullptr) << "done before it could be cancelled: " << Said();
        EXPECT_LT(Form().Turntable()->FramesWritten(), 36);
        Form().Turntable()->Cancel();
        ASSERT_TRUE(PumpUntil([] { return Form().Turntable() == nullptr; }));
        EXPECT_EQ(Said(), "The turntable was not saved: cancelled");
        EXPECT_TRUE(Names(out.Path()).empty());
    }
}

int main(int argc, char** argv) {
    // The build's own kelotool, whatever is installed.
    setenv("KELO_KELOTOOL", KELOTOOL, 1);
    // A head heavy enough that its 36 frames take a while to draw.
    TempDir big;
    SknMesh grid;
    constexpr int kSide = 300;
    for (int y = 0; y <= kSide; ++y) {
        for (int x = 0; x <= kSide; ++x) {
            const float u = static_cast<float>(x) / kSide;
            const float v = static_cast<float>(y) / kSide;
            grid.vertices.push_back({u - 0.5f, v - 0.5f, 0.1f * u * v, 0, 0, -1, u, v});
        }
    }
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int a = y * (kSide + 1) + x;
            grid.faces.push_back({a, a + 1, a + kSide + 1});
            grid.faces.push_back({a + 1, a + kSide + 2, a + kSide + 1});
        }
    }
    big.Write("m-big-HEAD-01.skn", SknText(grid));
    g_big = &big;
    return RunGuiTests(argc, argv, {{"--dir", KELO_SAMPLES_DIR}});
}
