// The compare's frame against the plain view's, in the same run: a textured grid on the
// software device at the view's start-up size, drawn with one picture and with the split (two
// passes, each clipped to its side, and the line). Every iteration draws one frame of each
// and times both, so "compare_per_plain" is the compare's cost in plain frames under the
// same machine load.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "GridSkn.h"
#include "LitSoftwareDevice.h"
#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

constexpr int kWidth = 330;
constexpr int kHeight = 280;
constexpr int kTextureSide = 1024;

Image Checker(uint8_t shade) {
    Image image;
    image.width = kTextureSide;
    image.height = kTextureSide;
    image.rgba.resize(static_cast<size_t>(kTextureSide) * kTextureSide * 4);
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * kTextureSide + x) * 4];
            const bool dark = ((x / 64) + (y / 64)) % 2 == 0;
            p[0] = dark ? shade : 255;
            p[1] = dark ? 40 : 200;
            p[2] = dark ? 40 : shade;
            p[3] = 255;
        }
    }
    return image;
}

// A scene showing a grid of 2 n^2 faces with a texture saved once, so that its earlier
// version is held.
struct ComparedScene {
    explicit ComparedScene(int n) : device(kWidth, kHeight), scene(textures) {
        RenderDevice* d = device.framework.Device();
        if (d == nullptr) {
            return;
        }
        scene.SetupDevice(d);
        scene.SetDevice(d);
        const std::filesystem::path mesh =
            std::filesystem::temp_directory_path() /
            ("kelo-compare-bench-" + std::to_string(getpid()) + "-HEAD-01.skn");
        std::ofstream(mesh) << GridSkn(n);
        const bool loaded = static_cast<bool>(scene.LoadSkn(mesh.string()));
        std::filesystem::remove(mesh);
        const std::string texture = "Cbench.bmp";
        scene.SelectTexture(texture);
        scene.ShowReloadedTexture(texture, Checker(30));
        scene.ShowReloadedTexture(texture, Checker(220));
        ready = loaded && scene.HasEarlierVersion();
    }

    // One frame as the viewer draws it, to the pixels read back; its seconds.
    double Frame(bool compare) {
        if (compare && !scene.Compare().Active()) {
            scene.CompareWithLastSave();
        } else if (!compare) {
            scene.EndCompare();
        }
        const auto start = std::chrono::steady_clock::now();
        scene.UpdateFrame(device.framework.Device(), 0.0f);
        scene.DrawScene(device.framework.Device());
        int w = 0;
        int h = 0;
        device.framework.ReadBackBuffer(device.pixels, w, h);
        benchmark::DoNotOptimize(device.pixels.data());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    LitSoftwareDevice device;
    TextureManager textures;
    CSceneManager scene;
    bool ready = false;
};

void CompareOverPlain(benchmark::State& state) {
    ComparedScene s(static_cast<int>(state.range(0)));
    if (!s.ready) {
        state.SkipWithError("software device or scene did not open");
        return;
    }
    // The first frames make the surfaces and compile the pipelines.
    s.Frame(false);
    s.Frame(true);
    double plain = 0.0;
    double compared = 0.0;
    for (auto _ : state) {
        plain += s.Frame(false);
        compared += s.Frame(true);
    }
    state.counters["faces"] = 2.0 * static_cast<double>(state.range(0) * state.range(0));
    state.counters["plain_ms"] = 1e3 * plain / static_cast<double>(state.iterations());
    state.counters["compare_ms"] = 1e3 * compared / static_cast<double>(state.iterations());
    state.counters["compare_per_plain"] = compared / plain;
}

}  // namespace

// 200, 20k and 200k faces: a low-poly head, a detailed one, a sculpt.
BENCHMARK(CompareOverPlain)->Arg(10)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
