// Picking on a 1M-face sphere against the other costs of the same mesh in the same run:
// building the picker's trees and finding the seams once, and drawing one frame of it on the software device at
// the view's start-up size. PickOverFrame times a batch of picks and a frame in every
// iteration, so its ratio is what one pick costs in frames, under the same machine load.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "LitSoftwareDevice.h"
#include "framework/RenderFramework.h"
#include "scene/MeshPicker.h"
#include "scene/MeshSeams.h"

using namespace kelo;

namespace {

// The render control's size in the viewer's window, and the scene's start-up camera.
constexpr int kWidth = 330;
constexpr int kHeight = 280;
constexpr float kDistance = 2.0f;
constexpr int kPicksPerBatch = 64;

// A unit sphere of 2 x rings x segments faces, each turned to face outwards.
std::vector<MeshVertex> Sphere(int rings, int segments) {
    auto at = [&](int i, int j) {
        const float theta = std::numbers::pi_v<float> * static_cast<float>(i) / rings;
        const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / segments;
        const float x = std::sin(theta) * std::cos(phi);
        const float y = std::cos(theta);
        const float z = std::sin(theta) * std::sin(phi);
        return MeshVertex{
            x, y, z, x, y, z, static_cast<float>(j) / segments, static_cast<float>(i) / rings};
    };
    std::vector<MeshVertex> out;
    out.reserve(static_cast<size_t>(rings) * segments * 6);
    auto add = [&](MeshVertex a, MeshVertex b, MeshVertex c) {
        // Front faces have (b - a) x (c - a) towards the eye: outwards, on a sphere.
        const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
        const float e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        if (n[0] * (a.x + b.x + c.x) + n[1] * (a.y + b.y + c.y) + n[2] * (a.z + b.z + c.z) < 0) {
            std::swap(b, c);
        }
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    return out;
}

// 500 x 1000 x 2: a million faces.
const std::vector<MeshVertex>& MillionFaces() {
    static const std::vector<MeshVertex> sphere = Sphere(500, 1000);
    return sphere;
}

PickView StartupView() {
    PickView view;
    view.world = IdentityMatrix();
    BuildViewMatrix(view.view, {0.0f, 0.0f, kDistance}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    BuildProjectionMatrix(view.projection, std::numbers::pi_v<float> / 4.0f, 1.0f, 0.1f, 100.0f);
    view.width = kWidth;
    view.height = kHeight;
    return view;
}

// Pointer positions spread over the view, most on the sphere, some on the background.
const std::vector<std::pair<float, float>>& PickPoints() {
    static const std::vector<std::pair<float, float>> points = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(0.0f, kWidth);
        std::uniform_real_distribution<float> y(0.0f, kHeight);
        std::vector<std::pair<float, float>> p;
        for (int i = 0; i < kPicksPerBatch; ++i) {
            p.emplace_back(x(random), y(random));
        }
        return p;
    }();
    return points;
}

const MeshPicker& SharedPicker() {
    static const MeshPicker picker(MillionFaces());
    return picker;
}

// The software device set up for the start-up view.
struct Device : LitSoftwareDevice {
    Device() : LitSoftwareDevice(kWidth, kHeight) {
        RenderDevice* device = framework.Device();
        if (device == nullptr) {
            return;
        }
        const PickView view = StartupView();
        device->SetTransform(TransformState::World, view.world);
        device->SetTransform(TransformState::View, view.view);
        device->SetTransform(TransformState::Projection, view.projection);
        device->SetRenderState(RenderState::ZEnable, ZB_TRUE);
    }
};

Device& SharedDevice() {
    static Device device;
    return device;
}

void DrawFrame(Device& d) {
    RenderDevice* device = d.framework.Device();
    const std::vector<MeshVertex>& mesh = MillionFaces();
    int w = 0;
    int h = 0;
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0x9FFA, 1.0f, 0);
    device->BeginScene();
    device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, mesh.data(),
                          static_cast<uint32_t>(mesh.size()), 0);
    device->EndScene();
    d.framework.ReadBackBuffer(d.pixels, w, h);
    benchmark::DoNotOptimize(d.pixels.data());
}

int PickBatch(const MeshPicker& picker, const PickView& view) {
    int hits = 0;
    for (const auto& [x, y] : PickPoints()) {
        const auto hit = picker.Pick(view, x, y);
        hits += hit.has_value() ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    return hits;
}

void BuildPicker(benchmark::State& state) {
    const std::vector<MeshVertex>& mesh = MillionFaces();
    for (auto _ : state) {
        MeshPicker picker(mesh);
        benchmark::DoNotOptimize(picker.FaceCount());
    }
}

void Pick(benchmark::State& state) {
    const MeshPicker& picker = SharedPicker();
    const PickView view = StartupView();
    int hits = 0;
    for (auto _ : state) {
        hits = PickBatch(picker, view);
    }
    state.SetItemsProcessed(state.iterations() * kPicksPerBatch);
    state.counters["hits_of_64"] = hits;
}

void FacesAtUv(benchmark::State& state) {
    const MeshPicker& picker = SharedPicker();
    for (auto _ : state) {
        for (const auto& [x, y] : PickPoints()) {
            benchmark::DoNotOptimize(picker.FacesAtUv(x / kWidth, y / kHeight));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPicksPerBatch);
}

// Once per mesh, like the trees: the sphere's one seam runs along u = 0 and 1.
void Seams(benchmark::State& state) {
    const std::vector<MeshVertex>& mesh = MillionFaces();
    size_t seams = 0;
    for (auto _ : state) {
        seams = FindSeams(mesh).size();
    }
    state.counters["seams"] = static_cast<double>(seams);
}

void Frame(benchmark::State& state) {
    Device& d = SharedDevice();
    if (d.framework.Device() == nullptr) {
        state.SkipWithError("software device did not open");
        return;
    }
    for (auto _ : state) {
        DrawFrame(d);
    }
}

// "pick_per_frame": one pick's time over one frame's, both measured in every iteration.
void PickOverFrame(benchmark::State& state) {
    Device& d = SharedDevice();
    if (d.framework.Device() == nullptr) {
        state.SkipWithError("software device did not open");
        return;
    }
    const MeshPicker& picker = SharedPicker();
    const PickView view = StartupView();
    using Clock = std::chrono::steady_clock;
    Clock::duration picks{};
    Clock::duration frames{};
    for (auto _ : state) {
        const auto start = Clock::now();
        PickBatch(picker, view);
        const auto middle = Clock::now();
        DrawFrame(d);
        picks += middle - start;
        frames += Clock::now() - middle;
    }
    const double n = static_cast<double>(state.iterations());
    const double pickMs =
        std::chrono::duration<double, std::milli>(picks).count() / (n * kPicksPerBatch);
    const double frameMs = std::chrono::duration<double, std::milli>(frames).count() / n;
    state.counters["pick_ms"] = pickMs;
    state.counters["frame_ms"] = frameMs;
    state.counters["pick_per_frame"] = pickMs / frameMs;
}

}  // namespace

BENCHMARK(BuildPicker)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Pick)->Unit(benchmark::kMicrosecond);
BENCHMARK(FacesAtUv)->Unit(benchmark::kMicrosecond);
BENCHMARK(Seams)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(PickOverFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
