#include "mesh/CSkinMesh.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <new>

#include "ParallelFor.h"

namespace {

// Vertex arrays this large are mapped from the system directly: a fresh array's pages
// then arrive zeroed, can all be made present in one call, and go back when freed.
constexpr size_t kMappedBytes = size_t{32} << 20;

// n zeroed records; `prefault` makes every page present at once, which costs far less
// than faulting them in one by one as a single thread writes them.
MeshVertex* AllocateRecords(size_t n, bool prefault) {
    const size_t bytes = n * sizeof(MeshVertex);
    if (bytes < kMappedBytes) {
        return new MeshVertex[n]();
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
    return static_cast<MeshVertex*>(p);
}

void FreeRecords(MeshVertex* records, size_t n) {
    if (n * sizeof(MeshVertex) < kMappedBytes) {
        delete[] records;
    } else if (records != nullptr) {
        munmap(records, n * sizeof(MeshVertex));
    }
}

}  // namespace

CSkinMesh::~CSkinMesh() {
    FreeFaces();
    FreeRecords(m_pVertices, static_cast<size_t>(m_nVertices));
    m_pVertices = nullptr;
}

void CSkinMesh::FreeFaces() {
    for (int k = 0; k < m_nFaces; ++k) {
        delete m_ppFaces[k];
    }
    delete[] m_ppFaces;
    m_ppFaces = nullptr;
    m_nFaces = 0;
}

void CSkinMesh::AllocFaces(int n) {
    FreeFaces();
    // The triangle list of 3 x n records must stay countable in m_nVertices.
    if (n <= 0 || n > kMaxFaces) {
        return;
    }
    // Zeroed so that a mesh abandoned half-read deletes only the faces it was given.
    m_ppFaces = new CMeshFace*[static_cast<size_t>(n)]();
    m_nFaces = n;
}

void CSkinMesh::AllocVertices(int n) {
    FreeRecords(m_pVertices, static_cast<size_t>(m_nVertices));
    m_pVertices = nullptr;
    m_nVertices = 0;
    if (n <= 0) {
        return;
    }
    m_pVertices = AllocateRecords(static_cast<size_t>(n), false);
    m_nVertices = n;
}

bool CSkinMesh::SetFace(int index, CMeshFace* face) {
    if (index < 0 || index >= m_nFaces) {
        return false;
    }
    if (m_ppFaces[index] != face) {
        delete m_ppFaces[index];
        m_ppFaces[index] = face;
    }
    return true;
}

bool CSkinMesh::SetVertex(int index, MeshVertex v) {
    if (index < 0 || index >= m_nVertices) {
        return false;
    }
    m_pVertices[index] = v;
    return true;
}

MeshVertex CSkinMesh::GetVertex(int index) const {
    if (index < 0 || index >= m_nVertices) {
        return MeshVertex{};
    }
    return m_pVertices[index];
}

void CSkinMesh::ExpandFaces() {
    ExpandFaces(1);
}

void CSkinMesh::ExpandFaces(unsigned threads) {
    const size_t length = 3 * static_cast<size_t>(m_nFaces);
    // Several threads fault the new pages in side by side; one thread is faster with
    // them made present beforehand.
    MeshVertex* expanded = m_nFaces > 0 ? AllocateRecords(length, threads <= 1) : nullptr;
    const auto copyFaces = [this, expanded](int first, int last) {
        const auto pick = [this](int32_t index) {
            return index >= 0 && index < m_nVertices ? m_pVertices[index] : MeshVertex{};
        };
        MeshVertex* out = expanded + 3 * static_cast<size_t>(first);
        for (int k = first; k < last; ++k) {
            const CMeshFace* face = m_ppFaces[k];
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
        std::clamp(static_cast<unsigned>(m_nFaces / 65536), 1u, std::max(threads, 1u));
    mesh_detail::ParallelFor(parts, [&](unsigned part) {
        const int64_t n = m_nFaces;
        copyFaces(static_cast<int>(n * part / parts), static_cast<int>(n * (part + 1) / parts));
    });
    FreeRecords(m_pVertices, static_cast<size_t>(m_nVertices));
    m_pVertices = expanded;
    m_nVertices = 3 * m_nFaces;
}
