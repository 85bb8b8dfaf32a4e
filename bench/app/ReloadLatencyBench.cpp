// Save-to-picture latency in the real viewer: from the writer's close() to the first presented
// frame that shows the new file, over a run of saves, next to the time it takes to decode or
// parse that file alone in the same run.
// - TextureSaveToPicture: a 1024 x 1024 24-bit BMP saved in place 100 times (two contents in
//   turn), against TextureManager::DecodeTextureFile of it.
// - MeshSaveToPicture: a mesh of 100,352 faces saved in place 100 times, against
//   CMeshList::ReadSkn of it.
// - LargeTextureSaveToPicture: a 4096 x 4096 BMP saved 10 times; besides the latency, the
//   longest time between two presented frames while a save was on its way (longest_frame_ms)
//   shows whether the decode stalled the frames.
// The viewer runs as a child process (one per benchmark) on the display in $DISPLAY and
// reports p50 and p99 of the latency and its mean frame time; the target is a p99 within the
// decode time plus two frame times. frame_gap_p99_ms, the p99 of the times between two
// presented frames over the run, says how much of the latency's tail the machine's own
// unevenness accounts for; quiet_frame_p99_ms is that p99 over the frames well away from any
// save. The frame that shows a save is one whole frame after its decode at the least, so where
// quiet_frame_p99_ms is more than two mean frames the target cannot be met on that machine.
// KELO_BENCH_LIST=1 prints every latency measured.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildRun.h"
#include "GridSkn.h"
#include "Percentile.h"
#include "ImageFiles.h"
#include "SknFiles.h"
#include "ViewerChild.h"
#include "app/CAppForm.h"
#include "app/CRenderControl.h"
#include "app/CViewerApp.h"
#include "framework/TextureManager.h"
#include "mesh/CMeshList.h"
#include "scene/CSceneManager.h"

using namespace kelo;

wxIMPLEMENT_APP_NO_MAIN(CViewerApp);

namespace {

using Clock = std::chrono::steady_clock;

std::string g_self;

constexpr int kTextureSaves = 100;
constexpr int kLargeTextureSaves = 10;
constexpr int kMeshSaves = 100;
// Each save waits this long after the one before was shown, a random time within the range:
// a painter's saves come seconds apart, so one save does not meet what the last one left
// running (the status bar drawing its text, the worker freeing the replaced image), and they
// fall at every point of the frame under way (a range longer than a frame at 60 a second),
// not just after a frame was presented, where the idle handler that starts them runs.
constexpr int kShortestPauseMs = 20;
constexpr int kLongestPauseMs = 40;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string Bytes(const std::vector<uint8_t>& v) {
    return {v.begin(), v.end()};
}

// Writes `bytes` in place: open, write, close, as a paint program saving over its file does.
// Returns the time just after close().
Clock::time_point SaveInPlace(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        close(fd);
    }
    return Clock::now();
}


struct Files {
    std::filesystem::path dir;
    std::string texture;
    std::string mesh;
    std::string contents[2];  // of the file saved, in turn
};

Files MakeFiles(bool meshCase, int side) {
    Files f;
    f.dir = std::filesystem::temp_directory_path() /
            ("kelo-reload-bench-" + std::to_string(getpid()) + (meshCase ? "-mesh" : "-texture"));
    std::filesystem::create_directories(f.dir);
    f.texture = (f.dir / "Cskin.bmp").string();
    f.mesh = (f.dir / "m-bench-HEAD-01.skn").string();
    const std::string red = Bytes(EncodeBmp(TestImage::Pattern(side, side, {0xFF0000})));
    const std::string blue = Bytes(EncodeBmp(TestImage::Pattern(side, side, {0x0000FF})));
    // 224 x 224 quads: 100,352 faces; the two contents differ in depth only.
    const std::string near = GridSkn(224, 0.0f);
    const std::string far = GridSkn(224, 0.01f);
    std::ofstream(f.texture, std::ios::binary) << red;
    std::ofstream(f.mesh, std::ios::binary) << (meshCase ? near : SknText(SknMesh::Square()));
    if (meshCase) {
        f.contents[0] = far;
        f.contents[1] = near;
    } else {
        f.contents[0] = blue;
        f.contents[1] = red;
    }
    return f;
}

