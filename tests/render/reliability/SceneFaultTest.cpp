// The scene on a real software device while the files it shows go bad under it: replaced by
// garbage, saved a thousand times in a row, deleted with their directory. The picture must
// follow what is on disk as far as it can, and nothing may crash or hang.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "framework/DeviceList.h"
#include "framework/RenderFramework.h"
#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "reload/LiveReload.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

constexpr int kSize = 32;

struct Rgb {
    int r, g, b;
};

// A 2 x 2 bitmap of one colour.
std::string Bmp(Rgb c) {
    const std::vector<uint8_t> bytes =
        EncodeBmp(TestImage::Pattern(2, 2, {static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b)}));
    return {bytes.begin(), bytes.end()};
}

// A lit square facing the camera, filling the middle of the frame.
const std::string kSquare = SknText(SknMesh::Square());

class SceneFaults : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMessageBoxHandler(&m_boxes);
        ASSERT_EQ(m_framework.Open(&m_target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer),
                  S_OK);
        m_device = m_framework.Device();
        ASSERT_EQ(m_scene->SetupDevice(m_device), S_OK);
        m_scene->SetDevice(m_device);
        m_live->SetOnRemoved(ShowRemovalBox);
    }
    void TearDown() override {
        m_scene->ReleaseDeviceTextures();
        // The watcher goes before the files, or it would report them removed.
        m_live.reset();
        m_scene.reset();
        m_framework.Close();
        platform::SetMessageBoxHandler(nullptr);
    }

    // Shows the square textured with `texture` and returns the texture's path.
    std::string ShowSquare(const std::string& dir, Rgb texture) {
        const std::string path = dir + "/Cskin.bmp";
        WriteFile(path, Bmp(texture));
        const std::vector<std::string> textures = {path};
        m_scene->RegisterTextures(&textures);
        m_scene->SelectTexture(path);
        m_textures.RestoreTextures(m_device);
        WriteFile(dir + "/m-kelo-HEAD-01.skn", kSquare);
        EXPECT_TRUE(m_scene->LoadSkn(dir + "/m-kelo-HEAD-01.skn"));
        return path;
    }

    Rgb Frame() {
        m_scene->UpdateFrame(m_device, 0.0f);
        m_scene->DrawScene(m_device);
        int w = 0;
        int h = 0;
        EXPECT_EQ(m_framework.ReadBackBuffer(m_pixels, w, h), S_OK);
        const size_t i = (static_cast<size_t>(kSize / 2) * kSize + kSize / 2) * 4;
        return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2]};
    }

    // Draws frames until the centre satisfies `wanted` or the deadline passes.
    bool FramesUntil(const std::function<bool(Rgb)>& wanted) {
        return WaitUntil([&] { return wanted(Frame()); });
    }

    static bool Red(Rgb c) { return c.r > 240 && c.g < 10 && c.b < 10; }
    static bool Blue(Rgb c) { return c.b > 240 && c.r < 10 && c.g < 10; }
    static bool Green(Rgb c) { return c.g > 240 && c.r < 10 && c.b < 10; }
    // Lit white: the mesh drawn without a texture.
    static bool Untextured(Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; }

    platform::MessageBoxCapture m_boxes;
    OffscreenTarget m_target{kSize, kSize};
    RenderFramework m_framework;
    RenderDevice* m_device = nullptr;
    TextureManager m_textures;
    std::optional<CSceneManager> m_scene{std::in_place, m_textures};
    // As the viewer has one, with its removal box.
    std::optional<LiveReload> m_live{std::in_place, *m_scene};
    std::vector<uint8_t> m_pixels;
};

}  // namespace

