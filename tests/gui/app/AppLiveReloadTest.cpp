// Files on screen that another program saves again, however it saves them: the picture never
// gets worse on the way (no lost texture, no empty view, no box), the final content shows, and
// a save that cannot be read keeps the last good one with the reason in the status bar.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "GuiHarness.h"
#include "ImageFiles.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CViewerApp.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

std::string TexturePath() {
    return (g_dir / "Cskin.bmp").string();
}
std::string MeshPath() {
    return (g_dir / "m-kelo-HEAD-01.skn").string();
}

// A 4 x 4 24-bit bitmap of one colour.
std::string SolidBmp(uint32_t rgb) {
    const std::vector<uint8_t> bytes = EncodeBmp(TestImage::Pattern(4, 4, {rgb}));
    return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes `bytes` in place in two halves with a pause between, keeping the file open, as a
// paint program writing a large file does.
void WriteInTwoHalves(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes.substr(0, bytes.size() / 2);
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    out << bytes.substr(bytes.size() / 2);
}

void SaveByRename(const std::string& path, const std::string& bytes) {
    WriteBytes(path + ".tmp", bytes);
    fs::rename(path + ".tmp", path);
}

void DeleteThenCreate(const std::string& path, const std::string& bytes) {
    fs::remove(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    WriteBytes(path, bytes);
}

// The centre of the picture: on the lit front of the head, and inside the square.
unsigned long CentrePixel() {
    const wxRect rect = wxGetApp().Form()->RenderControl()->GetScreenRect();
    return ScreenPixel(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// The picture's centre shows the solid colour `rgb` (one full channel) modulated by light.
bool Shows(uint32_t rgb) {
    const unsigned long pixel = CentrePixel();
    for (int shift : {16, 8, 0}) {
        const bool wanted = ((rgb >> shift) & 0xFF) != 0;
        const unsigned long c = (pixel >> shift) & 0xFF;
        if (wanted ? c < 150 : c > 60) {
            return false;
        }
    }
    return true;
}

std::string EventText() {
    return wxGetApp().MainFrame()->StatusText(CAppFrameWnd::STATUS_EVENT);
}

enum class Outcome { NewShows, LastGoodKept };

struct SaveRow {
    const char* what;
    bool mesh;  // else the texture
    std::function<void(const std::string& path)> save;
    Outcome outcome;
    uint32_t colour;      // texture rows: what the texture holds after a good save
    int faces;            // mesh rows: faces of the mesh shown afterwards
    const char* because;  // LastGoodKept rows: part of the reason the status bar gives
};

const std::string kSquare = SknText(SknMesh::Square());

}  // namespace

TEST(LiveReload, EverySaveStyleEndsShowingTheFileOrItsLastGoodContentWithoutABox) {
    ASSERT_EQ(wxGetApp().Scene().CurrentTexture(), TexturePath());
    ASSERT_EQ(wxGetApp().Scene().MeshPath(), MeshPath());
    ASSERT_TRUE(PumpFrames(3));
    DialogAnswers::Clear();
    CSceneManager& scene = wxGetApp().Scene();

    const std::string red = SolidBmp(0xFF0000);
    const SaveRow rows[] = {
        {"texture written in place in two halves with a pause", false,
         [](const std::string& p) { WriteInTwoHalves(p, SolidBmp(0x00FF00)); },
         Outcome::NewShows, 0x00FF00, 0, nullptr},
        {"garbage saved over the texture", false,
         [](const std::string& p) { WriteBytes(p, std::string(300, '\x5A')); },
         Outcome::LastGoodKept, 0x00FF00, 0, "Cskin.bmp: not a BMP file"},
        {"texture deleted, then written anew", false,
         [](const std::string& p) { DeleteThenCreate(p, SolidBmp(0x0000FF)); },
         Outcome::NewShows, 0x0000FF, 0, nullptr},
        {"texture saved by rename", false,
         [&](const std::string& p) { SaveByRename(p, red); }, Outcome::NewShows, 0xFF0000, 0,
         nullptr},
        {"mesh saved by rename", true, [](const std::string& p) { SaveByRename(p, kSquare); },
         Outcome::NewShows, 0xFF0000, 2, nullptr},
        {"mesh saved cut short", true,
         [](const std::string& p) { WriteBytes(p, kSquare.substr(0, kSquare.size() / 2)); },
         Outcome::LastGoodKept, 0xFF0000, 2, "m-kelo-HEAD-01.skn: "},
        {"mesh deleted, then written anew", true,
         [](const std::string& p) { DeleteThenCreate(p, kSquare); },
         Outcome::NewShows, 0xFF0000, 2, nullptr},
    };

    // The camera is moved first: reloads keep it, and the model's turn.
    scene.Camera().SetDistance(1.9f);
    ASSERT_TRUE(PumpFrames(2));
    const Matrix world = scene.View().WorldMatrix();
    // The sample skin has many colours: start from one that can be told apart.
    SaveByRename(TexturePath(), red);
    ASSERT_TRUE(PumpUntil([] { return Shows(0xFF0000); }, 10000)) << std::hex << CentrePixel();
    uint32_t shown = 0xFF0000;

    for (const SaveRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = row.mesh ? MeshPath() : TexturePath();
        const CSkinMesh* meshBefore = scene.Meshes()->First();
        const unsigned noticeBefore = scene.LastNotice().serial;
        // The save runs beside the frames, as another program would; meanwhile every frame
        // shows a textured picture: the old texture or, once whole, the new one.
        std::atomic<bool> written{false};
        std::thread writer([&] {
            row.save(path);
            written = true;
        });
        bool alwaysTextured = true;
        const bool wrote = PumpUntil([&] {
            alwaysTextured = alwaysTextured && (Shows(shown) || Shows(row.colour));
            return written.load();
        }, 10000);
        writer.join();
        ASSERT_TRUE(wrote);
        if (row.outcome == Outcome::NewShows) {
            const std::string name = fs::path(path).filename().string();
            EXPECT_TRUE(PumpUntil([&] {
                alwaysTextured = alwaysTextured && (Shows(shown) || Shows(row.colour));
                return scene.LastNotice().serial != noticeBefore && Shows(row.colour) &&
                       (!row.mesh || scene.Meshes()->First() != meshBefore);
            }, 10000))
                << EventText() << " " << std::hex << CentrePixel();
            ASSERT_TRUE(PumpUntil([&] { return EventText() == scene.LastNotice().text; }, 5000));
            EXPECT_EQ(EventText().rfind(name + " reloaded ", 0), 0u) << EventText();
        } else {
            EXPECT_TRUE(PumpUntil([&] {
                alwaysTextured = alwaysTextured && Shows(shown);
                return scene.LastNotice().serial != noticeBefore &&
                       EventText() == scene.LastNotice().text;
            }, 10000))
                << EventText();
            EXPECT_NE(EventText().find(row.because), std::string::npos) << EventText();
            EXPECT_NE(EventText().find(row.mesh ? "showing the last good mesh"
                                                : "showing the last good texture"),
                      std::string::npos)
                << EventText();
            EXPECT_EQ(scene.Meshes()->First(), meshBefore) << "the mesh shown stays";
            EXPECT_TRUE(Shows(shown)) << std::hex << CentrePixel();
        }
        EXPECT_TRUE(alwaysTextured) << "a frame lost the texture";
        ASSERT_NE(scene.Meshes()->First(), nullptr);
        if (row.mesh) {
            EXPECT_EQ(scene.Meshes()->First()->FaceCount(), row.faces);
        }
        EXPECT_EQ(scene.Camera().Distance(), 1.9f);
        EXPECT_EQ(std::memcmp(&scene.View().WorldMatrix(), &world, sizeof world), 0);
        EXPECT_TRUE(DialogAnswers::Seen().empty()) << DialogAnswers::Seen()[0].message;
        shown = row.colour;
    }
}

int main(int argc, char** argv) {
    const TempDir dir;
    g_dir = dir.Path();
    for (const char* name : {"m-kelo-HEAD-01.skn", "Cskin.bmp"}) {
        fs::copy_file(fs::path(KELO_SAMPLES_DIR) / name, g_dir / name);
    }
    GuiRunOptions options;
    options.appArgs = {"--dir", g_dir.string()};
    return RunGuiTests(argc, argv, options);
}
