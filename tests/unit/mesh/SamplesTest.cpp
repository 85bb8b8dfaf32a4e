// The bundled skins must show well: heads that fill the view at the start distance, front
// faces that survive culling, normals that light the side facing the camera, and the
// face's middle of the texture on the side that looks at the camera.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "mesh/CMeshList.h"

using namespace kelo;

namespace {

struct P {
    double x, y, z;
};
P Sub(P a, P b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// Swapping the arguments flips the sign, which the winding check below depends on.
P Cross(P a, P b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(P a, P b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
P Pos(const MeshVertex& v) {
    return {v.x, v.y, v.z};
}
P Normal(const MeshVertex& v) {
    return {v.nx, v.ny, v.nz};
}

const std::string kDir = KELO_SAMPLES_DIR;

}  // namespace

TEST(Samples, HeadsAreClosedOutwardFacingAndTexturedFromTheFront) {
    for (const char* name : {"m-kelo-HEAD-01.skn", "m-kelo-HEAD-02.skn", "m-kelo-body-01.skn"}) {
        SCOPED_TRACE(name);
        CMeshList list;
        const platform::Result read = list.ReadSkn(kDir + "/" + name);
        ASSERT_TRUE(read) << read.Why();
        const CSkinMesh& mesh = *list.First();
        // The body is held to the normal, texture range and winding checks only; size, face count
        // and the texture's middle are asked of heads.
        const bool head = std::string(name).find("HEAD") != std::string::npos;
        if (head) {
            EXPECT_GE(mesh.FaceCount(), 1000);
            EXPECT_LE(mesh.FaceCount(), 3000);
        }
        const MeshVertex* v = mesh.Vertices();
        const MeshVertex* front = &v[0];
        for (int k = 0; k < mesh.VertexCount(); ++k) {
            // Measured from the origin, so a head must also be centred around it.
            const double radius = std::sqrt(Dot(Pos(v[k]), Pos(v[k])));
            if (head) {
                EXPECT_TRUE(radius >= 0.55 && radius <= 0.85) << k << ": " << radius;
            }
            // This is the squared length, so the length itself may be off by about 0.00005.
            EXPECT_NEAR(Dot(Normal(v[k]), Normal(v[k])), 1.0, 1e-4) << k;
            EXPECT_GT(Dot(Normal(v[k]), Pos(v[k])), 0.0) << "normal points inwards at " << k;
            EXPECT_TRUE(v[k].tu >= 0 && v[k].tu <= 1 && v[k].tv >= 0 && v[k].tv <= 1) << k;
            // The strict comparison keeps the first of several vertices with the greatest z.
            if (v[k].z > front->z) {
                front = &v[k];
            }
        }
        // Clockwise on screen from outside: the edge cross product leaves the surface.
        for (int f = 0; f < mesh.FaceCount(); ++f) {
            // After reading, the vertices are a triangle list: face f owns entries 3f to 3f + 2.
            const MeshVertex* t = &v[3 * f];
            // For corners (0,0,0), (1,0,0), (0,1,0) the product is (0,0,1), which agrees with a
            // normal of (0,0,1). Exchanging the last two corners gives (0,0,-1) and a negative dot
            // product.
            const P edges = Cross(Sub(Pos(t[1]), Pos(t[0])), Sub(Pos(t[2]), Pos(t[0])));
            EXPECT_GT(Dot(edges, Normal(t[0])), 0.0) << "face " << f << " runs counter-clockwise";
        }
        if (head) {
            EXPECT_NEAR(front->tu, 0.5, 0.05);
            EXPECT_NEAR(front->tv, 0.5, 0.1);
        }
    }
}

TEST(Samples, TexturesAreTwentyFourBitImagesOfUsableSize) {
    struct Case {
        const char* name;
        int headerBytes;  // where width, height and bits per pixel start
        bool bmp;
    };
    for (const Case c :
         {Case{"Cskin.bmp", 18, true}, Case{"cFACE.BMP", 18, true}, Case{"skin.tga", 12, false}}) {
        SCOPED_TRACE(c.name);
        std::ifstream in(kDir + "/" + c.name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps the fixed header offsets read below inside the string.
        ASSERT_GT(bytes.size(), 54u);
        // Low byte first: 0x00 0x01 reads as 256. The casts stop bytes above 127 from turning
        // negative.
        const auto u16 = [&](size_t at) {
            return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                               << 8;
        };
        const size_t at = static_cast<size_t>(c.headerBytes);
        const int width = u16(at);
        // Height follows width by 4 bytes in a BMP (18, 22) and by 2 in a TGA (12, 14).
        const int height = u16(at + 4 * c.bmp + 2 * !c.bmp);
        const int bits = c.bmp ? u16(28) : static_cast<unsigned char>(bytes[16]);
        EXPECT_EQ(bytes.substr(0, 2) == "BM", c.bmp);
        EXPECT_EQ(width, height);
        EXPECT_TRUE(width == 128 || width == 256) << width;
        EXPECT_EQ(bits, 24);
        // Exact size: 256 * 256 * 3 + 54 = 196662 for a BMP. Rows of 384 or 768 bytes are
        // multiples of 4, so a BMP adds no padding.
        EXPECT_EQ(bytes.size(), static_cast<size_t>(width * height * 3 + (c.bmp ? 54 : 18)));
    }
}