// A reload never makes the picture worse: a bad save keeps the last good texture on screen
// (the file was once dropped and the mesh drawn untextured), says why, and shows no box.
TEST_F(SceneFaults, ATextureReplacedByGarbageKeepsTheLastGoodUntilItIsMended) {
    const std::string red = Bmp({255, 0, 0});
    struct Row {
        const char* what;
        std::string bytes;
        const char* why;
    };
    const Row rows[] = {
        {"noise", std::string(300, '\x5A'), "BMP"},
        {"an empty file", "", "BMP"},
        {"the bitmap cut short", red.substr(0, red.size() - 5), "truncated"},
        {"a mesh saved under the texture's name", kSquare, "BMP"},
        {"a bitmap declaring 60000 x 60000",
         red.substr(0, 18) + std::string("\x60\xEA\0\0\x60\xEA\0\0", 8) + red.substr(26), "8192"},
    };
    const TempDir dir;
    const std::string texture = ShowSquare(dir.Path().string(), {255, 0, 0});
    ASSERT_TRUE(FramesUntil(Red));
    bool (*shown)(Rgb) = Red;
    Rgb mended = {0, 0, 255};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const unsigned before = m_scene->LastNotice().serial;
        WriteFile(texture, row.bytes);
        ASSERT_TRUE(FramesUntil([&](Rgb) { return m_scene->LastNotice().serial != before; }));
        const std::string& notice = m_scene->LastNotice().text;
        EXPECT_EQ(notice.rfind("Cskin.bmp: ", 0), 0u) << notice;
        EXPECT_NE(notice.find(row.why), std::string::npos) << notice;
        EXPECT_NE(notice.find("showing the last good texture"), std::string::npos) << notice;
        EXPECT_TRUE(shown(Frame()));
        WriteFile(texture, Bmp(mended));
        shown = mended.b != 0 ? Blue : Green;
        EXPECT_TRUE(FramesUntil(shown));
        mended = mended.b != 0 ? Rgb{0, 255, 0} : Rgb{0, 0, 255};
    }
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// With a wake-up set (as the viewer sets one), each save of the shown texture is also read at
// once on the watch thread's word; either way the last save is what stays.
TEST_F(SceneFaults, AThousandRapidSavesEndShowingTheLastOne) {
    std::atomic<int> wakes{0};
    for (const bool earlyReads : {false, true}) {
        SCOPED_TRACE(earlyReads ? "with early reads" : "without");
        if (earlyReads) {
            m_live->SetWakeUp([&wakes] { ++wakes; });
        }
        const TempDir dir;
        const std::string texture = ShowSquare(dir.Path().string(), {255, 0, 0});
        ASSERT_TRUE(FramesUntil(Red));
        const std::string red = Bmp({255, 0, 0});
        const std::string blue = Bmp({0, 0, 255});
        for (int save = 0; save < 999; ++save) {
            WriteFile(texture, save % 2 == 0 ? blue : red);
            // The view keeps drawing between saves now and then, as the idle loop would.
            if (save % 50 == 0) {
                Frame();
            }
        }
        WriteFile(texture, Bmp({0, 255, 0}));
        EXPECT_TRUE(FramesUntil(Green));
        // Once settled it stays: no backlog of older saves is replayed afterwards.
        for (int frame = 0; frame < 20; ++frame) {
            EXPECT_TRUE(Green(Frame()));
        }
        m_live->SetWakeUp(nullptr);
    }
    EXPECT_GT(wakes.load(), 0);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// Only what is shown is the user's concern: a texture picked earlier and no longer shown may
// go without a box, the shown one may not.
TEST_F(SceneFaults, OnlyTheShownTextureAndMeshReportTheirRemoval) {
    const TempDir dir;
    const std::string earlier = ShowSquare(dir.Path().string(), {255, 0, 0});
    ASSERT_TRUE(FramesUntil(Red));
    const std::string shown = dir.File("Cblue.bmp");
    WriteFile(shown, Bmp({0, 0, 255}));
    m_scene->SelectTexture(shown);
    ASSERT_TRUE(FramesUntil([&](Rgb) { return m_live->Watcher().SettlingFiles() == 0; }));

    std::filesystem::remove(earlier);
    ASSERT_TRUE(WaitUntil([&] {
        for (const CWatchedFile& f : m_live->Watcher().Files()) {
            if (f.m_strPath == earlier) {
                return !f.m_bPresent;
            }
        }
        return false;
    }));
    EXPECT_EQ(m_boxes.Count(), 0u);
    std::filesystem::remove(shown);
    ASSERT_TRUE(m_boxes.WaitForCount(1, kWaitDeadlineMs));
    const platform::MessageBoxRequest box = m_boxes.Boxes()[0];
    EXPECT_EQ(box.text, "File " + shown + " is removed.");
    EXPECT_EQ(box.caption, "KeloViewer");
    EXPECT_EQ(box.style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_TRUE(box.ownedByMainWindow);
}

TEST_F(SceneFaults, ADeletedDirectoryGivesOneBoxPerFileAndThePictureStays) {
    std::optional<TempDir> dir{std::in_place};
    const std::string base = dir->Path().string();
    const std::string texture = ShowSquare(base, {255, 0, 0});
    ASSERT_TRUE(FramesUntil(Red));
    dir.reset();
    ASSERT_TRUE(m_boxes.WaitForCount(2, kWaitDeadlineMs));
    std::vector<std::string> texts;
    for (const platform::MessageBoxRequest& box : m_boxes.Boxes()) {
        texts.push_back(box.text);
    }
    // The files go one after the other, so they may be seen in either order.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts,
              (std::vector<std::string>{"File " + base + "/Cskin.bmp is removed.",
                                        "File " + base + "/m-kelo-HEAD-01.skn is removed."}));
    EXPECT_TRUE(Red(Frame())) << "the scene keeps what it loaded";
    EXPECT_EQ(m_boxes.Count(), 2u);
}

namespace {

// Writes `bytes` over `path` in place in two halves, the file held open between them; `between`
// runs after the first half.
void SaveInTwoParts(const std::string& path, const std::string& bytes,
                    const std::function<void()>& between) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const size_t half = bytes.size() / 2;
    ASSERT_EQ(write(fd, bytes.data(), half), static_cast<ssize_t>(half));
    between();
    ASSERT_EQ(write(fd, bytes.data() + half, bytes.size() - half),
              static_cast<ssize_t>(bytes.size() - half));
    close(fd);
}

}  // namespace