// The child: the viewer on `dir`, saving the mesh or the texture `saves` times; reports
// "latency P50 P99 FRAME LONGEST GAP99 QUIET99" in milliseconds.
int RunViewer(int argc, char** argv, bool meshCase, int saves) {
    if (!StartViewerChild(argc, argv)) {
        Report("error start");
        return 1;
    }
    const Files f = [&] {
        Files files;
        files.dir = argv[argc - 1];
        files.texture = (files.dir / "Cskin.bmp").string();
        files.mesh = (files.dir / "m-bench-HEAD-01.skn").string();
        const std::string folder = files.dir.string() + "-saves";
        std::ifstream a(folder + "/content0", std::ios::binary);
        std::ifstream b(folder + "/content1", std::ios::binary);
        files.contents[0] = std::string(std::istreambuf_iterator<char>(a), {});
        files.contents[1] = std::string(std::istreambuf_iterator<char>(b), {});
        return files;
    }();
    CSceneManager& scene = wxGetApp().Scene();
    if (scene.CurrentTexture() != f.texture || scene.MeshPath() != f.mesh) {
        Report("error the scan did not show the bench files");
        std::_Exit(1);
    }
    const std::string& target = meshCase ? f.mesh : f.texture;
    CRenderControl* control = wxGetApp().Form()->RenderControl();
    wxGUIEventLoop loop;
    std::vector<double> latencies;
    int save = 0;
    bool waiting = false;
    unsigned serial = 0;
    std::thread writer;
    std::atomic<Clock::rep> closedAt{0};
    Clock::time_point deadline;
    const Clock::time_point firstFrameTime = Clock::now();
    const long firstFrames = control->FramesShown();
    bool failed = false;
    long lastShown = firstFrames;
    Clock::time_point lastFrameAt = firstFrameTime;
    double longestMs = 0;
    // Every time between two presented frames after the first save: how even the frames are
    // on this machine, beside which the latency's tail is to be read.
    std::vector<double> gaps;
    // The same times while the writer pauses, from a while after the last save was shown:
    // frames with no reload near them.
    constexpr auto kSettled = std::chrono::milliseconds(10);
    std::vector<double> quietGaps;
    Clock::time_point shownAt = firstFrameTime;
    // The same pauses in every run.
    std::mt19937 random(1);
    std::uniform_int_distribution<int> pauses(kShortestPauseMs, kLongestPauseMs);
    wxTheApp->Bind(wxEVT_IDLE, [&](wxIdleEvent& event) {
        event.Skip();
        event.RequestMore();
        // Frame times are taken where the frames were handed to the window system, not when
        // this handler, which runs before or after the viewer's own in an idle event, sees them.
        const long shownNow = control->FramesShown();
        if (shownNow != lastShown) {
            const Clock::time_point now = control->LastFrameTime();
            if (waiting && save > 0) {
                longestMs = std::max(longestMs, Ms(now - lastFrameAt));
            }
            if (save > 0) {
                gaps.push_back(Ms(now - lastFrameAt));
                if (waiting && closedAt.load() == 0 && lastFrameAt >= shownAt + kSettled) {
                    quietGaps.push_back(Ms(now - lastFrameAt));
                }
            }
            lastShown = shownNow;
            lastFrameAt = now;
        }
        if (!waiting) {
            if (save == saves) {
                loop.Exit();
                return;
            }
            serial = scene.LastNotice().serial;
            // Written by a thread of its own, as by another program: the frames go on.
            closedAt = 0;
            const int pauseMs = pauses(random);
            writer = std::thread([&, content = &f.contents[save % 2], pauseMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                closedAt = SaveInPlace(target, *content).time_since_epoch().count();
            });
            deadline = Clock::now() + std::chrono::milliseconds(pauseMs) + std::chrono::seconds(10);
            waiting = true;
            return;
        }
        if (closedAt.load() == 0) {
            return;
        }
        const Clock::time_point closed{Clock::duration(closedAt.load())};
        // The notice moves when the new file is swapped in, which may happen between two
        // frames: the latency runs to the first frame drawn after it, which this handler
        // (called between frames) finds presented already, the latest one shown.
        if (scene.Shown().DrawnNoticeSerial() != serial) {
            if (scene.LastNotice().text.find("reloaded") == std::string::npos) {
                Report("error " + scene.LastNotice().text);
                failed = true;
                loop.Exit();
                return;
            }
            // The first save warms up what a run does once (the decode thread, the first
            // surface of that size); it is not counted.
            if (save > 0) {
                latencies.push_back(Ms(control->LastFrameTime() - closed));
            }
            shownAt = control->LastFrameTime();
            writer.join();
            ++save;
            waiting = false;
        } else if (Clock::now() > deadline) {
            Report("error no reload within 10 s");
            failed = true;
            loop.Exit();
        }
    });
    loop.Run();
    if (writer.joinable()) {
        writer.join();
    }
    if (std::getenv("KELO_BENCH_LIST") != nullptr) {
        for (double l : latencies) {
            std::fprintf(stderr, "%.1f ", l);
        }
        std::fprintf(stderr, "\n");
    }
    if (!failed) {
        const double frameMs = Ms(Clock::now() - firstFrameTime) /
                               static_cast<double>(std::max(1L, control->FramesShown() - firstFrames));
        Report("latency " + std::to_string(Percentile(latencies, 0.5)) + " " +
               std::to_string(Percentile(latencies, 0.99)) + " " + std::to_string(frameMs) + " " +
               std::to_string(longestMs) + " " + std::to_string(Percentile(gaps, 0.99)) + " " +
               std::to_string(Percentile(quietGaps, 0.99)));
    }
    std::_Exit(failed ? 1 : 0);
}

