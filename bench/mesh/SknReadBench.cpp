// ReadSkn against the same file read with formatted stream extraction, and against a bare
// from_chars pass over its bytes (the practical limit), side by side in one run; then the
// peak memory of one read, measured in a fresh child process.
//
//   mesh_read_bench [benchmark options]      the ratios and the memory table at the end

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mesh/CMeshList.h"
#include "platform/MappedFile.h"

using namespace kelo;

namespace fs = std::filesystem;

namespace {

// The path stays empty until main has written the file, so nothing may open an entry before then.
struct BenchFile {
    const char* label;
    int faces;
    std::string path;
};

// An entry's index is the benchmarks' first argument and part of the names main looks up
// afterwards. A third entry would also need the registrations below widened, or its ratios would
// print as 0. The last entry is the one used for the paired ratio.
std::vector<BenchFile> g_files = {{"100k", 100'000, ""}, {"1M", 1'000'000, ""}};

// A mesh of `faces` faces over half as many vertices, numbers written as an exporter would.
std::string WriteFile(const fs::path& dir, const BenchFile& f) {
    const fs::path path = dir / (std::string("bench-") + f.label + ".skn");
    std::FILE* out = std::fopen(path.c_str(), "w");
    const int vertices = f.faces / 2;
    std::fprintf(out, "bench mesh\n1\nfaces %d\n", f.faces);
    for (int k = 0; k < f.faces; ++k) {
        // Faces come in pairs that share an edge: k = 0 and 1 give 0 1 1000 and 0 1 1001, and k =
        // 2 moves on to 1 2 1001. The remainders wrap the last faces back to the first vertices,
        // so that every index stays below the vertex count.
        const int a = (k / 2) % vertices;
        std::fprintf(out, "%d %d %d\n", a, (a + 1) % vertices, (a + 1000 + k % 2) % vertices);
    }
    // This heading must stay six words long, because StreamReadSkn and BarePass both skip exactly
    // six before they read the count.
    std::fprintf(out, "texture coordinates follow, one per vertex\n%d\n", vertices);
    for (int k = 0; k < vertices; ++k) {
        // Both coordinates stay within 0 to 1: u runs through 1000 steps and v rises one step
        // after each run, so k = 1999 gives u = 1 and v = 1/999.
        std::fprintf(out, "%.6f %.6f\n", (k % 1000) / 999.0, (k / 1000 % 1000) / 999.0);
    }
    std::fprintf(out, "positions %d\n", vertices);
    for (int k = 0; k < vertices; ++k) {
        // The points wind round a cylinder of radius 0.7 while z climbs from -0.5 to just under
        // 0.5. The normal is the same sine and cosine without the radius, so it has unit length.
        const double t = k * 0.001;
        std::fprintf(out, "%.6f %.6f %.6f %.6f %.6f %.6f\n", 0.7 * std::sin(t), 0.7 * std::cos(t),
                     -0.5 + k / double(vertices), std::sin(t), std::cos(t), 0.0);
    }
    std::fclose(out);
    return path.string();
}

// The plain way: the file stream's formatted extraction, building the same mesh.
std::unique_ptr<CSkinMesh> StreamReadSkn(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return nullptr;
    }
    std::string word;
    int leading = 0;
    int faceCount = 0;
    in >> word >> word >> leading >> word >> faceCount;
    auto mesh = std::make_unique<CSkinMesh>();
    mesh->AllocFaces(faceCount);
    CMeshFace* faces = mesh->MutableFaces();
    for (int k = 0; k < faceCount; ++k) {
        in >> faces[k].i0 >> faces[k].i1 >> faces[k].i2;
    }
    // Skips the six words of the texture heading; the vertex count comes right after them.
    for (int w = 0; w < 6; ++w) {
        in >> word;
    }
    int vertexCount = 0;
    in >> vertexCount;
    mesh->AllocVertices(vertexCount);
    for (int k = 0; k < vertexCount; ++k) {
        // Position and normal start at zero here; the positions section fills them in later.
        MeshVertex v{};
        in >> v.tu >> v.tv;
        mesh->SetVertex(k, v);
    }
    int positionCount = 0;
    in >> word >> positionCount;
    for (int k = 0; k < positionCount; ++k) {
        // Takes the stored vertex back first, so that writing it again keeps the texture
        // coordinates read in the section before.
        MeshVertex v = mesh->GetVertex(k);
        in >> v.x >> v.y >> v.z >> v.nx >> v.ny >> v.nz;
        mesh->SetVertex(k, v);
    }
    mesh->ExpandFaces();
    // A failed extraction leaves the stream failed, so this one check covers every number read
    // above. The move is needed because a local inside a conditional expression is not moved from
    // implicitly.
    return in.fail() ? nullptr : std::move(mesh);
}

// Every token of the file converted with from_chars and nothing built: the limit of any
// reader that must look at each number.
double BarePass(std::string_view bytes) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    // from_chars does not step over leading white space, so both number readers call this first.
    // The range from tab to carriage return takes in the line ends as well.
    const auto skip = [&] {
        while (p != end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) {
            ++p;
        }
    };
    const auto word = [&] {
        skip();
        while (p != end && !(*p == ' ' || (*p >= '\t' && *p <= '\r'))) {
            ++p;
        }
    };
    const auto integer = [&] {
        skip();
        int v = 0;
        p = std::from_chars(p, end, v).ptr;
        return v;
    };
    const auto real = [&] {
        skip();
        float v = 0;
        p = std::from_chars(p, end, v).ptr;
        return v;
    };
    // Adding up every value gives the conversions a result that is used; otherwise the compiler
    // could drop the work being timed.
    double sum = 0;
    // The header in order: two title words, the number 1, the word before the face count, then the
    // count itself.
    word();
    word();
    integer();
    word();
    const int faces = integer();
    for (int k = 0; k < 3 * faces; ++k) {
        sum += integer();
    }
    for (int w = 0; w < 6; ++w) {
        word();
    }
    const int vertices = integer();
    for (int k = 0; k < 2 * vertices; ++k) {
        sum += real();
    }
    word();
    const int positions = integer();
    for (int k = 0; k < 6 * positions; ++k) {
        sum += real();
    }
    return sum;
}

// range(0): the file; range(1): threads (0: one per core).
void BM_ReadSkn(benchmark::State& state) {
    const BenchFile& f = g_files[static_cast<size_t>(state.range(0))];
    const SknReadOptions options{static_cast<unsigned>(state.range(1)), 0};
    unsigned threads = 1;
    for (auto _ : state) {
        CMeshList list;
        SknReport report;
        if (!list.ReadSkn(f.path, &report, options)) {
            state.SkipWithError("ReadSkn failed");
        }
        // Kept for the label: with 0 threads asked for, only the report tells how many the read
        // really used.
        threads = report.threadsUsed;
        benchmark::DoNotOptimize(list.First());
        // Freeing the mesh is not part of reading it.
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
    }
    state.SetLabel(std::string(f.label) + ", " + std::to_string(threads) + " threads");
    // Throughput is counted in bytes of the SKN text, so the three benchmarks can be compared on
    // the same file.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(f.path)));
}

void BM_StreamExtraction(benchmark::State& state) {
    const BenchFile& f = g_files[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        std::unique_ptr<CSkinMesh> mesh = StreamReadSkn(f.path);
        if (!mesh) {
            state.SkipWithError("stream read failed");
        }
        benchmark::DoNotOptimize(mesh.get());
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.SetLabel(f.label);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(f.path)));
}

