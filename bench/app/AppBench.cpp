// The viewer next to a bare wx program that opens a window with a GL canvas and draws the same
// vertex array, both run as child processes of this one, side by side in every iteration:
// - StartupToFirstFrame: from starting the process to its first presented frame, the viewer
//   scanning the bundled samples, the bare program drawing the sample mesh once. Each child
//   reports the steady clock at its first present (after glFinish for the bare program) and
//   the processor time it had used by then. Target: the viewer within 1.1x the bare program.
//   Each child also tells when its main began, its toolkit was up and its OnInit was done, and
//   the benchmark reports the medians of the pieces between them for both ("load": the fork
//   to main, the program's libraries; "toolkit": wxEntryStart; "init": OnInit, the windows and
//   the renderer; "frame": from there to the first present), so that it shows where the
//   viewer's time beyond the bare program's goes.
// - FileArgumentCpu: the processor time (every thread) to the first frame of `keloviewer FILE`
//   against `keloviewer --dir` of the directory that holds FILE, a mesh of a million faces
//   and a texture, the same mesh shown either way ("cpu_ratio"). Target: within 1.05x.
// - SoftwareFrameRate: frames per second at the render control's size with a mesh of about
//   100,000 triangles, the viewer on its software device, the bare program drawing into its
//   canvas.
// - LargeTexturesStartup: the viewer alone, from starting the process to its first frame, on a
//   directory of ten 4096 x 4096 textures next to one with a single such texture, with the peak
//   memory of each run (target: within 1.3x, as only the shown texture is decoded at start).
// - DragFrameRate: the viewer alone, its main window at 380 x 400 (its starting size) and at
//   760 x 800, frames per second while the pointer drags a mesh of a million faces round
//   (no target: a figure to follow).
// The viewer runs uncapped in all of them (KELO_UNCAPPED=1), as fast as it can draw.
// Each benchmark reports both figures and their ratio (viewer over bare); the two start-up
// figures are medians over the pairs, and their ratio the median of the pairs' ratios, so that
// one run slowed by the machine's other work does not make the figure.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ChildRun.h"
#include "GridSkn.h"
#include "Percentile.h"
#include "ViewerChild.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "framework/RenderDevice.h"
#include "mesh/CMeshList.h"
#include "mesh/CSkinMesh.h"

// Last: its macros would rename words in the headers above.
#include <X11/Xlib.h>

using namespace kelo;

wxIMPLEMENT_APP_NO_MAIN(CViewerApp);

namespace {

using Clock = std::chrono::steady_clock;

std::string g_self;
// When this process's main began.
Clock::time_point g_mainStarted;

// The render control's client size on this display (the form's template size).
constexpr int kViewWidth = 328;
constexpr int kViewHeight = 276;

// ---- children ------------------------------------------------------------------------------

// Processor time of every thread of this process so far, in milliseconds.
double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A child's first frame: "ready", the steady clock's count when it was presented (the clock
// the parent's fork time was read from) and the processor time the child had used by then.
// After the two figures, when main began, the toolkit was up and OnInit was done.
void ReportReady(Clock::time_point presented, Clock::time_point toolkit, Clock::time_point init) {
    const auto count = [](Clock::time_point t) {
        return std::to_string(t.time_since_epoch().count());
    };
    Report("ready " + count(presented) + " " + std::to_string(ProcessCpuMs()) + " " +
           count(g_mainStarted) + " " + count(toolkit) + " " + count(init));
}

// From the child's fork to its first frame; -1 when it reported none.
double FirstFrameMs(const ChildResult& result) {
    long long count = 0;
    if (std::sscanf(result.line.c_str(), "ready %lld", &count) != 1) {
        return -1;
    }
    return std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(count)) -
                                                     result.started)
        .count();
}

