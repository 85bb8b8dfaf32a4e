// `kelotool thumbnail` of a 100k-face mesh as a file manager runs it (a whole process, start
// to PNG on disk), beside `kelotool info` on the same file (a process that only reads it),
// side by side in one run. The ratio says what drawing and writing the picture add to
// reading the mesh.
//
//   kelotool_thumbnail_bench [benchmark options]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KelotoolProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRings = 250;
constexpr int kSegments = 200;  // 2 x 250 x 200 = 100k faces

fs::path g_dir;
fs::path g_mesh;
std::map<std::string, double> g_ms;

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
    WriteSphereSkn(g_mesh, kRings, kSegments);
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
