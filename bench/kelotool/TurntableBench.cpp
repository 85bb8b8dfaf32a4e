// `kelotool turntable` of the samples (36 frames of 256 x 256, a whole process, start to the
// files on disk) against `kelotool render` of one frame of the same size and view, the two run
// in turn in every iteration: "png_per_render" and "webp_per_render" are the medians of the
// three pairs' ratios, for the set of PNG files and for the animated WebP. Each pair draws
// every sample head with the samples' texture.
//
//   kelotool_turntable_bench [benchmark options]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KelotoolProcess.h"

namespace fs = std::filesystem;

namespace {

const std::string kSamples = KELO_SAMPLES;
const std::vector<std::string> kMeshes = {kSamples + "/m-kelo-HEAD-01.skn",
                                          kSamples + "/m-kelo-HEAD-02.skn"};
const std::string kTexture = kSamples + "/Cskin.bmp";

fs::path g_dir;
std::map<std::string, double> g_ratio;

// The seconds every sample mesh takes with `args` (its output and mesh after them); -1 when
// one run failed.
double SecondsOf(const std::vector<std::string>& args, const std::string& out) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& mesh : kMeshes) {
        std::vector<std::string> run = args;
        run.insert(run.end(), {"--size", "256x256", "--texture", kTexture, "--out", out, mesh});
        if (RunKelotool(run) != 0) {
            return -1;
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void OverRender(benchmark::State& state, const std::string& name, const std::string& out) {
    std::vector<double> ratios;
    for (auto _ : state) {
        const double r = SecondsOf({"render"}, (g_dir / "render.png").string());
        const double t = SecondsOf({"turntable", "--frames", "36"}, (g_dir / out).string());
        if (r <= 0 || t <= 0) {
            state.SkipWithError("kelotool failed");
            return;
        }
        state.SetIterationTime(t);
        ratios.push_back(t / r);
    }
    std::sort(ratios.begin(), ratios.end());
    g_ratio[name] = ratios[ratios.size() / 2];
    state.counters[name + "_per_render"] = g_ratio[name];
}

void BM_TurntablePngOverRender(benchmark::State& state) {
    OverRender(state, "png", "turn%03d.png");
}

void BM_TurntableWebpOverRender(benchmark::State& state) {
    OverRender(state, "webp", "turn.webp");
}

BENCHMARK(BM_TurntablePngOverRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TurntableWebpOverRender)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    g_dir = fs::temp_directory_path() / ("kelo_turntable_bench_" + std::to_string(getpid()));
    fs::create_directories(g_dir);
    // Once each before measuring: the files' first writes and the libraries' first loads.
    SecondsOf({"render"}, (g_dir / "render.png").string());
    SecondsOf({"turntable"}, (g_dir / "turn.webp").string());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const struct {
        const char* name;
        double target;
    } targets[] = {{"png", 2.0}, {"webp", 3.0}};
    for (const auto& t : targets) {
        if (g_ratio.count(t.name) != 0) {
            std::printf(
                "turntable (%s, 36 frames of 256x256) against one render: %.2f (target "
                "below %.0f: %s)\n",
                t.name, g_ratio[t.name], t.target, g_ratio[t.name] < t.target ? "met" : "NOT met");
        }
    }
    fs::remove_all(g_dir);
    return 0;
}