// The child's processor time to its first frame; -1 when it reported none.
double FirstFrameCpuMs(const ChildResult& result) {
    long long count = 0;
    double cpu = -1;
    if (std::sscanf(result.line.c_str(), "ready %lld %lf", &count, &cpu) != 2) {
        return -1;
    }
    return cpu;
}

double Median(const std::vector<double>& values) {
    return Percentile(values, 0.5);
}

// The pieces of a child's start to its first frame, in milliseconds: the fork to main, main to
// the toolkit up, that to OnInit done, and that to the first present; empty when it did not
// tell them.
std::vector<double> StartPieces(const ChildResult& result) {
    long long presented = 0;
    double cpu = 0;
    long long main = 0;
    long long toolkit = 0;
    long long init = 0;
    if (std::sscanf(result.line.c_str(), "ready %lld %lf %lld %lld %lld", &presented, &cpu, &main,
                    &toolkit, &init) != 5) {
        return {};
    }
    const auto at = [](long long count) { return Clock::time_point(Clock::duration(count)); };
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    return {ms(at(main) - result.started), ms(at(toolkit) - at(main)), ms(at(init) - at(toolkit)),
            ms(at(presented) - at(init))};
}

constexpr const char* kPieceNames[] = {"load", "toolkit", "init", "frame"};

// Runs the viewer; `frames` 0 reports the first presented frame, otherwise the milliseconds
// per frame over `frames` frames after the first.
int RunViewer(int argc, char** argv, int frames) {
    if (!StartViewerChild(argc, argv)) {
        return 1;
    }
    wxGUIEventLoop loop;
    const long target = frames == 0 ? 1 : frames + 1;
    Clock::time_point start;
    bool started = false;
    // The main window's idle event comes after the application's, which draws the frame: a
    // frame is seen in the idle turn that presented it.
    wxGetApp().GetTopWindow()->Bind(wxEVT_IDLE, [&](wxIdleEvent& event) {
        const long shown = wxGetApp().Form()->RenderControl()->FramesShown();
        if (shown >= 1 && !started) {
            started = true;
            start = Clock::now();
            if (frames == 0) {
                ReportReady(wxGetApp().Form()->RenderControl()->FirstFrameTime(), g_toolkitStarted,
                            g_initDone);
                std::_Exit(0);
            }
        }
        if (shown >= target) {
            loop.Exit();
        }
        event.Skip();
    });
    loop.Run();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Report("ms_per_frame " + std::to_string(ms / frames));
    std::_Exit(0);
}

// The viewer with its main window at `width` x `height`: once it has drawn at that size and
// its Tool Box is up, the left button goes down in the middle of the view and the pointer goes
// round a circle there for kDragSeconds; reports the frames a second drawn after the first
// second. The pointer moves from a thread of its own on its own display connection, as a
// mouse's reports reach the server whatever the viewer is doing: moved from the viewer's
// thread, each step would wait for its event to come back and hold the frames up meanwhile.
int RunDrag(int argc, char** argv, int width, int height) {
    constexpr double kDragSeconds = 4.0;
    constexpr double kSettleSeconds = 1.0;
    if (!StartViewerChild(argc, argv)) {
        return 1;
    }
    wxGetApp().MainFrame()->SetSize(width, height);
    wxUIActionSimulator pointer;
    wxGUIEventLoop loop;
    wxTimer timer;
    std::thread mover;
    std::atomic<bool> stop{false};
    long framesAtStart = 0;
    Clock::time_point start;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CAppForm* form = wxGetApp().Form();
        if (!mover.joinable()) {
            const bool ready = form != nullptr && form->Device() != nullptr &&
                               form->FramesDrawn() > 0 && !form->ToolBoxDue() &&
                               form->RenderControl()->GetClientSize() ==
                                   wxSize(form->Device()->Width(), form->Device()->Height());
            if (!ready) {
                return;
            }
            const wxSize size = form->RenderControl()->GetClientSize();
            const wxPoint middle =
                form->RenderControl()->ClientToScreen(wxPoint(size.x / 2, size.y / 2));
            pointer.MouseMove(middle);
            pointer.MouseDown();
            // The grid turns by less than a third of a right angle and faces the view all along,
            // at either size: turned further it would show its culled back, and draw nothing.
            constexpr int radius = 20;
            mover = std::thread([&stop, middle] {
                // A mouse reports a few hundred times a second.
                constexpr auto kPointerStep = std::chrono::milliseconds(4);
                Display* display = XOpenDisplay(nullptr);
                if (display == nullptr) {
                    return;
                }
                for (int step = 1; !stop.load(); ++step) {
                    const double angle = step * 0.04;
                    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0,
                                 middle.x + static_cast<int>(radius * std::cos(angle)) - radius,
                                 middle.y + static_cast<int>(radius * std::sin(angle)));
                    XFlush(display);
                    std::this_thread::sleep_for(kPointerStep);
                }
                XCloseDisplay(display);
            });
            start = Clock::now();
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (framesAtStart == 0 && seconds >= kSettleSeconds) {
            framesAtStart = form->FramesDrawn();
            start = Clock::now();
            return;
        }
        if (framesAtStart != 0 && seconds >= kDragSeconds - kSettleSeconds) {
            const long frames = form->FramesDrawn() - framesAtStart;
            Report("fps " + std::to_string(static_cast<double>(frames) / seconds));
            std::_Exit(0);
        }
    });
    timer.Start(10);
    loop.Run();
    stop.store(true);
    if (mover.joinable()) {
        mover.join();
    }
    return 1;
}

