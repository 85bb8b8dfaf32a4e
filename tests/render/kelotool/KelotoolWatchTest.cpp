// A kelotool command reads its files and is done with them: none opens an inotify descriptor
// or starts the file watcher's thread. The commands run here, in this process, and every
// inotify instance made and every thread name set meanwhile is seen on its way to the C
// library; the viewer's own scene, with its live reload, is seen doing both, so the looking
// is known to work.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/inotify.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Commands.h"
#include "ProcessThreads.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "reload/LiveReload.h"
#include "scene/CSceneManager.h"

namespace {

std::atomic<int> g_inotifyMade{0};
std::mutex g_namesLock;
std::vector<std::string> g_threadNames;

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::vector<std::string> NamesSet() {
    std::lock_guard lock(g_namesLock);
    return g_threadNames;
}

bool Named(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// The C library's own, counted on the way.
extern "C" int inotify_init1(int flags) noexcept {
    static const auto real = Next<int (*)(int)>("inotify_init1");
    const int fd = real(flags);
    if (fd >= 0) {
        ++g_inotifyMade;
    }
    return fd;
}

extern "C" int inotify_init() noexcept {
    static const auto real = Next<int (*)()>("inotify_init");
    const int fd = real();
    if (fd >= 0) {
        ++g_inotifyMade;
    }
    return fd;
}

extern "C" int pthread_setname_np(pthread_t thread, const char* name) noexcept {
    static const auto real = Next<int (*)(pthread_t, const char*)>("pthread_setname_np");
    {
        std::lock_guard lock(g_namesLock);
        g_threadNames.emplace_back(name);
    }
    return real(thread, name);
}

TEST(KelotoolWatch, NoCommandWatchesItsFilesAsTheViewerDoes) {
    const std::string mesh = std::string(KELO_SAMPLES) + "/m-kelo-HEAD-01.skn";
    const std::string texture = std::string(KELO_SAMPLES) + "/Cskin.bmp";
    const TempDir out;
    const int inotifyBefore = InotifyDescriptors();
    struct Run {
        const char* what;
        int (*command)(const CommandArgs&, const ToolOptions&);
        CommandArgs args;
    };
    const Run runs[] = {
        {"info", RunInfo, {mesh}},
        {"render", RunRender, {"--out", out.File("render.png"), "--texture", texture, mesh}},
        {"render without a texture", RunRender, {"--out", out.File("plain.png"), mesh}},
        {"uvmap", RunUvMap, {mesh, "--texture", texture, "--out", out.File("uv.png")}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        ASSERT_EQ(run.command(run.args, ToolOptions{}), 0);
        EXPECT_EQ(g_inotifyMade.load(), 0);
        EXPECT_FALSE(Named(NamesSet(), kelo::CFileWatcher::kThreadName));
        EXPECT_EQ(InotifyDescriptors(), inotifyBefore);
    }

    // The viewer's way, for contrast: a scene with its live reload watches what it loads.
    kelo::platform::MessageBoxCapture boxes;
    kelo::TextureManager textures;
    kelo::CSceneManager scene(textures);
    kelo::LiveReload live(scene);
    ASSERT_TRUE(scene.LoadSkn(mesh));
    EXPECT_TRUE(WaitUntil([] { return g_inotifyMade.load() > 0; }));
    EXPECT_TRUE(WaitUntil([] { return Named(NamesSet(), kelo::CFileWatcher::kThreadName); }));
    EXPECT_TRUE(WaitUntil([&] { return InotifyDescriptors() > inotifyBefore; }));
}
