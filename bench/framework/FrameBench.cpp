// One frame on the software device at the view's size: clear, one triangle list, read-back.
// Each size runs through RenderDevice and as bare OpenGL calls on the same context and
// buffers; DeviceOverBare runs both in every iteration, so its ratio is the device's own cost.

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "LitSoftwareDevice.h"
#include "framework/RenderFramework.h"

using namespace kelo;

namespace {

constexpr int kWidth = 330;
constexpr int kHeight = 280;

struct Vertex {
    float x, y, z, nx, ny, nz, tu, tv;
};

// Small triangles scattered over the view, like a dense mesh seen whole.
const std::vector<Vertex>& Triangles(int count) {
    static std::map<int, std::vector<Vertex>> cache;
    auto& vertices = cache[count];
    if (vertices.empty()) {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> position(-0.9f, 0.9f);
        std::uniform_real_distribution<float> depth(0.1f, 0.9f);
        std::uniform_real_distribution<float> offset(0.0f, 0.04f);
        vertices.reserve(static_cast<size_t>(count) * 3);
        for (int i = 0; i < count; ++i) {
            const float x = position(random);
            const float y = position(random);
            const float z = depth(random);
            const float d = offset(random) + 0.01f;
            vertices.push_back({x, y, z, 0, 0, 1, 0, 0});
            vertices.push_back({x + d * 0.5f, y + d, z, 0, 0.6f, 0.8f, 0.5f, 1});
            vertices.push_back({x + d, y, z, 0.6f, 0, 0.8f, 1, 0});
        }
    }
    return vertices;
}

using Device = LitSoftwareDevice;

Device& SharedDevice() {
    static Device device(kWidth, kHeight);
    return device;
}

void DrawThroughDevice(Device& d, const std::vector<Vertex>& vertices) {
    RenderDevice* device = d.framework.Device();
    int w = 0;
    int h = 0;
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0x9FFA, 1.0f, 0);
    device->BeginScene();
    device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, vertices.data(),
                          static_cast<uint32_t>(vertices.size()), 0);
    device->EndScene();
    d.framework.ReadBackBuffer(d.pixels, w, h);
    benchmark::DoNotOptimize(d.pixels.data());
}

// The same frame as plain fixed-function calls on the device's context and back buffer,
// setting the states the device would, as a hand-written renderer would.
void DrawBare(Device& d, const std::vector<Vertex>& vertices, std::vector<uint8_t>& pixels) {
    // A clear of nothing makes the context current with the back buffer bound.
    d.framework.Device()->Clear(0, 0, 1.0f, 0);
    const Matrix identity = IdentityMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&identity.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&identity.m[0][0]);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float white[4] = {1, 1, 1, 1};
    const float toLight[4] = {0, 0, 1, 0};
    const float none[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_POSITION, toLight);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
    glNormalPointer(GL_FLOAT, sizeof(Vertex), &vertices[0].nx);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].tu);
    glClearColor(0, 0.62f, 0.98f, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    benchmark::DoNotOptimize(pixels.data());
}

// The shared device, or null with the benchmark skipped when it could not be opened.
Device* OpenDeviceOrSkip(benchmark::State& state) {
    Device& d = SharedDevice();
    if (d.framework.Device() == nullptr) {
        state.SkipWithError("software device did not open");
        return nullptr;
    }
    return &d;
}

void DeviceFrame(benchmark::State& state) {
    Device* shared = OpenDeviceOrSkip(state);
    if (shared == nullptr) {
        return;
    }
    Device& d = *shared;
    const auto& vertices = Triangles(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DrawThroughDevice(d, vertices);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BareGlFrame(benchmark::State& state) {
    Device* shared = OpenDeviceOrSkip(state);
    if (shared == nullptr) {
        return;
    }
    Device& d = *shared;
    const auto& vertices = Triangles(static_cast<int>(state.range(0)));
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        DrawBare(d, vertices, pixels);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Both frames in every iteration, in alternating order, so that load from elsewhere on the
// machine falls on both alike: "ratio" is device time over bare time.
void DeviceOverBare(benchmark::State& state) {
    Device* shared = OpenDeviceOrSkip(state);
    if (shared == nullptr) {
        return;
    }
    Device& d = *shared;
    const auto& vertices = Triangles(static_cast<int>(state.range(0)));
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    using Clock = std::chrono::steady_clock;
    Clock::duration bare{};
    Clock::duration device{};
    bool bareFirst = true;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool barePass = (pass == 0) == bareFirst;
            const auto start = Clock::now();
            if (barePass) {
                DrawBare(d, vertices, pixels);
                bare += Clock::now() - start;
            } else {
                DrawThroughDevice(d, vertices);
                device += Clock::now() - start;
            }
        }
        bareFirst = !bareFirst;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["bare_ms"] =
        std::chrono::duration<double, std::milli>(bare).count() / iterations;
    state.counters["device_ms"] =
        std::chrono::duration<double, std::milli>(device).count() / iterations;
    state.counters["ratio"] =
        std::chrono::duration<double>(device).count() / std::chrono::duration<double>(bare).count();
}

}  // namespace

BENCHMARK(BareGlFrame)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceFrame)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceOverBare)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
