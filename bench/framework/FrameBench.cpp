// One frame on the software device at the view's size: clear, one triangle list, read-back.
// Each size runs twice side by side: through RenderDevice, and as bare OpenGL calls on the
// same context and buffers, so the ratio of the two is the device's own cost.

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "framework/RenderFramework.h"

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

struct Device {
    OffscreenTarget target{kWidth, kHeight};
    RenderFramework framework;
    std::vector<uint8_t> pixels;

    Device() {
        if (Failed(framework.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer))) {
            return;
        }
        RenderDevice* device = framework.d3dDevice();
        device->SetMaterial(FillMaterial(1, 1, 1, 1));
        device->SetLight(0, FillLight(LIGHT_DIRECTIONAL, 0, 0, -1));
        device->LightEnable(0, true);
        device->SetRenderState(RenderState::Lighting, 1);
        device->SetRenderState(RenderState::Ambient, 0);
    }
};

Device& SharedDevice() {
    static Device device;
    return device;
}

void DeviceFrame(benchmark::State& state) {
    Device& d = SharedDevice();
    RenderDevice* device = d.framework.d3dDevice();
    if (device == nullptr) {
        state.SkipWithError("software device did not open");
        return;
    }
    const auto& vertices = Triangles(static_cast<int>(state.range(0)));
    int w = 0;
    int h = 0;
    for (auto _ : state) {
        device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0x9FFA, 1.0f, 0);
        device->BeginScene();
        device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, vertices.data(),
                              static_cast<uint32_t>(vertices.size()), 0);
        device->EndScene();
        d.framework.ReadBackBuffer(d.pixels, w, h);
        benchmark::DoNotOptimize(d.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same frame as plain fixed-function calls: the states the device would leave set are
// set once before the loop, as a hand-written renderer would.
void BareGlFrame(benchmark::State& state) {
    Device& d = SharedDevice();
    if (d.framework.d3dDevice() == nullptr) {
        state.SkipWithError("software device did not open");
        return;
    }
    // Any device call makes the context current with the back buffer bound.
    d.framework.d3dDevice()->Clear(CLEAR_TARGET, 0, 1.0f, 0);
    const auto& vertices = Triangles(static_cast<int>(state.range(0)));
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
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_POSITION, toLight);
    glShadeModel(GL_SMOOTH);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
    glNormalPointer(GL_FLOAT, sizeof(Vertex), &vertices[0].nx);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertices[0].tu);
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        glClearColor(0, 0.62f, 0.98f, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BareGlFrame)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DeviceFrame)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
