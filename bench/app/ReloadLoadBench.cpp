// The real viewer under a busy artist's saves: a mesh of about a million faces and a 4096 x 4096
// BMP saved together (each written beside and renamed over) 150 times in 12 s, while the viewer
// steps between that mesh and a small one (Right, Left) every 400 ms. The viewer runs as a child
// process on the display in $DISPLAY; this process writes the files and watches the child from
// /proc.
// - quiet_mb: the child's resident memory while it shows the mesh and the texture, before any
//   save; quiet_cores: its processor time then, in cores (the frames it draws cost that much).
// - peak_mb: its largest resident set from the first save on; peak_over_quiet the ratio
//   (target: at most 2.5).
// - cpu_back_ms: from the last save's close to the start of the first second from which on every
//   second's processor time (in steps of 200 ms) is within what the quiet viewer took in its
//   busiest second, with a tenth to spare; target: at most 1000. The figure is read in seconds,
//   not in single windows, as the frames of a viewer on a busy machine come unevenly.
// - busy_cores: processor time while the saves went on.
// KELO_BENCH_LIST=1 prints the processor windows after the last save; KELO_BENCH_NOTICES=1 has
// the child print every status notice it shows.
// A child whose memory passes 6 GB is stopped there, so a run that would take the machine down
// reports that instead.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GridSkn.h"
#include "ImageFiles.h"
#include "SknFiles.h"
#include "ViewerChild.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "scene/CSceneManager.h"

using namespace kelo;

wxIMPLEMENT_APP_NO_MAIN(CViewerApp);

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSaves = 150;
constexpr auto kSavePeriod = std::chrono::milliseconds(80);
constexpr auto kStepPeriod = std::chrono::milliseconds(400);
// 708 x 708 quads: 1,002,528 faces.
constexpr int kGrid = 708;
constexpr int kTextureSide = 4096;
constexpr auto kWindow = std::chrono::milliseconds(200);
constexpr double kMemoryCapMb = 6144;

const char* const kBigMesh = "m-a-HEAD-01.skn";
const char* const kSmallMesh = "m-b-HEAD-01.skn";
const char* const kTexture = "Cskin.bmp";

std::atomic<bool> g_stepping{false};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// ---- the child ------------------------------------------------------------------------------

// The viewer on the directory in argv; steps between its two meshes while SIGUSR1 was the last
// signal, stops (back on the big mesh) at SIGUSR2; ends at SIGTERM.
int RunViewer(int argc, char** argv, const std::string& dir) {
    struct sigaction action {};
    action.sa_handler = [](int sig) { g_stepping = sig == SIGUSR1; };
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
    if (!StartViewerChild(argc, argv)) {
        Report("error start");
        return 1;
    }
    CSceneManager& scene = wxGetApp().Scene();
    const std::string big = (std::filesystem::path(dir) / kBigMesh).string();
    if (scene.MeshPath() != big ||
        scene.CurrentTexture() != (std::filesystem::path(dir) / kTexture).string()) {
        Report("error the scan did not show the bench files");
        std::_Exit(1);
    }
    const auto send = [](int id) {
        CAppFrameWnd* frame = wxGetApp().MainFrame();
        wxCommandEvent command(wxEVT_MENU, WxId(id));
        command.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(command);
    };
    bool reported = false;
    Clock::time_point lastStep = Clock::now();
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!reported) {
            Report("ready");
            reported = true;
        }
        const bool onBig = scene.MeshPath() == big;
        static unsigned serial = 0;
        if (std::getenv("KELO_BENCH_NOTICES") != nullptr && scene.LastNotice().serial != serial) {
            serial = scene.LastNotice().serial;
            std::fprintf(stderr, "%s\n", scene.LastNotice().text.c_str());
        }
        if (g_stepping && Clock::now() - lastStep >= kStepPeriod) {
            send(onBig ? ID_NEXT_MESH : ID_PREV_MESH);
            lastStep = Clock::now();
        } else if (!g_stepping && !onBig) {
            send(ID_PREV_MESH);
        }
    });
    timer.Start(20);
    wxGUIEventLoop loop;
    loop.Run();
    std::_Exit(0);
}

// ---- the parent -----------------------------------------------------------------------------

std::string Bytes(const std::vector<uint8_t>& v) {
    return {v.begin(), v.end()};
}

void SaveInPlace(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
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

// Writes a file beside `path` and renames it over `path`, as most editors save: every read the
// viewer starts finds a whole file, so none of them fails.
void SaveByRename(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".saving";
    SaveInPlace(temporary, bytes);
    std::rename(temporary.c_str(), path.c_str());
}

// User plus system time of `pid` so far, in seconds.
double ProcessorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos) {
        return 0.0;
    }
    std::istringstream fields(text.substr(paren + 2));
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

// A "VmRSS"-style line of /proc/PID/status, in megabytes; -1 when it is not there.
double StatusMb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
        }
    }
    return -1.0;
}

// The mean of each run of `span` windows in `windows`, in order.
std::vector<double> SlidingMeans(const std::vector<double>& windows, size_t span) {
    std::vector<double> means;
    for (size_t i = 0; i + span <= windows.size(); ++i) {
        double sum = 0;
        for (size_t j = i; j < i + span; ++j) {
            sum += windows[j];
        }
        means.push_back(sum / static_cast<double>(span));
    }
    return means;
}

