#include "mesh/CSkinMesh.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/ParallelFor.h"

namespace kelo {

void mesh_detail::Unmap(void* items, size_t bytes) {
    munmap(items, bytes);
}

template <class T>
CSkinMesh::Array<T> CSkinMesh::AllocateArray(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < mesh_detail::kMappedBytes) {
        return Array<T>(new T[n](), mesh_detail::ArrayDeleter{bytes});
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    // Huge pages where the system offers them: a 2 MB page costs one fault instead of 512.
    madvise(p, bytes, MADV_HUGEPAGE);
    // The zeroed pages are the zeroed items: every item type here is all-zero when
    // value-initialised and needs no destructor.
    return Array<T>(static_cast<T*>(p), mesh_detail::ArrayDeleter{bytes});
}

CSkinMesh::~CSkinMesh() = default;

void CSkinMesh::AllocFaces(int n) {
    OwnIndices();
    m_faces.reset();
    m_faceCount = 0;
    // The triangle list of 3 x n records must stay countable in VertexCount().
    if (n <= 0 || n > kMaxFaces) {
        return;
    }
    m_faces = AllocateArray<CMeshFace>(static_cast<size_t>(n));
    m_faceCount = n;
}

void CSkinMesh::AllocVertices(int n) {
    m_indexed.reset();
    m_indices = nullptr;
    m_ownIndices.reset();
    m_indexedCount = 0;
    m_vertices.reset();
    m_vertexCount = 0;
    if (n <= 0) {
        return;
    }
    m_vertices = AllocateArray<MeshVertex>(static_cast<size_t>(n));
    m_vertexCount = n;
}

bool CSkinMesh::SetFace(int index, CMeshFace face) {
    if (index < 0 || index >= m_faceCount) {
        return false;
    }
    OwnIndices();
    m_faces[index] = face;
    return true;
}

CMeshFace* CSkinMesh::MutableFaces() {
    OwnIndices();
    return m_faces.get();
}

const CMeshFace* CSkinMesh::Face(int index) const {
    return index >= 0 && index < m_faceCount ? &m_faces[index] : nullptr;
}

bool CSkinMesh::SetVertex(int index, MeshVertex v) {
    if (index < 0 || index >= m_vertexCount) {
        return false;
    }
    DropIndexed();
    m_vertices[index] = v;
    return true;
}

MeshVertex CSkinMesh::GetVertex(int index) const {
    if (index < 0 || index >= m_vertexCount) {
        return MeshVertex{};
    }
    // The indexed form, while held, says the same as the records without making them.
    if (m_indices != nullptr) {
        return m_indexed[m_indices[index]];
    }
    return m_vertices[index];
}

const MeshVertex* CSkinMesh::Vertices() const {
    MakeList();
    return m_vertices.get();
}

MeshVertex* CSkinMesh::MutableVertices() {
    DropIndexed();
    return m_vertices.get();
}

namespace {

// Parts of `count` items worth a thread each: small arrays are not worth one, large ones
// gain most from touching their new pages on several cores at once.
unsigned Parts(size_t count, unsigned threads) {
    return static_cast<unsigned>(
        std::clamp<size_t>(count / (size_t{3} << 16), 1, std::max(threads, 1u)));
}

}  // namespace

void CSkinMesh::OwnIndices() {
    if (m_indices == nullptr || m_ownIndices) {
        return;
    }
    const size_t length = static_cast<size_t>(m_vertexCount);
    Array<uint32_t> own = AllocateArray<uint32_t>(length);
    std::memcpy(own.get(), m_indices, length * sizeof(uint32_t));
    m_ownIndices = std::move(own);
    m_indices = m_ownIndices.get();
}

void CSkinMesh::MakeList() const {
    std::lock_guard lock(m_listLock);
    if (m_vertices || m_indices == nullptr) {
        return;
    }
    const size_t length = static_cast<size_t>(m_vertexCount);
    Array<MeshVertex> list = AllocateArray<MeshVertex>(length);
    const unsigned parts = Parts(length, std::thread::hardware_concurrency());
    platform::ParallelFor(parts, [&](unsigned part) {
        const size_t first = length * part / parts;
        const size_t last = length * (part + 1) / parts;
        for (size_t k = first; k < last; ++k) {
            list[k] = m_indexed[m_indices[k]];
        }
    });
    m_vertices = std::move(list);
}

void CSkinMesh::DropIndexed() {
    if (m_indices == nullptr) {
        return;
    }
    MakeList();
    m_indexed.reset();
    m_indices = nullptr;
    m_ownIndices.reset();
    m_indexedCount = 0;
}

void CSkinMesh::ExpandFaces() {
    ExpandFaces(1);
}

void CSkinMesh::ExpandFaces(unsigned threads) {
    // A list expanded before is the vertex array this expansion indexes.
    DropIndexed();
    const size_t length = 3 * static_cast<size_t>(m_faceCount);
    if (length == 0) {
        m_vertices.reset();
        m_vertexCount = 0;
        return;
    }
    // The faces' indices, read as one array, are the list's indices as they stand when each
    // names a record: nothing is copied then. The records themselves wait until something
    // asks for them.
    const auto* faceIndices = reinterpret_cast<const uint32_t*>(m_faces.get());
    const auto records = static_cast<uint32_t>(m_vertexCount);
    std::atomic<bool> anyNone{false};
    const unsigned parts = Parts(length, threads);
    platform::ParallelFor(parts, [&](unsigned part) {
        const size_t first = length * part / parts;
        const size_t last = length * (part + 1) / parts;
        // Negative indices read as large unsigned ones.
        bool none = false;
        for (size_t k = first; k < last; ++k) {
            none |= faceIndices[k] >= records;
        }
        if (none) {
            anyNone = true;
        }
    });
    Array<MeshVertex> vertices = std::move(m_vertices);
    size_t count = static_cast<size_t>(m_vertexCount);
    if (anyNone.load()) {
        // What names no vertex gets the all-zero record put after the file's; only meshes
        // built by hand have such faces, since the reader refuses them.
        Array<MeshVertex> padded = AllocateArray<MeshVertex>(count + 1);
        std::copy(vertices.get(), vertices.get() + count, padded.get());
        Array<uint32_t> own = AllocateArray<uint32_t>(length);
        for (size_t k = 0; k < length; ++k) {
            own[k] = faceIndices[k] < records ? faceIndices[k] : records;
        }
        vertices = std::move(padded);
        ++count;
        m_ownIndices = std::move(own);
        m_indices = m_ownIndices.get();
    } else {
        m_indices = faceIndices;
    }
    m_indexed = std::move(vertices);
    m_indexedCount = count;
    m_vertexCount = 3 * m_faceCount;
}

}  // namespace kelo