void BM_BareFromChars(benchmark::State& state) {
    const BenchFile& f = g_files[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        // Opened anew in every iteration, so that mapping and unmapping the file count as part of
        // the limit.
        platform::MappedFile file;
        if (!file.Open(f.path)) {
            state.SkipWithError("cannot open the file");
            break;
        }
        benchmark::DoNotOptimize(BarePass(file.Bytes()));
    }
    state.SetLabel(f.label);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(f.path)));
}

// The arguments become part of the names, such as BM_ReadSkn/1/0 for the 1M file on all cores, and
// main finds the times by these names. All three benchmarks need the same unit, because their
// times are divided by one another as they stand.
BENCHMARK(BM_ReadSkn)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamExtraction)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFromChars)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration (the median when repeated) to print the
// ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            // A median always replaces what is stored, while a single run is stored only when the
            // name has no time yet. Both carry the same run name, so repeated runs end with their
            // median.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_times[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && !m_times.count(name)) {
                m_times[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Gives 0 for a benchmark that was filtered out or failed; main tests its divisors for that
    // before dividing.
    double Time(const std::string& name) const {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> m_times;
};

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// One-thread ReadSkn against the bare pass, run back to back `pairs` times: the median of
// the pairs' ratios, so that the machine's load, which changes over a run, moves both
// sides of a pair alike.
void PrintPairedRatio(const BenchFile& f, int pairs) {
    const SknReadOptions oneThread{1, 0};
    std::vector<double> ratios;
    std::vector<double> reads;
    std::vector<double> bares;
    // Runs pairs + 1 rounds, since round 0 is not recorded: 9 pairs take 10 rounds.
    for (int k = 0; k <= pairs; ++k) {
        auto start = std::chrono::steady_clock::now();
        CMeshList list;
        if (!list.ReadSkn(f.path, nullptr, oneThread)) {
            std::printf("%s: ReadSkn failed\n", f.label);
            return;
        }
        // Taken before the list is cleared, so that freeing the mesh is not counted, as in
        // BM_ReadSkn.
        const double read = Ms(start);
        list.Clear();
        start = std::chrono::steady_clock::now();
        platform::MappedFile file;
        if (!file.Open(f.path)) {
            return;
        }
        benchmark::DoNotOptimize(BarePass(file.Bytes()));
        const double bare = Ms(start);
        // The first pair warms the page cache and the heap.
        if (k > 0) {
            ratios.push_back(read / bare);
            reads.push_back(read);
            bares.push_back(bare);
        }
    }
    // Takes its vector by value, so sorting leaves the caller's order alone. With 9 values it
    // picks index 4, the true middle; an even count would give the upper of the two middle ones.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf(
        "\n%s, one thread: ReadSkn / bare pass %.2f (median of %d pairs: %.1f ms / "
        "%.1f ms)  target <= 1.1\n",
        f.label, median(ratios), pairs, median(reads), median(bares));
}

