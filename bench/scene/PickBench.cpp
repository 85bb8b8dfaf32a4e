// Picking on a 1M-face sphere against the other costs of the same mesh in the same run:
// building the picker's trees and finding the seams once, each against a one-thread parse of
// the same mesh from its SKN file (BuildOverParse, measured pair by pair), and drawing one
// frame of it on the software device at the view's start-up size. PickOverFrame times a
// batch of picks and a frame in every iteration, so its ratio is what one pick costs in
// frames, under the same machine load.
//
//   scene_pick_bench [benchmark options]     "picker_per_parse" and "seams_per_parse": the
//                                            medians of the pairs' ratios

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "LitSoftwareDevice.h"
#include "Percentile.h"
#include "framework/RenderFramework.h"
#include "mesh/CMeshList.h"
#include "scene/MeshPicker.h"
#include "scene/MeshSeams.h"

using namespace kelo;

namespace {

// The render control's size in the viewer's window, and the scene's start-up camera.
constexpr int kWidth = 330;
constexpr int kHeight = 280;
constexpr float kDistance = 2.0f;
constexpr int kPicksPerBatch = 64;

// The SKN text of a unit sphere of 2 x rings x segments faces over (rings + 1) x
// (segments + 1) vertices, each face turned to face outwards; numbers with six decimals,
// as an exporter writes them.
std::string SphereSkn(int rings, int segments) {
    const int columns = segments + 1;
    struct Position {
        float x, y, z;
    };
    std::vector<Position> at;
    at.reserve(static_cast<size_t>(rings + 1) * columns);
    for (int i = 0; i <= rings; ++i) {
        for (int j = 0; j <= segments; ++j) {
            const float theta = std::numbers::pi_v<float> * static_cast<float>(i) / rings;
            const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / segments;
            at.push_back({std::sin(theta) * std::cos(phi), std::cos(theta),
                          std::sin(theta) * std::sin(phi)});
        }
    }
    std::string text = "bench sphere\n1\nfaces " + std::to_string(2 * rings * segments) + "\n";
    char line[160];
    auto add = [&](int a, int b, int c) {
        // Front faces have (b - a) x (c - a) towards the eye: outwards, on a sphere.
        const Position &pa = at[a], &pb = at[b], &pc = at[c];
        const float e1[3] = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
        const float e2[3] = {pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        if (n[0] * (pa.x + pb.x + pc.x) + n[1] * (pa.y + pb.y + pc.y) +
                n[2] * (pa.z + pb.z + pc.z) <
            0) {
            std::swap(b, c);
        }
        std::snprintf(line, sizeof line, "%d %d %d\n", a, b, c);
        text += line;
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            const int a = i * columns + j;
            add(a, a + columns, a + columns + 1);
            add(a, a + columns + 1, a + 1);
        }
    }
    text += "texture coordinates follow, one per vertex\n" + std::to_string(at.size()) + "\n";
    for (int i = 0; i <= rings; ++i) {
        for (int j = 0; j <= segments; ++j) {
            std::snprintf(line, sizeof line, "%.6f %.6f\n", static_cast<float>(j) / segments,
                          static_cast<float>(i) / rings);
            text += line;
        }
    }
    text += "positions " + std::to_string(at.size()) + "\n";
    for (const Position& p : at) {
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f %.6f %.6f\n", p.x, p.y, p.z, p.x, p.y,
                      p.z);
        text += line;
    }
    return text;
}

std::string g_meshFile;

// The 500 x 1000 x 2 sphere (a million faces) as a file, written once per run and removed
// at exit.
const std::string& MillionFacesFile() {
    if (g_meshFile.empty()) {
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("kelo_pick_bench_" + std::to_string(getpid()) + ".skn");
        const std::string text = SphereSkn(500, 1000);
        std::FILE* out = std::fopen(file.c_str(), "w");
        if (out != nullptr) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        g_meshFile = file.string();
        std::atexit([] { std::remove(g_meshFile.c_str()); });
    }
    return g_meshFile;
}

