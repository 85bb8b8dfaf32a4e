#pragma once
// The meshes the scene holds, in the order they were read; owns them. Reads SKN files.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/CSkinMesh.h"
#include "platform/Result.h"

namespace kelo {

// What a read found out beyond the mesh itself (why one failed is the read's result).
struct SknReport {
    // The file's counts: faces F, texture-coordinate pairs T (the vertices), positions V.
    int faces = 0;
    int vertices = 0;
    int positions = 0;
    // How many threads made the mesh: 1 when the file was read token by token.
    unsigned threadsUsed = 1;
};

// How a read may use the machine's cores. A file of at least `parallelFromBytes` bytes is
// read by `threads` threads (0: one per core, fewer for smaller files) when its layout
// allows it; the resulting mesh, or the failure, is the same as with one thread.
struct SknReadOptions {
    unsigned threads = 0;
    size_t parallelFromBytes = size_t{1} << 20;
};

class CMeshList {
public:
    CMeshList() = default;
    ~CMeshList();
    CMeshList(const CMeshList&) = delete;
    CMeshList& operator=(const CMeshList&) = delete;

    // Reads the SKN file at `path` with `options` into a new expanded mesh and appends it:
    // the new mesh is the last, at Count() - 1. Fails, and leaves the list as it was, when
    // the file cannot be opened (tracing "Could not open ascii file\n"), does not hold a
    // complete, valid mesh, or changed while it was read ("changed while it was read"); the
    // failure says why for people. `report` (when not null) gets the file's counts as far as
    // they were read.
    platform::Result ReadSkn(const std::string& path, SknReport* report = nullptr,
                             const SknReadOptions& options = {});
    // Parses SKN text held in memory, with the same results as reading it from a file.
    platform::Result ReadSknBytes(std::string_view bytes, SknReport* report = nullptr,
                                  const SknReadOptions& options = {});

    // Deletes every mesh, first to last, and empties the list.
    void Clear();

    [[nodiscard]] size_t Count() const { return m_meshes.size(); }
    // The first mesh, or null when the list is empty.
    [[nodiscard]] CSkinMesh* First() const {
        return m_meshes.empty() ? nullptr : m_meshes.front().get();
    }
    // The mesh at `index`, or null when there is none.
    [[nodiscard]] CSkinMesh* At(size_t index) const {
        return index < m_meshes.size() ? m_meshes[index].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<CSkinMesh>> m_meshes;
};

}  // namespace kelo