// The peak of the whole process so far, in units of 1024 bytes on Linux. It never goes down, which
// is why each file is measured in a process of its own.
long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// In the child: one read, and the growth of the peak resident size it caused.
int MeasurePeak(const char* path) {
    const long before = MaxRssKb();
    CMeshList list;
    if (!list.ReadSkn(path)) {
        return 1;
    }
    // These two numbers are what main scans from the child's output, in this order.
    std::printf("%ld %d\n", MaxRssKb() - before, list.First()->FaceCount());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before anything is written or measured: the child is this same program, and would
    // otherwise run the whole benchmark again and start children of its own.
    if (argc == 3 && std::string(argv[1]) == "--peak-of") {
        return MeasurePeak(argv[2]);
    }
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/kelo-bench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    for (BenchFile& f : g_files) {
        f.path = WriteFile(dir, f);
    }

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-6s %8s %-18s %18s %20s\n", "file", "MB", "ReadSkn", "stream / ReadSkn",
                "ReadSkn / bare pass");
    for (size_t k = 0; k < g_files.size(); ++k) {
        const std::string arg = std::to_string(k);
        const double stream = reporter.Time("BM_StreamExtraction/" + arg);
        const double bare = reporter.Time("BM_BareFromChars/" + arg);
        for (const char* threads : {"1", "0"}) {
            const double read = reporter.Time("BM_ReadSkn/" + arg + "/" + threads);
            // The two ratios read in opposite directions. With 500 ms for the stream, 50 ms for
            // ReadSkn and 40 ms for the bare pass, the row shows 10.00x, where more is better, and
            // 1.25x, where 1 is the limit.
            std::printf("%-6s %8.1f %-18s %17.2fx %19.2fx\n", g_files[k].label,
                        fs::file_size(g_files[k].path) / 1e6,
                        *threads == '1' ? "one thread" : "all cores", read > 0 ? stream / read : 0,
                        bare > 0 ? read / bare : 0);
        }
    }

    PrintPairedRatio(g_files.back(), 9);

    std::printf("\n%-6s %10s %16s %16s %14s\n", "file", "file MB", "final mesh MB", "file+mesh MB",
                "peak read MB");
    for (const BenchFile& f : g_files) {
        // Names the running program by the parent's process id, whatever the working directory.
        // /proc/self would not do, because the shell that popen starts would resolve it to itself.
        const std::string command =
            "'/proc/" + std::to_string(getpid()) + "/exe' --peak-of '" + f.path + "'";
        std::FILE* child = popen(command.c_str(), "r");
        long peakKb = 0;
        int faces = 0;
        // A child whose read failed prints nothing, so fewer than two numbers means there is no
        // measurement.
        const bool measured =
            child != nullptr && std::fscanf(child, "%ld %d", &peakKb, &faces) == 2;
        if (child != nullptr) {
            pclose(child);
        }
        // In units of 10^6 bytes, like the other columns; the child's peak is converted to match,
        // so 100,000 kB shows as 102.4. The mesh size below counts half a vertex per face, the
        // proportion WriteFile uses.
        const double fileMb = fs::file_size(f.path) / 1e6;
        // The indexed mesh: the faces (which are the list's indices) and the file's vertices.
        const double meshMb = faces * (sizeof(CMeshFace) + sizeof(MeshVertex) / 2.0) / 1e6;
        if (measured) {
            std::printf("%-6s %10.1f %16.1f %16.1f %14.1f\n", f.label, fileMb, meshMb,
                        fileMb + meshMb, peakKb * 1024 / 1e6);
        } else {
            std::printf("%-6s peak not measured\n", f.label);
        }
    }
    fs::remove_all(dir);
    return 0;
}