// Starts this program as a child with `args` and returns its one line.
std::string RunChild(const std::vector<std::string>& args) {
    return ::RunChild(g_self, args).line;
}

void SaveToPicture(benchmark::State& state, bool meshCase, int side, int count) {
    const Files f = MakeFiles(meshCase, side);
    // The contents saved live beside the scanned folder, not in it.
    const std::filesystem::path saves = f.dir.string() + "-saves";
    std::filesystem::create_directories(saves);
    std::ofstream(saves / "content0", std::ios::binary) << f.contents[0];
    std::ofstream(saves / "content1", std::ios::binary) << f.contents[1];
    // The decode or parse alone, of the same file, in this run.
    std::vector<double> alone;
    for (int i = 0; i < 10; ++i) {
        const Clock::time_point start = Clock::now();
        if (meshCase) {
            CMeshList meshes;
            if (!meshes.ReadSkn(f.mesh)) {
                state.SkipWithError("the bench mesh does not parse");
                return;
            }
        } else {
            Image image;
            if (!TextureManager::DecodeTextureFile(f.texture, image)) {
                state.SkipWithError("the bench texture does not decode");
                return;
            }
        }
        alone.push_back(Ms(Clock::now() - start));
    }
    const double aloneMs = Percentile(alone, 0.5);
    double p50 = 0;
    double p99 = 0;
    double frameMs = 0;
    double longestMs = 0;
    double gap99Ms = 0;
    double quiet99Ms = 0;
    for (auto _ : state) {
        // Frames come one after another, at the cap, as they did before the viewer drew only
        // what changed: the gaps between frames are part of what is measured.
        const std::string line =
            RunChild({meshCase ? "--child-mesh" : "--child-texture", std::to_string(count),
                      "--continuous", "--dir", f.dir.string()});
        if (std::sscanf(line.c_str(), "latency %lf %lf %lf %lf %lf %lf", &p50, &p99, &frameMs,
                        &longestMs, &gap99Ms, &quiet99Ms) != 6) {
            state.SkipWithError(("the viewer said: " + line).c_str());
            break;
        }
        state.SetIterationTime(p99 / 1000.0);
    }
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["alone_ms"] = aloneMs;
    state.counters["frame_ms"] = frameMs;
    state.counters["longest_frame_ms"] = longestMs;
    state.counters["frame_gap_p99_ms"] = gap99Ms;
    state.counters["quiet_frame_p99_ms"] = quiet99Ms;
    state.counters["target_ms"] = aloneMs + 2 * frameMs;
    state.counters["p99_over_target"] = p99 / (aloneMs + 2 * frameMs);
    std::filesystem::remove_all(f.dir);
    std::filesystem::remove_all(saves);
}

void TextureSaveToPicture(benchmark::State& state) {
    SaveToPicture(state, false, 1024, kTextureSaves);
}
void MeshSaveToPicture(benchmark::State& state) {
    SaveToPicture(state, true, 64, kMeshSaves);
}
void LargeTextureSaveToPicture(benchmark::State& state) {
    SaveToPicture(state, false, 4096, kLargeTextureSaves);
}

BENCHMARK(TextureSaveToPicture)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MeshSaveToPicture)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LargeTextureSaveToPicture)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc >= 3 && (std::string(argv[1]) == "--child-texture" ||
                      std::string(argv[1]) == "--child-mesh")) {
        const bool meshCase = std::string(argv[1]) == "--child-mesh";
        const int saves = std::atoi(argv[2]);
        std::vector<char*> args{argv[0]};
        args.insert(args.end(), argv + 3, argv + argc);
        int count = static_cast<int>(args.size());
        args.push_back(nullptr);
        return RunViewer(count, args.data(), meshCase, 1 + saves);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