// Processor time of `pid` in windows of kWindow over `span`, in cores per window.
std::vector<double> CoresOver(pid_t pid, Clock::duration span) {
    std::vector<double> cores;
    const Clock::time_point end = Clock::now() + span;
    double before = ProcessorSeconds(pid);
    Clock::time_point at = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(kWindow);
        const double now = ProcessorSeconds(pid);
        const Clock::time_point t = Clock::now();
        cores.push_back((now - before) / std::chrono::duration<double>(t - at).count());
        before = now;
        at = t;
    }
    return cores;
}

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Child StartChild(const std::string& self, const std::string& dir) {
    int pipes[2];
    if (pipe(pipes) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipes[1], STDOUT_FILENO);
        close(pipes[0]);
        close(pipes[1]);
        // Frames one after another at the cap: the quiet viewer's processor time is that of
        // its frames, the figure the busy one is measured against.
        execl(self.c_str(), self.c_str(), "--child", "--dir", dir.c_str(), "--continuous", nullptr);
        _exit(127);
    }
    close(pipes[1]);
    return {pid, fdopen(pipes[0], "r")};
}

void SavesWhileStepping(benchmark::State& state) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    // Saves go to memory, not to a disk that other work shares.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    const std::filesystem::path dir = base / ("kelo-reload-load-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string meshes[2] = {GridSkn(kGrid, 0.0f), GridSkn(kGrid, 0.01f)};
    const std::string textures[2] = {
        Bytes(EncodeBmp(TestImage::Pattern(kTextureSide, kTextureSide, {0xFF0000}))),
        Bytes(EncodeBmp(TestImage::Pattern(kTextureSide, kTextureSide, {0x0000FF})))};
    const std::string bigMesh = (dir / kBigMesh).string();
    const std::string texture = (dir / kTexture).string();
    SaveInPlace(bigMesh, meshes[0]);
    SaveInPlace((dir / kSmallMesh).string(), SknText(SknMesh::Square()));
    SaveInPlace(texture, textures[0]);

    for (auto _ : state) {
        const Child child = StartChild(self, dir.string());
        char line[256] = {};
        if (child.out == nullptr || std::fgets(line, sizeof line, child.out) == nullptr ||
            std::string(line).rfind("ready", 0) != 0) {
            state.SkipWithError(("the viewer said: " + std::string(line)).c_str());
            if (child.pid > 0) {
                kill(child.pid, SIGKILL);
                waitpid(child.pid, nullptr, 0);
            }
            break;
        }
        // Its first frames, the picker's building and the freeing after start are over.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const std::vector<double> quiet = CoresOver(child.pid, std::chrono::seconds(5));
        const double quietMb = StatusMb(child.pid, "VmRSS");
        double quietCores = 0;
        for (double c : quiet) {
            quietCores += c / static_cast<double>(quiet.size());
        }
        const size_t perSecond = std::chrono::seconds(1) / kWindow;
        const std::vector<double> quietSeconds = SlidingMeans(quiet, perSecond);
        const double threshold = *std::max_element(quietSeconds.begin(), quietSeconds.end()) * 1.1;

        // The peak from here on: the kernel's high-water mark starts again at the current set.
        std::ofstream(("/proc/" + std::to_string(child.pid) + "/clear_refs").c_str()) << "5";
        std::atomic<bool> sampling{true};
        std::atomic<bool> capped{false};
        std::thread sampler([&] {
            while (sampling) {
                if (StatusMb(child.pid, "VmRSS") > kMemoryCapMb) {
                    capped = true;
                    kill(child.pid, SIGKILL);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        kill(child.pid, SIGUSR1);
        const double busyBefore = ProcessorSeconds(child.pid);
        const Clock::time_point start = Clock::now();
        for (int save = 0; save < kSaves && !capped; ++save) {
            std::this_thread::sleep_until(start + save * kSavePeriod);
            SaveByRename(bigMesh, meshes[(save + 1) % 2]);
            SaveByRename(texture, textures[(save + 1) % 2]);
        }
        const Clock::time_point lastSave = Clock::now();
        const double busyCores = (ProcessorSeconds(child.pid) - busyBefore) /
                                 std::chrono::duration<double>(lastSave - start).count();
        kill(child.pid, SIGUSR2);
        const std::vector<double> after = CoresOver(child.pid, std::chrono::seconds(5));
        const double peakMb = StatusMb(child.pid, "VmHWM");
        sampling = false;
        sampler.join();
        kill(child.pid, SIGTERM);
        int status = 0;
        waitpid(child.pid, &status, 0);
        std::fclose(child.out);
        if (peakMb < 0) {
            state.SkipWithError(
                ("the viewer ended during the saves, status " + std::to_string(status)).c_str());
            break;
        }
        if (capped) {
            state.SkipWithError("the viewer passed 6 GB and was stopped");
            break;
        }
        const std::vector<double> afterSeconds = SlidingMeans(after, perSecond);
        double backMs = 0;
        for (size_t i = 0; i < afterSeconds.size(); ++i) {
            if (afterSeconds[i] > threshold) {
                backMs = Ms(kWindow) * static_cast<double>(i + 1);
            }
        }
        state.SetIterationTime(backMs / 1000.0);
        state.counters["quiet_mb"] = quietMb;
        state.counters["quiet_cores"] = quietCores;
        state.counters["peak_mb"] = peakMb;
        state.counters["peak_over_quiet"] = peakMb / quietMb;
        state.counters["busy_cores"] = busyCores;
        state.counters["cpu_back_ms"] = backMs;
        if (std::getenv("KELO_BENCH_LIST") != nullptr) {
            for (double c : after) {
                std::fprintf(stderr, "%.2f ", c);
            }
            std::fprintf(stderr, "(threshold %.2f)\n", threshold);
        }
    }
    std::filesystem::remove_all(dir);
}

BENCHMARK(SavesWhileStepping)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--child") {
        std::vector<char*> args{argv[0]};
        args.insert(args.end(), argv + 2, argv + argc);
        int count = static_cast<int>(args.size());
        args.push_back(nullptr);
        return RunViewer(count, args.data(), argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
