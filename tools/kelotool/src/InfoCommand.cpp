#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "mesh/CMeshList.h"
#include "platform/ShownName.h"
#include "platform/Trace.h"

using namespace kelo;

namespace {

constexpr const char* kUsage = "usage: kelotool info [--dump] FILE.skn\n";

// The triangle list's record k, read through the indexed form while the mesh holds one, so
// that the list's records (96 bytes a face) are never made for a command that only reads.
class ListReader {
public:
    explicit ListReader(const CSkinMesh& mesh)
        : m_records(mesh.TriangleIndices() != nullptr ? mesh.IndexedRecords() : mesh.Vertices()),
          m_indices(mesh.TriangleIndices()) {}
    const MeshVertex& operator[](size_t k) const {
        return m_indices != nullptr ? m_records[m_indices[k]] : m_records[k];
    }

private:
    const MeshVertex* m_records;
    const uint32_t* m_indices;
};

void PrintDump(const CSkinMesh& mesh) {
    // Millions of lines for a large mesh: format into one buffer, write in large pieces.
    std::string out;
    out.reserve(1 << 20);
    char line[256];
    const ListReader list(mesh);
    for (int k = 0; k < mesh.VertexCount(); ++k) {
        const MeshVertex& v = list[static_cast<size_t>(k)];
        const int n = std::snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n",
                                    v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu, v.tv);
        out.append(line, static_cast<size_t>(n));
        if (out.size() > (1 << 20) - sizeof line) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int RunInfo(const CommandArgs& args, const ToolOptions& /*options*/) {
    bool dump = false;
    CommandLine line("info", kUsage);
    line.Flag("--dump", dump);
    std::vector<std::string> files;
    if (const std::optional<int> stop = line.Parse(args, files)) {
        return *stop;
    }
    std::string file;
    if (const std::optional<int> stop = line.One(files, "file", file)) {
        return *stop;
    }
    const std::string* path = &file;

    CMeshList list;
    SknReport report;
    platform::Result read;
    {
        // The reader's debugger trace would be a second line on standard error; the error
        // line below already says the file could not be opened.
        platform::TraceCapture quiet;
        read = list.ReadSkn(*path, &report);
    }
    if (!read) {
        std::fprintf(stderr, "Error loading SKN file: %s: %s\n", platform::ShownName(*path).c_str(),
                     read.Why().c_str());
        return 1;
    }
    const CSkinMesh& mesh = *list.First();
    std::printf("faces: %d\nvertices: %d\npositions: %d\ntriangle vertices: %d\n", report.faces,
                report.vertices, report.positions, mesh.VertexCount());
    if (mesh.VertexCount() == 0) {
        std::printf("bounds: none\n");
    } else {
        const ListReader v(mesh);
        float lo[3] = {v[0].x, v[0].y, v[0].z};
        float hi[3] = {v[0].x, v[0].y, v[0].z};
        // In list order, as a stray NaN is kept or passed over by where it stands.
        for (size_t k = 1; k < static_cast<size_t>(mesh.VertexCount()); ++k) {
            const float p[3] = {v[k].x, v[k].y, v[k].z};
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
        std::printf("bounds: %.9g %.9g %.9g %.9g %.9g %.9g\n", lo[0], lo[1], lo[2], hi[0], hi[1],
                    hi[2]);
    }
    if (dump) {
        PrintDump(mesh);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