// A save still under way, or one that the next save overtakes, is no failure: its read says
// nothing, and the save after it shows. A bad file that stays bad speaks, once it has stayed so
// for the change settle time.
TEST_F(SceneFaults, AReadOfASaveUnderWayOrOvertakenSaysNothing) {
    // Woken once when a save is told, once when its read is over.
    std::atomic<int> wakes{0};
    m_live->SetWakeUp([&wakes] { ++wakes; });
    // Long enough that the test's own steps fit between a failed read and its notice.
    constexpr int64_t kSettleMs = 1000;
    m_live->Watcher().SetSettleTimes({kSettleMs, 0, 500});
    const TempDir dir;
    const std::string texture = ShowSquare(dir.Path().string(), {255, 0, 0});
    const std::string mesh = dir.File("m-kelo-HEAD-01.skn");
    ASSERT_TRUE(FramesUntil(Red));
    // Every notice from here on must be a reload.
    const auto framesUntil = [&](const std::function<bool()>& done) {
        return WaitUntil([&] {
            Frame();
            const std::string& text = m_scene->LastNotice().text;
            EXPECT_TRUE(text.empty() || text.find(" reloaded ") != std::string::npos) << text;
            return done();
        });
    };
    // The read the first half (or the bad save) started has run and a frame has taken what
    // it found.
    int woken = 0;
    const auto readDone = [&] {
        ASSERT_TRUE(framesUntil(
            [&] { return wakes.load() >= woken + 2 && m_live->PendingReloads() == 0; }));
    };
    const std::string blue = Bmp({0, 0, 255});
    SknMesh twice = SknMesh::Square();
    twice.faces.insert(twice.faces.end(), {{0, 1, 2}, {0, 2, 3}});
    const std::string meshTwice = SknText(twice);
    struct Case {
        const char* what;
        std::string path;
        std::string good;
        bool twoParts;
    };
    const Case cases[] = {
        {"texture in two parts", texture, blue, true},
        {"mesh in two parts", mesh, meshTwice, true},
        {"bad texture, then good", texture, Bmp({0, 255, 0}), false},
        {"bad mesh, then good", mesh, kSquare, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned before = m_scene->LastNotice().serial;
        woken = wakes.load();
        if (c.twoParts) {
            SaveInTwoParts(c.path, c.good, readDone);
        } else {
            WriteFile(c.path, c.good.substr(0, c.good.size() / 2));
            readDone();
            WriteFile(c.path, c.good);
        }
        ASSERT_TRUE(framesUntil([&] { return m_scene->LastNotice().serial != before; }));
        EXPECT_NE(m_scene->LastNotice().text.find(" reloaded "), std::string::npos)
            << m_scene->LastNotice().text;
    }
    // A bad save that stays: said, and not before the settle time.
    const auto saved = std::chrono::steady_clock::now();
    const unsigned before = m_scene->LastNotice().serial;
    WriteFile(texture, blue.substr(0, blue.size() / 2));
    ASSERT_TRUE(WaitUntil([&] {
        Frame();
        return m_scene->LastNotice().serial != before;
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - saved, std::chrono::milliseconds(kSettleMs));
    EXPECT_EQ(m_scene->LastNotice().text.rfind("Cskin.bmp: truncated", 0), 0u)
        << m_scene->LastNotice().text;
    EXPECT_TRUE(Green(Frame())) << "the last good texture stays";
    m_live->SetWakeUp(nullptr);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

// A held texture saved while another is shown is not read then; it is read when it is shown
// again, also when its read had already begun as the user stepped away.
TEST_F(SceneFaults, ATextureSavedWhileNotShownIsReadWhenShownAgain) {
    m_live->SetWakeUp([] {});
    for (const bool savedBeforeStepping : {false, true}) {
        SCOPED_TRACE(savedBeforeStepping ? "saved just before stepping away" : "saved while away");
        const TempDir dir;
        const std::string first = ShowSquare(dir.Path().string(), {255, 0, 0});
        const std::string second = dir.File("Cgreen.bmp");
        WriteFile(second, Bmp({0, 255, 0}));
        const std::vector<std::string> textures = {first, second};
        m_scene->RegisterTextures(&textures);
        m_scene->SelectTexture(first);
        ASSERT_TRUE(FramesUntil(Red));
        const auto save = [&] {
            WriteFile(first, Bmp({0, 0, 255}));
            // Seen by the watcher, and no frame has taken it yet.
            ASSERT_TRUE(WaitUntil([&] { return m_live->FileChangedEvent()->Wait(0); }));
        };
        if (savedBeforeStepping) {
            save();
        }
        m_scene->SelectTexture(second);
        if (!savedBeforeStepping) {
            ASSERT_TRUE(FramesUntil(Green));
            save();
        }
        ASSERT_TRUE(FramesUntil([&](Rgb c) {
            return Green(c) && m_live->PendingReloads() == 0 &&
                   !m_live->FileChangedEvent()->Wait(0);
        }));
        const Image* held = m_textures.HeldTextureImage(first);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->rgba[0], 255) << "read while it was not shown";
        m_scene->SelectTexture(first);
        EXPECT_TRUE(FramesUntil(Blue));
    }
    m_live->SetWakeUp(nullptr);
}