class BareApp : public wxApp {
public:
    BareApp(std::string skn, int frames) : m_skn(std::move(skn)), m_frames(frames) {}

    bool OnInit() override {
        m_toolkitStarted = Clock::now();
        if (!m_meshes.ReadSkn(m_skn)) {
            return false;
        }
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxPoint(100, 100), wxSize(380, 400));
        wxGLAttributes attributes;
        attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
        m_canvas = new wxGLCanvas(frame, attributes, wxID_ANY, wxPoint(7, 7),
                                  wxSize(kViewWidth, kViewHeight));
        frame->Show();
        m_context = new wxGLContext(m_canvas);
        Bind(wxEVT_IDLE, &BareApp::OnIdleEvent, this);
        m_initDone = Clock::now();
        return true;
    }

    int OnExit() override {
        delete m_context;
        return wxApp::OnExit();
    }

private:
    void Draw() {
        const CSkinMesh* mesh = m_meshes.First();
        glViewport(0, 0, kViewWidth, kViewHeight);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glShadeModel(GL_SMOOTH);
        glClearColor(0.0f, 0.62f, 0.98f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.5, 0.5, -0.5, 0.5, 1.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -2.0f);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        const auto* base = reinterpret_cast<const float*>(mesh->Vertices());
        glVertexPointer(3, GL_FLOAT, 32, base);
        glNormalPointer(GL_FLOAT, 32, base + 3);
        glTexCoordPointer(2, GL_FLOAT, 32, base + 6);
        glDrawArrays(GL_TRIANGLES, 0, mesh->FaceCount() * 3);
        m_canvas->SwapBuffers();
    }

    void OnIdleEvent(wxIdleEvent& event) {
        if (m_canvas->GetXWindow() == 0 || !m_canvas->SetCurrent(*m_context)) {
            event.RequestMore();
            return;
        }
        if (m_drawn == 0) {
            Draw();
            glFinish();
            m_start = Clock::now();
            ++m_drawn;
            if (m_frames == 0) {
                ReportReady(m_start, m_toolkitStarted, m_initDone);
                std::_Exit(0);
            }
        } else {
            Draw();
            ++m_drawn;
        }
        if (m_drawn > m_frames) {
            glFinish();
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
            Report("ms_per_frame " + std::to_string(ms / m_frames));
            std::_Exit(0);
        }
        event.RequestMore();
    }

    std::string m_skn;
    int m_frames;
    CMeshList m_meshes;
    wxGLCanvas* m_canvas = nullptr;
    wxGLContext* m_context = nullptr;
    int m_drawn = 0;
    Clock::time_point m_start;
    Clock::time_point m_toolkitStarted;
    Clock::time_point m_initDone;
};

