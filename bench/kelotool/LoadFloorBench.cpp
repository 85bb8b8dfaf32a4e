// kelotool's load path against its floors, whole processes each, in one run:
// - `kelotool info` of a 1M-face mesh against kelo_bare_parse, a bare parallel from_chars
//   pass over the same file with the reader's thread count (target: at most 1.3);
// - `kelotool render` of the same mesh against `info` (target: at most 1.3);
// - the floor under render: kelo_bare_egl_frame, a process that only starts the software
//   renderer and draws one triangle of render's size, against `info` and render against it.
//   Where the bare frame alone is beyond 1.3 of info, render's target is below Mesa's own
//   start on this machine, and render against the bare frame is the figure to follow;
// - the peak resident size of `info` and `render` on 1M and 4M faces, in bytes per face
//   beyond the file's own size, since the mapped file's pages count in it (targets: 40 for
//   info, 89 for render).
// Each ratio is the median of pairs run back to back, so a change in the machine's load
// moves both sides of a pair alike.
//
//   kelotool_floor_bench [PAIRS]   (default 9)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KelotoolProcess.h"

namespace fs = std::filesystem;

namespace {

struct ProcessRun {
    double ms = -1;
    double peakBytes = 0;
    bool ok = false;
};

// `program` with `args`, its standard output to /dev/null: wall time and peak resident size.
ProcessRun Run(const std::string& program, const std::vector<std::string>& args) {
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = StartProgram(program, args);
    if (pid < 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    run.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct PairFigures {
    double ratio = 0;
    double aMs = 0;
    double bMs = 0;
    bool ok = false;
};

// `pairs` runs of a then b; the median of a / b and each side's median time.
PairFigures Pairs(int pairs, const std::string& aProgram, const std::vector<std::string>& aArgs,
                  const std::string& bProgram, const std::vector<std::string>& bArgs) {
    // One of each first, unmeasured: the file's pages and the programs in the page cache.
    Run(aProgram, aArgs);
    Run(bProgram, bArgs);
    std::vector<double> ratios;
    std::vector<double> as;
    std::vector<double> bs;
    for (int k = 0; k < pairs; ++k) {
        const ProcessRun a = Run(aProgram, aArgs);
        const ProcessRun b = Run(bProgram, bArgs);
        if (!a.ok || !b.ok) {
            return {};
        }
        ratios.push_back(a.ms / b.ms);
        as.push_back(a.ms);
        bs.push_back(b.ms);
    }
    return {Median(ratios), Median(as), Median(bs), true};
}

// The median peak of three runs, in bytes per face beyond the file's size; negative when a
// run failed.
double PeakPerFace(const std::vector<std::string>& args, const fs::path& mesh, int faces) {
    std::vector<double> peaks;
    for (int k = 0; k < 3; ++k) {
        const ProcessRun run = Run(KELOTOOL, args);
        if (!run.ok) {
            return -1;
        }
        peaks.push_back(run.peakBytes);
    }
    return (Median(peaks) - static_cast<double>(fs::file_size(mesh))) / faces;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const fs::path dir =
        fs::temp_directory_path() / ("kelo_floor_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Mesh {
        const char* label;
        int rings;
        int segments;
        fs::path path;
        int faces() const { return 2 * rings * segments; }
    };
    std::vector<Mesh> meshes = {{"1M", 1000, 500, {}}, {"4M", 2000, 1000, {}}};
    for (Mesh& m : meshes) {
        m.path = dir / (std::string("m-floor-HEAD-") + m.label + ".skn");
        WriteSphereSkn(m.path, m.rings, m.segments);
    }
    const std::string big = meshes[0].path.string();
    const std::string png = (dir / "out.png").string();
    const std::vector<std::string> info = {"info", big};
    const std::vector<std::string> render = {"render", "--out", png, big};

    int failures = 0;
    const PairFigures infoPairs = Pairs(pairs, KELOTOOL, info, BARE_PARSE, {big});
    if (infoPairs.ok) {
        std::printf(
            "info 1M against a bare parallel from_chars process: %.2f (%.1f ms / %.1f ms)"
            "  target <= 1.3\n",
            infoPairs.ratio, infoPairs.aMs, infoPairs.bMs);
    } else {
        std::printf("info 1M against the bare pass: a run failed\n");
        ++failures;
    }
    const PairFigures renderPairs = Pairs(pairs, KELOTOOL, render, KELOTOOL, info);
    if (renderPairs.ok) {
        std::printf("render 1M against info 1M: %.2f (%.1f ms / %.1f ms)  target <= 1.3\n",
                    renderPairs.ratio, renderPairs.aMs, renderPairs.bMs);
    } else {
        std::printf("render 1M against info 1M: a run failed\n");
        ++failures;
    }
    const PairFigures eglPairs = Pairs(pairs, BARE_EGL_FRAME, {}, KELOTOOL, info);
    const PairFigures overEgl = Pairs(pairs, KELOTOOL, render, BARE_EGL_FRAME, {});
    if (eglPairs.ok && overEgl.ok) {
        std::printf("bare EGL frame against info 1M: %.2f (%.1f ms / %.1f ms)\n", eglPairs.ratio,
                    eglPairs.aMs, eglPairs.bMs);
        std::printf("render 1M against the bare EGL frame: %.2f (%.1f ms / %.1f ms)\n",
                    overEgl.ratio, overEgl.aMs, overEgl.bMs);
    } else {
        std::printf("the bare EGL frame: a run failed\n");
        ++failures;
    }
    std::printf("\npeak resident size, bytes per face beyond the file's size (median of 3)\n");
    std::printf("%-6s %10s %12s %12s\n", "mesh", "file MB", "info", "render");
    for (const Mesh& m : meshes) {
        const double infoPeak = PeakPerFace({"info", m.path.string()}, m.path, m.faces());
        const double renderPeak =
            PeakPerFace({"render", "--out", png, m.path.string()}, m.path, m.faces());
        failures += infoPeak < 0 || renderPeak < 0;
        std::printf("%-6s %10.1f %12.1f %12.1f\n", m.label,
                    static_cast<double>(fs::file_size(m.path)) / 1e6, infoPeak, renderPeak);
    }
    std::printf("targets: info <= 40, render <= 89\n");
    fs::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
