// `kelotool thumbnail` of a 100k-face mesh as a file manager runs it (a whole process, start
// to PNG on disk), beside `kelotool info` on the same file (a process that only reads it),
// side by side in one run: the ratio says what drawing and writing the picture add to
// reading the mesh. Then the thumbnail against `kelotool render` of the same size, the two
// run in turn in every iteration with a writable cache directory (XDG_CACHE_HOME) that the
// first runs fill, as a user's is: "thumbnail_per_render" is the median of the pairs' ratios.
//
//   kelotool_thumbnail_bench [benchmark options]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

double SecondsOf(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    if (RunKelotool(args) != 0) {
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ThumbnailOverRender(benchmark::State& state) {
    const std::vector<std::string> render = {
        "render", "--size", "256x256", "--out", (g_dir / "render.png").string(), g_mesh.string()};
    const std::vector<std::string> thumbnail = {"thumbnail", "--size", "256", g_mesh.string(),
                                                (g_dir / "thumb.png").string()};
    std::vector<double> ratios;
    for (auto _ : state) {
        const double r = SecondsOf(render);
        const double t = SecondsOf(thumbnail);
        if (r <= 0 || t <= 0) {
            state.SkipWithError("kelotool failed");
            return;
        }
        state.SetIterationTime(t);
        ratios.push_back(t / r);
    }
    std::sort(ratios.begin(), ratios.end());
    g_ms["per_render"] = ratios[ratios.size() / 2];
    state.counters["thumbnail_per_render"] = g_ms["per_render"];
}

BENCHMARK(BM_Info100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Thumbnail100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ThumbnailOverRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
    g_dir = fs::temp_directory_path() / ("kelo_thumbnail_bench_" + std::to_string(getpid()));
    fs::create_directories(g_dir);
    g_mesh = g_dir / "m-bench-HEAD-01.skn";
    WriteSphereSkn(g_mesh, kRings, kSegments);
    // A cache directory of the run's own, writable, as a user's is; filled by the first runs.
    fs::create_directories(g_dir / "cache");
    setenv("XDG_CACHE_HOME", (g_dir / "cache").c_str(), 1);
    RunKelotool(
        {"render", "--size", "256x256", "--out", (g_dir / "render.png").string(), g_mesh.string()});
    RunKelotool({"thumbnail", "--size", "256", g_mesh.string(), (g_dir / "thumb.png").string()});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ms.count("info") != 0 && g_ms.count("thumbnail") != 0) {
        std::printf("\nthumbnail of 100k faces: %.1f ms, %.2f x kelotool info (%.1f ms)\n",
                    g_ms["thumbnail"], g_ms["thumbnail"] / g_ms["info"], g_ms["info"]);
    }
    if (g_ms.count("per_render") != 0) {
        std::printf(
            "thumbnail --size 256 against render of the same size: %.2f (median of "
            "pairs)\n",
            g_ms["per_render"]);
    }
    fs::remove_all(g_dir);
    return 0;
}