int RunBare(int argc, char** argv, const std::string& skn, int frames) {
    wxApp::SetInstance(new BareApp(skn, frames));
    return wxEntry(argc, argv);
}

// ---- parent --------------------------------------------------------------------------------

// Starts this program as a child with `args` (and `env` added) and waits for its one line.
ChildResult RunChild(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return ::RunChild(g_self, args, env);
}

double MsPerFrame(const ChildResult& result) {
    double ms = -1;
    std::sscanf(result.line.c_str(), "ms_per_frame %lf", &ms);
    return ms;
}

// A grid of about 100,000 triangles over the view, with its head-mesh name so the scan lists it.
const std::filesystem::path& BigMeshDirectory() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("kelo-app-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        // 224 x 224 quads, two triangles each: 100,352 triangles.
        std::ofstream(d / "m-bench-HEAD-big.skn") << GridSkn(224);
        return d;
    }();
    return dir;
}

// Runs a pair of children side by side in every iteration (`first`, then `second`) and reports,
// for each, the median of its wall time to its first frame (`name`_ms) and of its processor
// time to it (`name`_cpu_ms), and the medians of the pairs' ratios, second over first
// ("ratio", "cpu_ratio").
void MedianOfPairs(benchmark::State& state, const std::vector<std::string>& firstArgs,
                   const std::vector<std::string>& secondArgs, const std::vector<std::string>& env,
                   const std::string& firstName, const std::string& secondName,
                   bool withPieces = false) {
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    std::vector<double> pieces[2][std::size(kPieceNames)];
    std::vector<double> wallRatios;
    std::vector<double> cpuRatios;
    for (auto _ : state) {
        const ChildResult a = RunChild(firstArgs, env);
        const ChildResult b = RunChild(secondArgs, env);
        const double aMs = FirstFrameMs(a);
        const double bMs = FirstFrameMs(b);
        const double aCpu = FirstFrameCpuMs(a);
        const double bCpu = FirstFrameCpuMs(b);
        if (aMs <= 0 || bMs <= 0 || aCpu <= 0 || bCpu <= 0) {
            state.SkipWithError("a child did not present a frame");
            return;
        }
        wall[0].push_back(aMs);
        wall[1].push_back(bMs);
        cpu[0].push_back(aCpu);
        cpu[1].push_back(bCpu);
        wallRatios.push_back(bMs / aMs);
        cpuRatios.push_back(bCpu / aCpu);
        const ChildResult* children[2] = {&a, &b};
        for (int c = 0; c < 2 && withPieces; ++c) {
            const std::vector<double> piece = StartPieces(*children[c]);
            for (size_t k = 0; k < piece.size(); ++k) {
                pieces[c][k].push_back(piece[k]);
            }
        }
        state.SetIterationTime((aMs + bMs) / 1000.0);
    }
    for (size_t k = 0; k < std::size(kPieceNames) && withPieces; ++k) {
        state.counters[firstName + "_" + kPieceNames[k] + "_ms"] = Median(pieces[0][k]);
        state.counters[secondName + "_" + kPieceNames[k] + "_ms"] = Median(pieces[1][k]);
    }
    state.counters[firstName + "_ms"] = Median(wall[0]);
    state.counters[secondName + "_ms"] = Median(wall[1]);
    state.counters[firstName + "_cpu_ms"] = Median(cpu[0]);
    state.counters[secondName + "_cpu_ms"] = Median(cpu[1]);
    state.counters["ratio"] = Median(wallRatios);
    state.counters["cpu_ratio"] = Median(cpuRatios);
}

