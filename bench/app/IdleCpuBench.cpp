// Processor time of an idle viewer on the display in $DISPLAY, with the device it picks by
// default: 10 s of it after it settled, as it runs by default (a frame only when something
// changed) next to the same viewer with --continuous (a frame after every frame at the cap),
// in the same run. Cases: the samples at the viewer's start-up size (380 x 400), the samples
// at 760 x 800, and a mesh of a million faces at 760 x 800. Reported as the share of one core
// each took (1.0 = a core). Target: at most 0.01 of a core idle in every case.
// The viewer runs as a child process of this program (--child W H [--continuous] --dir DIR),
// which sizes its main window and says "ready" once it has drawn there.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GridSkn.h"
#include "ViewerChild.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "framework/RenderDevice.h"

wxIMPLEMENT_APP_NO_MAIN(kelo::CViewerApp);

namespace {

constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kMeasure = std::chrono::seconds(10);
// A grid of 708 x 708 quads: 1,002,528 faces.
constexpr int kMillionFacesGrid = 708;

std::string g_self;
// The million-face case's directory, once made.
std::filesystem::path g_madeDir;

// User plus system time of process `pid` so far, in seconds.
double ProcessorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are counted from its ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            user = std::stoull(field);
        } else if (i == 15) {
            system = std::stoull(field);
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The child: the viewer with its main window at `width` x `height`; "ready" once a frame at
// that size is drawn and nothing more is asked for (or, continuous, once it is drawn). The
// timer that watches for that stops then: it would wake the idle viewer.
int RunViewer(int argc, char** argv, int width, int height) {
    if (!StartViewerChild(argc, argv)) {
        Report("error start");
        return 1;
    }
    wxGetApp().MainFrame()->SetSize(width, height);
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const kelo::CAppForm* form = wxGetApp().Form();
        const bool drawn = form != nullptr && form->Device() != nullptr &&
                           form->FramesDrawn() > 0 &&
                           form->RenderControl()->GetClientSize() ==
                               wxSize(form->Device()->Width(), form->Device()->Height());
        if (drawn && (wxGetApp().Continuous() || !form->FrameWanted())) {
            timer.Stop();
            Report("ready");
        }
    });
    timer.Start(50);
    wxGUIEventLoop loop;
    loop.Run();
    std::_Exit(0);
}

// Starts the child on `dir` at `width` x `height`, waits for its "ready", lets it settle and
// returns the cores it took over kMeasure; negative when it did not come up.
double IdleCores(const std::string& dir, int width, int height, bool continuous) {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string w = std::to_string(width);
        const std::string h = std::to_string(height);
        if (continuous) {
            execl(g_self.c_str(), g_self.c_str(), "--child", w.c_str(), h.c_str(), "--continuous",
                  "--dir", dir.c_str(), nullptr);
        } else {
            execl(g_self.c_str(), g_self.c_str(), "--child", w.c_str(), h.c_str(), "--dir",
                  dir.c_str(), nullptr);
        }
        _exit(127);
    }
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    const bool ready = stream != nullptr && std::fgets(line, sizeof line, stream) != nullptr &&
                       std::string(line) == "ready\n";
    double cores = -1;
    if (ready) {
        std::this_thread::sleep_for(kSettle);
        const double before = ProcessorSeconds(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kMeasure);
        const double used = ProcessorSeconds(pid) - before;
        cores =
            used / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (stream != nullptr) {
        std::fclose(stream);
    }
    return cores;
}

void IdleViewer(benchmark::State& state, const std::string& dir, int width, int height) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double onChange = IdleCores(dir, width, height, false);
        const double continuous = IdleCores(dir, width, height, true);
        if (onChange < 0 || continuous < 0) {
            state.SkipWithError("the viewer did not come up");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["cores"] = onChange;
        state.counters["continuous_cores"] = continuous;
    }
}

// A directory the scan lists: a head mesh of a million faces and the samples' texture.
std::string MillionFacesDirectory() {
    if (g_madeDir.empty()) {
        g_madeDir = std::filesystem::temp_directory_path() /
                    ("kelo-idle-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(g_madeDir);
        std::ofstream(g_madeDir / "m-bench-HEAD-01.skn") << GridSkn(kMillionFacesGrid);
        std::filesystem::copy_file(std::filesystem::path(KELO_SAMPLES_DIR) / "Cskin.bmp",
                                   g_madeDir / "Cskin.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    return g_madeDir.string();
}

void SamplesAtStartSize(benchmark::State& state) {
    IdleViewer(state, KELO_SAMPLES_DIR, 380, 400);
}
void SamplesAt760x800(benchmark::State& state) {
    IdleViewer(state, KELO_SAMPLES_DIR, 760, 800);
}
void MillionFacesAt760x800(benchmark::State& state) {
    IdleViewer(state, MillionFacesDirectory(), 760, 800);
}

}  // namespace

BENCHMARK(SamplesAtStartSize)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(SamplesAt760x800)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(MillionFacesAt760x800)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc >= 4 && std::string(argv[1]) == "--child") {
        const int width = std::atoi(argv[2]);
        const int height = std::atoi(argv[3]);
        std::vector<char*> args{argv[0]};
        args.insert(args.end(), argv + 4, argv + argc);
        return RunViewer(static_cast<int>(args.size()), args.data(), width, height);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_madeDir.empty()) {
        std::filesystem::remove_all(g_madeDir);
    }
    return 0;
}
