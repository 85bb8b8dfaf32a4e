// Writes a directory for `kelotool sheet` at scale: many small head meshes (spheres of a
// few hundred faces, each a little different) and many small head textures.
//
//   kelotool_sheet_dir DIR [MESHES] [TEXTURES] [TEXTURE_SIDE] [RINGS SEGMENTS]
//
// DIR is made if it is missing; the defaults are 2000 meshes, 200 textures of 64 x 64.
// RINGS and SEGMENTS make every mesh the same sphere of 2 x RINGS x SEGMENTS faces.
//
// The defaults at the smallest tiles are the sheet's hardest case for the driver: 400,000
// frames, each a draw and a read-back, in a few minutes.
//
//   kelotool_sheet_dir /tmp/heads && kelotool sheet --tile 8x8 --out /tmp/heads.png /tmp/heads
//
// 100 meshes and 20 textures are enough to show a race under ThreadSanitizer.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ImageFiles.h"
#include "KelotoolProcess.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 7 || argc == 6) {
        std::fprintf(stderr,
                     "usage: kelotool_sheet_dir DIR [MESHES] [TEXTURES] [TEXTURE_SIDE] "
                     "[RINGS SEGMENTS]\n");
        return 2;
    }
    const fs::path dir = argv[1];
    const int meshes = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int textures = argc > 3 ? std::atoi(argv[3]) : 200;
    const int side = argc > 4 ? std::atoi(argv[4]) : 64;
    const int rings = argc > 6 ? std::atoi(argv[5]) : 0;
    const int segments = argc > 6 ? std::atoi(argv[6]) : 0;
    if (meshes < 1 || textures < 0 || side < 1 || rings < 0 || segments < 0) {
        std::fprintf(stderr, "kelotool_sheet_dir: bad counts\n");
        return 2;
    }
    fs::create_directories(dir);
    for (int k = 0; k < meshes; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "m-set%02d-HEAD-%04d.skn", k % 37, k);
        // By default 2 x 8..15 x 12..23 faces: about 200 to 700.
        WriteSphereSkn(dir / name, rings > 0 ? rings : 8 + k % 8,
                       segments > 0 ? segments : 12 + k % 12);
    }
    for (int k = 0; k < textures; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "C%04d.bmp", k);
        const auto a = static_cast<uint32_t>(0x402010 + 0x030507 * k) & 0xFFFFFFu;
        const auto b = static_cast<uint32_t>(0x104080 + 0x070305 * k) & 0xFFFFFFu;
        WriteFile(dir / name, EncodeBmp(TestImage::Pattern(side, side, {a, b, a, a, b})));
    }
    std::printf("%s: %d meshes, %d textures of %d x %d\n", dir.c_str(), meshes, textures, side,
                side);
    return 0;
}