void StartupToFirstFrame(benchmark::State& state) {
    const std::string samples = KELO_SAMPLES_DIR;
    MedianOfPairs(state, {"--child-bare", samples + "/m-kelo-HEAD-01.skn", "0"},
                  {"--child-viewer", "0", "--dir", samples}, {"KELO_UNCAPPED=1"}, "bare", "viewer",
                  true);
}

// The million-face directory, once made (removed at the end).
std::filesystem::path g_millionDir;

// A directory the scan lists: a head mesh of a million faces and the samples' texture.
const std::filesystem::path& MillionFacesDirectory() {
    if (g_millionDir.empty()) {
        g_millionDir = std::filesystem::temp_directory_path() /
                       ("kelo-app-bench-1m-" + std::to_string(getpid()));
        std::filesystem::create_directories(g_millionDir);
        // 708 x 708 quads, two faces each: 1,002,528 faces.
        std::ofstream(g_millionDir / "m-bench-HEAD-01.skn") << GridSkn(708);
        std::filesystem::copy_file(std::string(KELO_SAMPLES_DIR) + "/Cskin.bmp",
                                   g_millionDir / "Cskin.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return g_millionDir;
}

void FileArgumentCpu(benchmark::State& state) {
    const std::string dir = MillionFacesDirectory().string();
    MedianOfPairs(state, {"--child-viewer", "0", "--dir", dir},
                  {"--child-viewer", "0", dir + "/m-bench-HEAD-01.skn"}, {"KELO_UNCAPPED=1"}, "dir",
                  "file");
}

// A directory of a small head mesh and `count` head textures of 4096 x 4096 (24-bit BMP).
std::filesystem::path LargeTextureDirectory(int count) {
    const std::filesystem::path d =
        std::filesystem::temp_directory_path() /
        ("kelo-app-bench-textures-" + std::to_string(count) + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    std::filesystem::copy_file(std::string(KELO_SAMPLES_DIR) + "/m-kelo-HEAD-01.skn",
                               d / "m-kelo-HEAD-01.skn",
                               std::filesystem::copy_options::overwrite_existing);
    constexpr int side = 4096;
    const uint32_t rowBytes = side * 3;
    const uint32_t pixelBytes = rowBytes * side;
    unsigned char header[54] = {'B', 'M'};
    const auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            header[at + i] = static_cast<unsigned char>(v >> (8 * i));
        }
    };
    put32(2, 54 + pixelBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, side);
    put32(22, side);
    header[26] = 1;
    header[28] = 24;
    put32(34, pixelBytes);
    std::vector<unsigned char> row(rowBytes);
    for (int i = 0; i < count; ++i) {
        std::ofstream bmp(d / ("Cskin" + std::to_string(i) + ".bmp"), std::ios::binary);
        bmp.write(reinterpret_cast<const char*>(header), sizeof header);
        for (int y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < rowBytes; ++x) {
                row[x] = static_cast<unsigned char>((x / 3 + y + 40 * i) & 0xFF);
            }
            bmp.write(reinterpret_cast<const char*>(row.data()), rowBytes);
        }
    }
    return d;
}

void LargeTexturesStartup(benchmark::State& state) {
    const std::filesystem::path ten = LargeTextureDirectory(10);
    const std::filesystem::path one = LargeTextureDirectory(1);
    double tenMs = 0;
    double oneMs = 0;
    double tenMb = 0;
    double oneMb = 0;
    for (auto _ : state) {
        const ChildResult a =
            RunChild({"--child-viewer", "0", "--dir", one.string()}, {"KELO_UNCAPPED=1"});
        const ChildResult b =
            RunChild({"--child-viewer", "0", "--dir", ten.string()}, {"KELO_UNCAPPED=1"});
        const double aMs = FirstFrameMs(a);
        const double bMs = FirstFrameMs(b);
        if (aMs < 0 || bMs < 0) {
            state.SkipWithError("a child did not present a frame");
            break;
        }
        oneMs += aMs;
        tenMs += bMs;
        oneMb = std::max(oneMb, a.peakMb);
        tenMb = std::max(tenMb, b.peakMb);
        state.SetIterationTime((aMs + bMs) / 1000.0);
    }
    std::filesystem::remove_all(ten);
    std::filesystem::remove_all(one);
    const double n =
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ten_ms"] = tenMs / n;
    state.counters["one_ms"] = oneMs / n;
    state.counters["ratio"] = tenMs / oneMs;
    state.counters["ten_peak_mb"] = tenMb;
    state.counters["one_peak_mb"] = oneMb;
}

