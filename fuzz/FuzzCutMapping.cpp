// Any bytes as a texture and as a mesh read through real mappings of two files that another
// program cuts short while they are mapped, each at a point the input chooses: the guard
// turns every page past a cut into zeros, so each decode or parse ends as it does on the
// same bytes with zeros past the cut, in memory. A fault the guard missed ends the run.
//
// The last five bytes of the input choose: the cut of the first file and of the second (each
// a fraction of the file, 16 bits), which file is mapped first (so which lies above) and
// which is read as the texture, the other as the mesh. The rest is both files' content. Run with
// libFuzzer's own bus-error handler off
// (-handle_bus=0), so that the guard is what is tested.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "FuzzRequire.h"
#include "framework/TextureImage.h"
#include "mesh/CMeshList.h"
#include "platform/MappedFile.h"

using namespace kelo;

namespace {

constexpr size_t kTrailerBytes = 5;

struct Files {
    std::string directory;
    std::string first;
    std::string second;
};

void RemoveFiles();

const Files& TheFiles() {
    static const Files files = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kelo-fuzz-cut-XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr, "a temporary directory");
        Files made{pattern, pattern + "/first", pattern + "/second"};
        return made;
    }();
    static const bool removed = std::atexit(RemoveFiles) == 0;
    (void)removed;
    return files;
}

void RemoveFiles() {
    const Files& files = TheFiles();
    unlink(files.first.c_str());
    unlink(files.second.c_str());
    rmdir(files.directory.c_str());
}

void WriteWhole(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(fd >= 0, "the file opens for writing");
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        Require(n > 0, "the file is written");
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    close(fd);
}

size_t CutOf(size_t size, const uint8_t* fraction) {
    const size_t f = static_cast<size_t>(fraction[0]) | static_cast<size_t>(fraction[1]) << 8;
    return size * f / 0xFFFF;
}

// What a mapping of `content` cut to `cut` bytes reads as.
std::string CutShort(std::string_view content, size_t cut) {
    std::string bytes(content.size(), '\0');
    std::memcpy(bytes.data(), content.data(), cut);
    return bytes;
}

std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void SameTexture(std::string_view mapped, std::string_view expected) {
    for (const char* extension : {".bmp", ".tga"}) {
        Image fromMapping;
        Image fromMemory;
        const platform::Result byMapping =
            DecodeTextureImage(AsBytes(mapped), extension, fromMapping);
        const platform::Result byMemory =
            DecodeTextureImage(AsBytes(expected), extension, fromMemory);
        Require(byMapping.Ok() == byMemory.Ok(), "the cut mapping decoded otherwise");
        Require(byMapping.Why() == byMemory.Why(), "the cut mapping's reason differs");
        Require(fromMapping.width == fromMemory.width && fromMapping.height == fromMemory.height &&
                    fromMapping.rgba == fromMemory.rgba,
                "the cut mapping's pixels differ");
    }
}

void SameMesh(std::string_view mapped, std::string_view expected) {
    CMeshList fromMapping;
    CMeshList fromMemory;
    const platform::Result readMapping = fromMapping.ReadSknBytes(mapped);
    const platform::Result readMemory = fromMemory.ReadSknBytes(expected);
    Require(readMapping.Ok() == readMemory.Ok(), "the cut mapping parsed otherwise");
    Require(readMapping.Why() == readMemory.Why(), "the cut mapping's reason differs");
    if (readMapping) {
        const CSkinMesh& a = *fromMapping.First();
        const CSkinMesh& b = *fromMemory.First();
        Require(a.VertexCount() == b.VertexCount() &&
                    (a.VertexCount() == 0 ||
                     std::memcmp(a.Vertices(), b.Vertices(),
                                 sizeof(MeshVertex) * static_cast<size_t>(a.VertexCount())) == 0),
                "the cut mapping's triangle list differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size <= kTrailerBytes) {
        return 0;
    }
    const std::string_view content(reinterpret_cast<const char*>(data), size - kTrailerBytes);
    const uint8_t* trailer = data + content.size();
    const size_t cutFirst = CutOf(content.size(), trailer);
    const size_t cutSecond = CutOf(content.size(), trailer + 2);
    const bool secondMappedFirst = (trailer[4] & 1) != 0;
    const bool secondIsTexture = (trailer[4] & 2) != 0;

    const Files& files = TheFiles();
    WriteWhole(files.first, content);
    WriteWhole(files.second, content);
    platform::MappedFile first;
    platform::MappedFile second;
    if (secondMappedFirst) {
        Require(second.Open(files.second).Ok(), "the second file maps");
    }
    Require(first.Open(files.first).Ok(), "the first file maps");
    if (!secondMappedFirst) {
        Require(second.Open(files.second).Ok(), "the second file maps");
    }
    Require(truncate(files.first.c_str(), static_cast<off_t>(cutFirst)) == 0,
            "the first file is cut");
    Require(truncate(files.second.c_str(), static_cast<off_t>(cutSecond)) == 0,
            "the second file is cut");

    // Both mappings are alive while either is read.
    const std::string firstExpected = CutShort(content, cutFirst);
    const std::string secondExpected = CutShort(content, cutSecond);
    if (secondIsTexture) {
        SameTexture(second.Bytes(), secondExpected);
        SameMesh(first.Bytes(), firstExpected);
    } else {
        SameTexture(first.Bytes(), firstExpected);
        SameMesh(second.Bytes(), secondExpected);
    }
    return 0;
}