// The file read on one thread, as a smaller mesh (or an older reader) is read: the baseline
// the builds are held to. Null when it could not be read.
std::unique_ptr<CMeshList> ReadOneThread() {
    auto list = std::make_unique<CMeshList>();
    SknReadOptions options;
    options.threads = 1;
    options.parallelFromBytes = SIZE_MAX;
    if (!list->ReadSkn(MillionFacesFile(), nullptr, options)) {
        return nullptr;
    }
    return list;
}

std::span<const MeshVertex> TriangleList(const CSkinMesh& mesh) {
    return {mesh.Vertices(), 3 * static_cast<size_t>(mesh.FaceCount())};
}

// The triangle list of the million faces, read once.
const std::vector<MeshVertex>& MillionFaces() {
    static const std::vector<MeshVertex> list = [] {
        const std::unique_ptr<CMeshList> read = ReadOneThread();
        if (read == nullptr) {
            return std::vector<MeshVertex>{};
        }
        const std::span<const MeshVertex> corners = TriangleList(*read->First());
        return std::vector<MeshVertex>(corners.begin(), corners.end());
    }();
    return list;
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

// The one-thread parse, the picker's build (its copy of the mesh included) and the seams,
// one after another in every iteration, the builds both shared out (as the viewer makes
// them) and on the calling thread alone; each ratio is the median of the iterations' own.
// "*_cores" is the processor time a shared build took over its wall time: how far it spread
// on the machine as it was.
void BuildOverParse(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    auto cpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
               usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
    };
    std::vector<double> parse, picker, seams, pickerAlone, seamsAlone, pickerCores, seamsCores;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::unique_ptr<CMeshList> read = ReadOneThread();
        const auto parsed = Clock::now();
        if (read == nullptr) {
            state.SkipWithError("the sphere did not read");
            return;
        }
        // From the mesh as read, as the viewer builds them: the picker from a copy of the
        // indexed form taken on the thread that owns the mesh, the seams from the mesh itself.
        const CSkinMesh& mesh = *read->First();
        for (const BuildOn on : {BuildOn::Parts, BuildOn::CallingThread}) {
            const double cpu0 = cpuMs();
            const auto built = Clock::now();
            {
                const MeshPicker made(PickMesh::Of(mesh), on);
                benchmark::DoNotOptimize(made.FaceCount());
            }
            const double cpu1 = cpuMs();
            const auto seamsStart = Clock::now();
            benchmark::DoNotOptimize(FindSeams(mesh, on).size());
            const auto end = Clock::now();
            const double cpu2 = cpuMs();
            const double p = ms(seamsStart - built);
            const double q = ms(end - seamsStart);
            if (on == BuildOn::Parts) {
                picker.push_back(p);
                seams.push_back(q);
                pickerCores.push_back((cpu1 - cpu0) / p);
                seamsCores.push_back((cpu2 - cpu1) / q);
            } else {
                pickerAlone.push_back(p);
                seamsAlone.push_back(q);
            }
        }
        parse.push_back(ms(parsed - start));
    }
    auto per = [&](const std::vector<double>& v) {
        std::vector<double> r;
        for (size_t k = 0; k < v.size(); ++k) {
            r.push_back(v[k] / parse[k]);
        }
        return Percentile(r, 0.5);
    };
    state.counters["parse_ms"] = Percentile(parse, 0.5);
    state.counters["picker_ms"] = Percentile(picker, 0.5);
    state.counters["seams_ms"] = Percentile(seams, 0.5);
    state.counters["picker_per_parse"] = per(picker);
    state.counters["seams_per_parse"] = per(seams);
    state.counters["one_thread_picker_per_parse"] = per(pickerAlone);
    state.counters["one_thread_seams_per_parse"] = per(seamsAlone);
    state.counters["picker_cores"] = Percentile(pickerCores, 0.5);
    state.counters["seams_cores"] = Percentile(seamsCores, 0.5);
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

BENCHMARK(BuildOverParse)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BuildPicker)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Pick)->Unit(benchmark::kMicrosecond);
BENCHMARK(FacesAtUv)->Unit(benchmark::kMicrosecond);
BENCHMARK(Seams)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Frame)->Unit(benchmark::kMillisecond);
BENCHMARK(PickOverFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
