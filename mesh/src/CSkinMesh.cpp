#include "mesh/CSkinMesh.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <mutex>
#include <new>
#include <thread>

#include "platform/ParallelFor.h"

namespace kelo {

namespace {

// Vertex arrays this large are mapped from the system directly: a fresh array's pages
// then arrive zeroed and go back to the system when freed.
constexpr size_t kMappedBytes = size_t{32} << 20;

}  // namespace

CSkinMesh::Records CSkinMesh::AllocateRecords(size_t n) {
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
    m_indexed.reset();
    m_indices.reset();
    m_indexedCount = 0;
    m_vertices.reset();
    m_vertexCount = 0;
    if (n <= 0) {
        return;
    }
    m_vertices = AllocateRecords(static_cast<size_t>(n));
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
    DropIndexed();
    m_vertices[index] = v;
    return true;
}

MeshVertex CSkinMesh::GetVertex(int index) const {
    if (index < 0 || index >= m_vertexCount) {
        return MeshVertex{};
    }
    // The indexed form, while held, says the same as the records without making them.
    if (m_indices) {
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

void CSkinMesh::MakeList() const {
    std::lock_guard lock(m_listLock);
    if (m_vertices || !m_indices) {
        return;
    }
    const size_t length = static_cast<size_t>(m_vertexCount);
    Records list = AllocateRecords(length);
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
    if (!m_indices) {
        return;
    }
    MakeList();
    m_indexed.reset();
    m_indices.reset();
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
    // One pass over the faces writes an index per record, a tenth of the records' bytes;
    // the records themselves wait until something asks for them.
    constexpr uint32_t kNone = UINT32_MAX;
    auto indices = std::make_unique_for_overwrite<uint32_t[]>(length);
    std::atomic<bool> anyNone{false};
    const unsigned parts = Parts(length, threads);
    platform::ParallelFor(parts, [&](unsigned part) {
        const int64_t n = m_faceCount;
        const int first = static_cast<int>(n * part / parts);
        const int last = static_cast<int>(n * (part + 1) / parts);
        const auto pick = [this](int32_t index) {
            return index >= 0 && index < m_vertexCount ? static_cast<uint32_t>(index) : kNone;
        };
        bool none = false;
        uint32_t* out = indices.get() + 3 * static_cast<size_t>(first);
        for (int k = first; k < last; ++k, out += 3) {
            const CMeshFace* face = m_faces[k].get();
            out[0] = face != nullptr ? pick(face->i0) : kNone;
            out[1] = face != nullptr ? pick(face->i1) : kNone;
            out[2] = face != nullptr ? pick(face->i2) : kNone;
            none = none || out[0] == kNone || out[1] == kNone || out[2] == kNone;
        }
        if (none) {
            anyNone = true;
        }
    });
    Records records = std::move(m_vertices);
    size_t count = static_cast<size_t>(m_vertexCount);
    if (anyNone.load()) {
        // What names no vertex gets the all-zero record put after the file's; only meshes
        // built by hand have such faces, since the reader refuses them.
        Records padded = AllocateRecords(count + 1);
        std::copy(records.get(), records.get() + count, padded.get());
        std::replace(indices.get(), indices.get() + length, kNone, static_cast<uint32_t>(count));
        records = std::move(padded);
        ++count;
    }
    m_indexed = std::move(records);
    m_indexedCount = count;
    m_indices = std::move(indices);
    m_vertexCount = 3 * m_faceCount;
}

}  // namespace kelo
