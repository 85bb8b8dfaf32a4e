#include "mesh/CMeshList.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "SknParser.h"
#include "platform/MappedFile.h"
#include "platform/Trace.h"

namespace kelo {

CMeshList::~CMeshList() {
    Clear();
}

void CMeshList::Clear() {
    for (std::unique_ptr<CSkinMesh>& mesh : m_meshes) {
        mesh.reset();
    }
    m_meshes.clear();
}

platform::Result CMeshList::ReadSknBytes(std::string_view bytes, SknReport* report,
                                         const SknReadOptions& options) {
    SknReport local;
    SknReport& out = report != nullptr ? *report : local;
    out = SknReport{};
    // Left to itself a read takes no more threads than the file has quarter megabytes:
    // below that, handing a part to another thread costs more than it saves.
    const size_t byteThreads = bytes.size() / (size_t{256} << 10) + 1;
    const unsigned threads =
        options.threads != 0 ? options.threads
                             : static_cast<unsigned>(std::min<size_t>(
                                   std::max(1u, std::thread::hardware_concurrency()), byteThreads));
    std::unique_ptr<CSkinMesh> mesh;
    std::string whyFailed;
    try {
        if (threads > 1 && bytes.size() >= options.parallelFromBytes) {
            mesh = mesh_detail::ParseSknParallel(bytes, threads, out);
        }
        if (!mesh) {
            mesh = mesh_detail::ParseSkn(bytes, out, whyFailed);
        }
        if (!mesh) {
            return platform::Result::Failure(std::move(whyFailed));
        }
        m_meshes.push_back(std::move(mesh));
    } catch (const std::bad_alloc&) {
        out = SknReport{};
        return platform::Result::Failure("not enough memory for the mesh");
    }
    return {};
}

platform::Result CMeshList::ReadSkn(const std::string& path, SknReport* report,
                                    const SknReadOptions& options) {
    platform::MappedFile file;
    if (platform::Result opened = file.Open(path); !opened) {
        platform::OutputDebugText("Could not open ascii file\n");
        if (report != nullptr) {
            *report = SknReport{};
        }
        return opened;
    }
    SknReport own;
    SknReport& out = report != nullptr ? *report : own;
    platform::Result read = ReadSknBytes(file.Bytes(), &out, options);
    // The pages are read as the parse goes: a save that landed meanwhile could make a mesh
    // of neither save, so a file that changed is refused, and read again when it is reported.
    if (read && !file.Unchanged()) {
        m_meshes.pop_back();
        out = SknReport{};
        return platform::Result::Failure("changed while it was read");
    }
    return read;
}

}  // namespace kelo
