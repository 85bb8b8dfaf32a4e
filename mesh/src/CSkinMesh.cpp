#include "mesh/CSkinMesh.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <new>

#include "ParallelFor.h"

namespace kelo {

namespace {

// Vertex arrays this large are mapped from the system directly: a fresh array's pages
// then arrive zeroed, can all be made present in one call, and go back when freed.
constexpr size_t kMappedBytes = size_t{32} << 20;

}  // namespace

// n zeroed records; `prefault` makes every page present at once, which costs far less
// than faulting them in one by one as a single thread writes them.
CSkinMesh::Records CSkinMesh::AllocateRecords(size_t n, bool prefault) {
    const size_t bytes = n * sizeof(MeshVertex);
    if (bytes < kMappedBytes) {
        return Records(new MeshVertex[n](), mesh_detail::RecordsDeleter{n});
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    // Huge pages where the system offers them: a 2 MB page costs one fault instead of 512.
    madvise(p, bytes, MADV_HUGEPAGE);
    if (prefault) {
        madvise(p, bytes, MADV_POPULATE_WRITE);
    }
    return Records(static_cast<MeshVertex*>(p), mesh_detail::RecordsDeleter{n});
}

void mesh_detail::RecordsDeleter::operator()(MeshVertex* records) const {
    if (count * sizeof(MeshVertex) < kMappedBytes) {
        delete[] records;
    } else {
        munmap(records, count * sizeof(MeshVertex));
    }
}

CSkinMesh::~CSkinMesh() {
    FreeFaces();
}

void CSkinMesh::FreeFaces() {
    m_faces.reset();
    m_faceCount = 0;
}

void CSkinMesh::AllocFaces(int n) {
    FreeFaces();
    // The triangle list of 3 x n records must stay countable in VertexCount().
    if (n <= 0 || n > kMaxFaces) {
        return;
    }
    // Empty slots, so that a mesh abandoned half-read deletes only the faces it was given.
    m_faces = std::make_unique<std::unique_ptr<CMeshFace>[]>(static_cast<size_t>(n));
    m_faceCount = n;
}

void CSkinMesh::AllocVertices(int n) {
    m_vertices.reset();
    m_vertexCount = 0;
    if (n <= 0) {
        return;
    }
    m_vertices = AllocateRecords(static_cast<size_t>(n), false);
    m_vertexCount = n;
}

bool CSkinMesh::SetFace(int index, CMeshFace* face) {
    if (index < 0 || index >= m_faceCount) {
        return false;
    }
    if (m_faces[index].get() != face) {
        m_faces[index].reset(face);
    }
    return true;
}

const CMeshFace* CSkinMesh::Face(int index) const {
    return index >= 0 && index < m_faceCount ? m_faces[index].get() : nullptr;
}

bool CSkinMesh::SetVertex(int index, MeshVertex v) {
    if (index < 0 || index >= m_vertexCount) {
        return false;
    }
    m_vertices[index] = v;
    return true;
}

MeshVertex CSkinMesh::GetVertex(int index) const {
    if (index < 0 || index >= m_vertexCount) {
        return MeshVertex{};
    }
    return m_vertices[index];
}

void CSkinMesh::ExpandFaces() {
    ExpandFaces(1);
}

void CSkinMesh::ExpandFaces(unsigned threads) {
    const size_t length = 3 * static_cast<size_t>(m_faceCount);
    // Several threads fault the new pages in side by side; one thread is faster with
    // them made present beforehand.
    Records expanded = m_faceCount > 0 ? AllocateRecords(length, threads <= 1) : Records();
    const auto copyFaces = [this, &expanded](int first, int last) {
        const auto pick = [this](int32_t index) {
            return index >= 0 && index < m_vertexCount ? m_vertices[index] : MeshVertex{};
        };
        MeshVertex* out = expanded.get() + 3 * static_cast<size_t>(first);
        for (int k = first; k < last; ++k) {
            const CMeshFace* face = m_faces[k].get();
            if (face == nullptr) {
                out[0] = out[1] = out[2] = MeshVertex{};
            } else {
                out[0] = pick(face->i0);
                out[1] = pick(face->i1);
                out[2] = pick(face->i2);
            }
            out += 3;
        }
    };
    // Small meshes are not worth a thread; large ones gain most from touching the new
    // pages on several cores at once.
    const unsigned parts =
        std::clamp(static_cast<unsigned>(m_faceCount / 65536), 1u, std::max(threads, 1u));
    mesh_detail::ParallelFor(parts, [&](unsigned part) {
        const int64_t n = m_faceCount;
        copyFaces(static_cast<int>(n * part / parts), static_cast<int>(n * (part + 1) / parts));
    });
    m_vertices = std::move(expanded);
    m_vertexCount = 3 * m_faceCount;
}

}  // namespace kelo