void SoftwareFrameRate(benchmark::State& state) {
    const std::string frames = std::to_string(state.range(0));
    const std::string dir = BigMeshDirectory().string();
    double viewer = 0;
    double bare = 0;
    for (auto _ : state) {
        const ChildResult b = RunChild({"--child-bare", dir + "/m-bench-HEAD-big.skn", frames}, {});
        const ChildResult v = RunChild({"--child-viewer", frames, "--dir", dir},
                                       {"KELO_FAIL_WINDOW_DEVICE=1", "KELO_UNCAPPED=1"});
        const double bareMs = MsPerFrame(b);
        const double viewerMs = MsPerFrame(v);
        if (bareMs <= 0 || viewerMs <= 0) {
            state.SkipWithError("a child did not report its frames");
            return;
        }
        bare += bareMs;
        viewer += viewerMs;
        state.SetIterationTime((b.wallMs + v.wallMs) / 1000.0);
    }
    state.counters["viewer_fps"] = 1000.0 * static_cast<double>(state.iterations()) / viewer;
    state.counters["bare_fps"] = 1000.0 * static_cast<double>(state.iterations()) / bare;
    state.counters["ratio"] = viewer / bare;  // frame time, viewer over bare
}

void DragFrameRate(benchmark::State& state) {
    const std::string dir = MillionFacesDirectory().string();
    std::vector<double> fps;
    for (auto _ : state) {
        const auto start = Clock::now();
        const ChildResult result = RunChild({"--child-drag", std::to_string(state.range(0)),
                                             std::to_string(state.range(1)), "--dir", dir},
                                            {"KELO_UNCAPPED=1"});
        double figure = -1;
        if (std::sscanf(result.line.c_str(), "fps %lf", &figure) != 1 || figure <= 0) {
            state.SkipWithError("the viewer did not report its frames");
            return;
        }
        fps.push_back(figure);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["fps"] = Median(fps);
    state.counters["ms_per_frame"] = 1000.0 / Median(fps);
}

BENCHMARK(StartupToFirstFrame)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FileArgumentCpu)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DragFrameRate)
    ->Args({380, 400})
    ->Args({760, 800})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(LargeTexturesStartup)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SoftwareFrameRate)
    ->Arg(60)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_mainStarted = Clock::now();
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc >= 3 && std::string(argv[1]) == "--child-viewer") {
        const int frames = std::atoi(argv[2]);
        std::vector<char*> args{argv[0]};
        args.insert(args.end(), argv + 3, argv + argc);
        int count = static_cast<int>(args.size());
        args.push_back(nullptr);
        return RunViewer(count, args.data(), frames);
    }
    if (argc >= 4 && std::string(argv[1]) == "--child-drag") {
        std::vector<char*> args{argv[0]};
        args.insert(args.end(), argv + 4, argv + argc);
        int count = static_cast<int>(args.size());
        args.push_back(nullptr);
        return RunDrag(count, args.data(), std::atoi(argv[2]), std::atoi(argv[3]));
    }
    if (argc >= 4 && std::string(argv[1]) == "--child-bare") {
        int count = 1;
        return RunBare(count, argv, argv[2], std::atoi(argv[3]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(BigMeshDirectory());
    if (!g_millionDir.empty()) {
        std::filesystem::remove_all(g_millionDir);
    }
    return 0;
}
