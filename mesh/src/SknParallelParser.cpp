// The parallel way: the bytes after the face count are cut into chunks at white space;
// one pass counts the tokens that start in each chunk, which gives every token its index
// in the file and so its place (face index, texture coordinate, position value, or a
// word to pass over). A second pass converts each chunk's records where they stand.
// A record belongs to the chunk where its first token starts and may run into the next.

#include <algorithm>
#include <atomic>

#include "SknParser.h"
#include "SknScanner.h"
#include "platform/ParallelFor.h"

namespace kelo {

namespace mesh_detail {
namespace {

constexpr ptrdiff_t kLongestToken = 65536;
constexpr unsigned kChunksPerThread = 4;

struct Chunk {
    const char* begin = nullptr;
    const char* end = nullptr;
    int64_t firstToken = 0;  // index, counted from the first token after the face count
    int64_t tokens = 0;
};

// The token indices of each part of the file, counted from the first face index.
struct Layout {
    int64_t faces = 0;
    int64_t vertices = 0;
    int64_t positions = 0;
    [[nodiscard]] int64_t TexCoordCount() const { return 3 * faces + 6; }
    [[nodiscard]] int64_t TexCoordsBegin() const { return 3 * faces + 7; }
    [[nodiscard]] int64_t PositionCount() const { return TexCoordsBegin() + 2 * vertices + 1; }
    [[nodiscard]] int64_t PositionsBegin() const { return PositionCount() + 1; }
    [[nodiscard]] int64_t End() const { return PositionsBegin() + 6 * positions; }
};

// 1 for the classic locale's white space, 0 for any other byte, without a branch.
inline unsigned SpaceBit(char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<unsigned>(u == ' ') |
           static_cast<unsigned>(static_cast<unsigned char>(u - '\t') < 5);
}

// The tokens that start in [begin, end): bytes that are not space after one that is (the
// byte before `begin` is space when `spaceBefore`). Each byte is judged with the one
// before it alone, so that the compiler takes many bytes an instruction; the pass over the
// whole file is then no longer a large share of the parse.
int64_t CountTokenStarts(const char* begin, const char* end, bool spaceBefore) {
    if (begin == end) {
        return 0;
    }
    int64_t tokens = spaceBefore && SpaceBit(*begin) == 0;
    const char* p = begin + 1;
    while (p < end) {
        // Blocks that a 32-bit count holds whatever they contain.
        const char* const stop = p + std::min<ptrdiff_t>(end - p, ptrdiff_t{1} << 20);
        uint32_t block = 0;
        for (; p < stop; ++p) {
            block += SpaceBit(p[-1]) & (SpaceBit(p[0]) ^ 1u);
        }
        tokens += block;
    }
    return tokens;
}

bool EndsToken(const SknScanner& scan) {
    return scan.Remaining() == 0 || SknScanner::IsSpace(scan.Peek());
}

// A token that must stand alone and read whole as an integer.
bool WholeInt(SknScanner& scan, int32_t& out) {
    return scan.Int(out) == Scan::Ok && EndsToken(scan);
}

bool WholeFloat(SknScanner& scan, float& out) {
    return scan.Float(out) == Scan::Ok && EndsToken(scan);
}

class SknParallelParser {
public:
    SknParallelParser(std::string_view bytes, unsigned threads)
        : m_bytes(bytes), m_threads(threads) {}

    std::unique_ptr<CSkinMesh> Run(SknReport& report) {
        SknScanner header(m_bytes);
        int32_t faces = 0;
        if (header.Word() != Scan::Ok || header.Word() != Scan::Ok ||
            header.Int(faces) != Scan::Ok || header.Word() != Scan::Ok ||
            header.Int(faces) != Scan::Ok || faces < 0 || faces > CSkinMesh::kMaxFaces) {
            return nullptr;
        }
        m_layout.faces = faces;
        if (!CutAndCount(m_bytes.substr(header.Offset()))) {
            return nullptr;
        }

        int32_t vertices = 0;
        int32_t positions = 0;
        if (!CountAt(m_layout.TexCoordCount(), vertices)) {
            return nullptr;
        }
        m_layout.vertices = vertices;
        if (!CountAt(m_layout.PositionCount(), positions)) {
            return nullptr;
        }
        m_layout.positions = positions;
        if (m_chunks.back().firstToken + m_chunks.back().tokens < m_layout.End()) {
            return nullptr;
        }

        auto mesh = std::make_unique<CSkinMesh>();
        mesh->AllocFaces(faces);
        mesh->AllocVertices(vertices);
        m_faces = mesh->MutableFaces();
        m_vertices = mesh->MutableVertices();
        const bool converted =
            platform::ParallelFor(static_cast<unsigned>(m_chunks.size()), [this](unsigned k) {
                ConvertChunk(m_chunks[k],
                             k + 1 < m_chunks.size() ? m_chunks[k + 1].firstToken : m_layout.End());
            });
        if (!converted || m_declined.load()) {
            return nullptr;
        }
        mesh->ExpandFaces(m_threads);
        report.faces = faces;
        report.vertices = vertices;
        report.positions = positions;
        report.threadsUsed = static_cast<unsigned>(std::min<size_t>(m_threads, m_chunks.size()));
        return mesh;
    }

private:
    // False, having looked at little of the file, when a chunk cannot start within
    // kLongestToken bytes of its place: no number is that long, so such a file (a hole
    // of NUL bytes, say) is left to the token-by-token reader and its message.
    bool CutAndCount(std::string_view rest) {
        // Several chunks a thread: a thread that a busy machine holds back leaves the chunks
        // it has not begun to the others, and finding where a count stands scans less.
        const size_t n = std::max<size_t>(
            1, std::min<size_t>(size_t{kChunksPerThread} * m_threads, rest.size()));
        const char* const first = rest.data();
        const char* const last = first + rest.size();
        m_chunks.resize(n);
        for (size_t k = 0; k < n; ++k) {
            const char* at = first + rest.size() / n * k;
            // A chunk starts on white space, so that no token is cut in two.
            const char* const place = at;
            while (k > 0 && at != last && !SknScanner::IsSpace(*at)) {
                if (at - place > kLongestToken) {
                    return false;
                }
                ++at;
            }
            m_chunks[k].begin = at;
        }
        for (size_t k = 0; k < n; ++k) {
            m_chunks[k].end = k + 1 < n ? m_chunks[k + 1].begin : last;
        }
        platform::ParallelFor(static_cast<unsigned>(n), [this, first](unsigned k) {
            Chunk& c = m_chunks[k];
            c.tokens = CountTokenStarts(c.begin, c.end,
                                        c.begin == first || SknScanner::IsSpace(c.begin[-1]));
        });
        for (size_t k = 1; k < n; ++k) {
            m_chunks[k].firstToken = m_chunks[k - 1].firstToken + m_chunks[k - 1].tokens;
        }
        return true;
    }

