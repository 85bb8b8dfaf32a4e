// The UV layout's frame against the 3D view's frame of the same mesh, in the same run: a grid
// textured with a checker on the software device at a window's size, the layout fitted and
// zoomed in eight times, its lines drawn (halo, line, fade) and not (opacity 0: the texture
// alone). Every iteration draws one frame of each kind and times them all, so the ratios are
// measured under the same machine load: "lines_per_3d" is a layout frame with its lines in
// 3D frames, "lines_per_bare" the same against a layout frame without lines.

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

constexpr int kWidth = 800;
constexpr int kHeight = 700;
constexpr int kTextureSide = 512;

Image Checker() {
    Image image;
    image.width = kTextureSide;
    image.height = kTextureSide;
    image.rgba.resize(static_cast<size_t>(kTextureSide) * kTextureSide * 4);
    for (int y = 0; y < kTextureSide; ++y) {
        for (int x = 0; x < kTextureSide; ++x) {
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * kTextureSide + x) * 4];
            const bool dark = ((x / 32) + (y / 32)) % 2 == 0;
            p[0] = dark ? 60 : 230;
            p[1] = dark ? 40 : 190;
            p[2] = dark ? 30 : 160;
            p[3] = 255;
        }
    }
    return image;
}

struct LayoutScene {
    explicit LayoutScene(int n) : device(kWidth, kHeight), scene(textures) {
        RenderDevice* d = device.framework.Device();
        if (d == nullptr) {
            return;
        }
        scene.SetupDevice(d);
        scene.SetDevice(d);
        const std::filesystem::path mesh =
            std::filesystem::temp_directory_path() /
            ("kelo-uv-bench-" + std::to_string(getpid()) + "-HEAD-01.skn");
        std::ofstream(mesh) << GridSkn(n);
        ready = static_cast<bool>(scene.LoadSkn(mesh.string()));
        std::filesystem::remove(mesh);
        const std::string texture = "Cbench.bmp";
        scene.SelectTexture(texture);
        scene.ShowReloadedTexture(texture, Checker());
    }

    // One frame to the pixels read back: the 3D view (no layout) or the layout in `view`,
    // its lines at `opacity`; its seconds.
    double Frame(const UvLayoutView* view, uint8_t opacity) {
        RenderDevice* d = device.framework.Device();
        scene.Settings().SetUvLine(0xFFFFFF, opacity);
        const auto start = std::chrono::steady_clock::now();
        if (view == nullptr) {
            scene.UpdateFrame(d, 0.0f);
            scene.DrawScene(d);
        } else {
            scene.DrawUvLayout(d, *view);
        }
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

void UvLayoutFrame(benchmark::State& state) {
    LayoutScene s(static_cast<int>(state.range(0)));
    if (!s.ready) {
        state.SkipWithError("software device or scene did not open");
        return;
    }
    UvLayoutView view;
    if (state.range(1) > 1) {
        view.ZoomAbout(static_cast<float>(state.range(1)), kWidth / 2.0f, kHeight / 2.0f, kWidth,
                       kHeight);
    }
    const uint8_t opacity = ViewSettings::kDefaultUvLineOpacity;
    // The first frames make the surfaces, the edge list and the pipelines.
    s.Frame(nullptr, opacity);
    s.Frame(&view, opacity);
    s.Frame(&view, 0);
    double flat = 0.0;
    double bare = 0.0;
    double lines = 0.0;
    for (auto _ : state) {
        flat += s.Frame(nullptr, opacity);
        bare += s.Frame(&view, 0);
        lines += s.Frame(&view, opacity);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["faces"] = 2.0 * static_cast<double>(state.range(0) * state.range(0));
    state.counters["3d_ms"] = 1e3 * flat / n;
    state.counters["bare_ms"] = 1e3 * bare / n;
    state.counters["lines_ms"] = 1e3 * lines / n;
    state.counters["lines_per_3d"] = lines / flat;
    state.counters["lines_per_bare"] = lines / bare;
}

}  // namespace

// 20k and 100k faces, fitted and zoomed in eight times.
BENCHMARK(UvLayoutFrame)
    ->Args({100, 1})
    ->Args({224, 1})
    ->Args({224, 8})
    ->Unit(benchmark::kMillisecond);
