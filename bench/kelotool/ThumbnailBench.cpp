// `kelotool thumbnail` of a 100k-face mesh as a file manager runs it (a whole process, start
// to PNG on disk), beside `kelotool info` on the same file (a process that only reads it),
// side by side in one run. The ratio says what drawing and writing the picture add to
// reading the mesh.
//
//   kelotool_thumbnail_bench [benchmark options]

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRings = 250;
constexpr int kSegments = 200;  // 2 x 250 x 200 = 100k faces

fs::path g_dir;
fs::path g_mesh;
std::map<std::string, double> g_ms;

// A sphere of kRings x kSegments quads, two faces each.
void WriteSphere(const fs::path& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    const int columns = kSegments + 1;
    const int vertices = (kRings + 1) * columns;
    std::fprintf(out, "bench sphere\n1\nfaces %d\n", 2 * kRings * kSegments);
    for (int r = 0; r < kRings; ++r) {
        for (int s = 0; s < kSegments; ++s) {
            const int a = r * columns + s;
            std::fprintf(out, "%d %d %d\n%d %d %d\n", a, a + columns, a + 1, a + 1, a + columns,
                         a + columns + 1);
        }
    }
    std::fprintf(out, "texture coordinates follow, one per vertex\n%d\n", vertices);
    for (int r = 0; r <= kRings; ++r) {
        for (int s = 0; s <= kSegments; ++s) {
            std::fprintf(out, "%.6f %.6f\n", s / double(kSegments), r / double(kRings));
        }
    }
    std::fprintf(out, "positions %d\n", vertices);
    for (int r = 0; r <= kRings; ++r) {
        const double theta = M_PI * r / kRings;
        for (int s = 0; s <= kSegments; ++s) {
            const double phi = 2 * M_PI * s / kSegments;
            const double x = std::sin(theta) * std::cos(phi);
            const double y = std::sin(theta) * std::sin(phi);
            const double z = std::cos(theta);
            std::fprintf(out, "%.6f %.6f %.6f %.6f %.6f %.6f\n", x, y, z, x, y, z);
        }
    }
    std::fclose(out);
}

// Runs kelotool with `args`, its output to /dev/null; the exit status.
int RunKelotool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = KELOTOOL;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, KELOTOOL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Measure(benchmark::State& state, const std::string& name,
             const std::vector<std::string>& args) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (RunKelotool(args) != 0) {
            state.SkipWithError(("kelotool " + args[0] + " failed").c_str());
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_ms[name] = 1000.0 * total / static_cast<double>(state.iterations());
    state.counters["ms"] = g_ms[name];
}

void BM_Info100k(benchmark::State& state) {
    Measure(state, "info", {"info", g_mesh.string()});
}

void BM_Thumbnail100k(benchmark::State& state) {
    Measure(state, "thumbnail",
            {"thumbnail", "--size", "256", g_mesh.string(), (g_dir / "thumb.png").string()});
    if (g_ms.count("info") != 0 && g_ms["info"] > 0) {
        state.counters["ratio_to_info"] = g_ms["thumbnail"] / g_ms["info"];
    }
}

BENCHMARK(BM_Info100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Thumbnail100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    g_dir = fs::temp_directory_path() / ("kelo_thumbnail_bench_" + std::to_string(getpid()));
    fs::create_directories(g_dir);
    g_mesh = g_dir / "m-bench-HEAD-01.skn";
    WriteSphere(g_mesh);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ms.count("info") != 0 && g_ms.count("thumbnail") != 0) {
        std::printf("\nthumbnail of 100k faces: %.1f ms, %.2f x kelotool info (%.1f ms)\n",
                    g_ms["thumbnail"], g_ms["thumbnail"] / g_ms["info"], g_ms["info"]);
    }
    fs::remove_all(g_dir);
    return 0;
}
