// Processor time of an idle viewer on the display in $DISPLAY, with the device it picks by
// default, at its start-up size: 10 s of it at the frame cap, next to 10 s of the same with
// --uncapped, in the same run. Reported as the share of one core each took (1.0 = a core).
// Target: at most 0.25 capped.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kMeasure = std::chrono::seconds(10);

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

void IdleViewer(benchmark::State& state, bool uncapped) {
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (uncapped) {
                execl(KELOVIEWER_PATH, KELOVIEWER_PATH, "--uncapped", "--dir", KELO_SAMPLES_DIR,
                      nullptr);
            } else {
                execl(KELOVIEWER_PATH, KELOVIEWER_PATH, "--dir", KELO_SAMPLES_DIR, nullptr);
            }
            _exit(127);
        }
        std::this_thread::sleep_for(kSettle);
        const double before = ProcessorSeconds(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kMeasure);
        const double used = ProcessorSeconds(pid) - before;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        state.SetIterationTime(wall);
        state.counters["cores"] = used / wall;
    }
}

void Capped(benchmark::State& state) {
    IdleViewer(state, false);
}
void Uncapped(benchmark::State& state) {
    IdleViewer(state, true);
}

}  // namespace

BENCHMARK(Capped)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(Uncapped)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
