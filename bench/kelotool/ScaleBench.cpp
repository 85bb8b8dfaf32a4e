// kelotool at scale, each figure against its baseline in the same run:
// - a sheet of 48 meshes of 50k faces with two textures against the 96 `kelotool render`
//   runs that draw the same tiles, run on every core at once as `xargs -P$(nproc)` runs them
//   (target: 4x faster), and the sheet's processor time (its renderers' included) over its
//   wall time, which approaches the core count as its work spreads;
// - `kelotool render` of a 1M-face mesh against `kelotool info` on it (target: within 2x).
//
//   kelotool_scale_bench [benchmark options]

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ImageFiles.h"
#include "KelotoolProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSheetMeshes = 48;
fs::path g_dir;
fs::path g_sheetDir;
fs::path g_bigMesh;
std::map<std::string, double> g_ms;

// Seconds of running every command of `runs` in turn; negative when one failed.
double TimeRuns(const std::vector<std::vector<std::string>>& runs) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::vector<std::string>& args : runs) {
        if (RunKelotool(args) != 0) {
            return -1;
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Measure(benchmark::State& state, const std::string& name,
             const std::vector<std::vector<std::string>>& runs) {
    double total = 0;
    for (auto _ : state) {
        const double seconds = TimeRuns(runs);
        if (seconds < 0) {
            state.SkipWithError(("kelotool " + runs.front().front() + " failed").c_str());
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_ms[name] = 1000.0 * total / static_cast<double>(state.iterations());
    state.counters["ms"] = g_ms[name];
}

std::vector<std::string> SheetMeshes() {
    std::vector<std::string> meshes;
    for (int k = 0; k < kSheetMeshes; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "m-bench-HEAD-%02d.skn", k);
        meshes.push_back((g_sheetDir / name).string());
    }
    return meshes;
}

// Processor seconds of every child waited for so far, their own children's included.
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_RendersOnEveryCore(benchmark::State& state) {
    std::vector<std::vector<std::string>> runs;
    int k = 0;
    for (const std::string& mesh : SheetMeshes()) {
        for (const char* texture : {"Ca.bmp", "Cb.bmp"}) {
            // Each its own output, as separate runs would have it.
            runs.push_back({"render", "--size", "256x256", "--texture",
                            (g_sheetDir / texture).string(), "--out",
                            (g_dir / ("tile" + std::to_string(k++) + ".png")).string(), mesh});
        }
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!RunKelotoolAtOnce(runs, cores)) {
            state.SkipWithError("kelotool render failed");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_ms["renders"] = 1000.0 * total / static_cast<double>(state.iterations());
    state.counters["ms"] = g_ms["renders"];
}

void BM_Sheet(benchmark::State& state) {
    const double cpuBefore = ChildrenCpuSeconds();
    Measure(state, "sheet",
            {{"sheet", "--out", (g_dir / "sheet.png").string(), g_sheetDir.string()}});
    const double cpu = ChildrenCpuSeconds() - cpuBefore;
    if (g_ms.count("sheet") != 0) {
        g_ms["sheet_cpu"] = 1000.0 * cpu / static_cast<double>(state.iterations());
        state.counters["cpu_over_wall"] = g_ms["sheet_cpu"] / g_ms["sheet"];
    }
    if (g_ms.count("renders") != 0 && g_ms.count("sheet") != 0) {
        state.counters["times_faster"] = g_ms["renders"] / g_ms["sheet"];
    }
}

void BM_Info1M(benchmark::State& state) {
    Measure(state, "info", {{"info", g_bigMesh.string()}});
}

void BM_Render1M(benchmark::State& state) {
    Measure(state, "render",
            {{"render", "--out", (g_dir / "big.png").string(), g_bigMesh.string()}});
    if (g_ms.count("info") != 0) {
        state.counters["ratio_to_info"] = g_ms["render"] / g_ms["info"];
    }
}

BENCHMARK(BM_RendersOnEveryCore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Info1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Render1M)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    g_dir = fs::temp_directory_path() / ("kelo_scale_bench_" + std::to_string(getpid()));
    g_sheetDir = g_dir / "heads";
    fs::create_directories(g_sheetDir);
    // 2 x 125 x 200 = 50k faces, copied for every mesh of the sheet.
    const std::vector<std::string> meshes = SheetMeshes();
    WriteSphereSkn(meshes.front(), 125, 200);
    for (size_t k = 1; k < meshes.size(); ++k) {
        fs::copy_file(meshes.front(), meshes[k]);
    }
    WriteFile(g_sheetDir / "Ca.bmp", EncodeBmp(TestImage::Pattern(512, 512, {0xC08060, 0x806040})));
    WriteFile(g_sheetDir / "Cb.bmp", EncodeBmp(TestImage::Pattern(512, 512, {0x6080C0, 0x404080})));
    // 2 x 1000 x 500 = 1M faces.
    g_bigMesh = g_dir / "m-big-HEAD-01.skn";
    WriteSphereSkn(g_bigMesh, 1000, 500);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ms.count("renders") != 0 && g_ms.count("sheet") != 0) {
        std::printf(
            "\nsheet of %d meshes x 2 textures: %.0f ms, %.2f x faster than %d renders "
            "on every core (%.0f ms); its CPU over wall: %.1f on %u cores\n",
            kSheetMeshes, g_ms["sheet"], g_ms["renders"] / g_ms["sheet"], 2 * kSheetMeshes,
            g_ms["renders"], g_ms["sheet_cpu"] / g_ms["sheet"],
            std::max(1u, std::thread::hardware_concurrency()));
    }
    if (g_ms.count("info") != 0 && g_ms.count("render") != 0) {
        std::printf("render of 1M faces: %.0f ms, %.2f x kelotool info (%.0f ms)\n", g_ms["render"],
                    g_ms["render"] / g_ms["info"], g_ms["info"]);
    }
    fs::remove_all(g_dir);
    return 0;
}