    // A scanner placed before token `index` (counted as in the layout).
    SknScanner ScannerAt(int64_t index) const {
        const auto it =
            std::upper_bound(m_chunks.begin(), m_chunks.end(), index,
                             [](int64_t i, const Chunk& c) { return i < c.firstToken; });
        const Chunk& c = *(it - 1);
        SknScanner scan(std::string_view(
            c.begin, static_cast<size_t>(m_bytes.data() + m_bytes.size() - c.begin)));
        for (int64_t k = c.firstToken; k < index; ++k) {
            scan.Word();
        }
        return scan;
    }

    bool CountAt(int64_t index, int32_t& out) const {
        const Chunk& last = m_chunks.back();
        if (index >= last.firstToken + last.tokens) {
            return false;
        }
        SknScanner scan = ScannerAt(index);
        return WholeInt(scan, out) && out >= 0;
    }

    void ConvertChunk(const Chunk& chunk, int64_t nextChunkToken) {
        SknScanner scan(std::string_view(
            chunk.begin, static_cast<size_t>(m_bytes.data() + m_bytes.size() - chunk.begin)));
        const Layout& L = m_layout;
        const int64_t stop = std::min(nextChunkToken, L.End());
        int64_t t = chunk.firstToken;
        MeshVertex* const vertices = m_vertices;
        const int32_t vertexCount = static_cast<int32_t>(L.vertices);
        while (t < stop) {
            if (m_declined.load(std::memory_order_relaxed)) {
                return;
            }
            if (t < 3 * L.faces) {
                if (t % 3 != 0) {
                    // The rest of a face that the chunk before owns.
                    scan.Word();
                    ++t;
                    continue;
                }
                int32_t i[3];
                for (int32_t& index : i) {
                    if (!WholeInt(scan, index) || index < 0 || index >= vertexCount) {
                        return Decline();
                    }
                }
                m_faces[t / 3] = CMeshFace(i[0], i[1], i[2]);
                t += 3;
            } else if (t >= L.TexCoordsBegin() && t < L.PositionCount() - 1) {
                const int64_t r = t - L.TexCoordsBegin();
                if (r % 2 != 0) {
                    scan.Word();
                    ++t;
                    continue;
                }
                MeshVertex& v = vertices[r / 2];
                if (!WholeFloat(scan, v.tu) || !WholeFloat(scan, v.tv)) {
                    return Decline();
                }
                t += 2;
            } else if (t >= L.PositionsBegin()) {
                const int64_t r = t - L.PositionsBegin();
                if (r % 6 != 0) {
                    scan.Word();
                    ++t;
                    continue;
                }
                const int64_t k = r / 6;
                // Records beyond the vertex count are read and dropped.
                MeshVertex dropped{};
                MeshVertex& v = k < vertexCount ? vertices[k] : dropped;
                for (float* f : {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz}) {
                    if (!WholeFloat(scan, *f)) {
                        return Decline();
                    }
                }
                t += 6;
            } else {
                // The words and the counts between the sections.
                scan.Word();
                ++t;
            }
        }
    }

    void Decline() { m_declined.store(true, std::memory_order_relaxed); }

    std::string_view m_bytes;
    unsigned m_threads;
    Layout m_layout;
    std::vector<Chunk> m_chunks;
    // The mesh's arrays, filled in place: each chunk writes only the records it owns.
    CMeshFace* m_faces = nullptr;
    MeshVertex* m_vertices = nullptr;
    std::atomic<bool> m_declined{false};
};

}  // namespace

std::unique_ptr<CSkinMesh> ParseSknParallel(std::string_view bytes, unsigned threads,
                                            SknReport& report) {
    return SknParallelParser(bytes, threads).Run(report);
}

}  // namespace mesh_detail

}  // namespace kelo
