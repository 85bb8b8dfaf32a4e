// Writes the bundled skin directory: two head meshes, a body mesh that the scan does not
// list, two head bitmaps, a TGA for the command-line renderer and a note.
//
// The viewer's camera sits on +Z looking at the origin with +X up on screen and +Y to
// the right, so the heads run from the crown at +X to the chin at -X and face +Z.
// Triangles run clockwise on screen when seen from outside (the culled side is the
// counter-clockwise one), and texture row 0 is tv = 0, at the crown.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
    double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Normalised(Vec3 a) {
    const double n = std::sqrt(Dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}

struct Vertex {
    Vec3 p, n;
    double tu, tv;
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<int> indices;  // three per face
};

// Adds the triangle so that it runs clockwise on screen when seen from outside: its
// edge cross product points along the outward normal.
void AddFace(Mesh& mesh, int a, int b, int c) {
    const Vec3 pa = mesh.vertices[a].p;
    const Vec3 face = Cross(mesh.vertices[b].p - pa, mesh.vertices[c].p - pa);
    const Vec3 out = mesh.vertices[a].n;
    if (Dot(face, out) < 0) {
        std::swap(b, c);
    }
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// An ellipsoid with semi-axes (a along X, b along Y, c along Z), in `rings` bands from
// crown to chin and `slices` around. tu runs left to right across the face (the face's
// middle, +Z, is tu = 0.5; the seam is at the back), tv from crown to chin.
Mesh Ellipsoid(double a, double b, double c, int rings, int slices) {
    Mesh mesh;
    for (int i = 0; i <= rings; ++i) {
        const double theta = kPi * i / rings;
        for (int j = 0; j <= slices; ++j) {
            const double tu = static_cast<double>(j) / slices;
            const double alpha = 2 * kPi * (tu - 0.5);
            const Vec3 unit{std::cos(theta), std::sin(theta) * std::sin(alpha),
                            std::sin(theta) * std::cos(alpha)};
            const Vec3 p{a * unit.x, b * unit.y, c * unit.z};
            const Vec3 n = Normalised({p.x / (a * a), p.y / (b * b), p.z / (c * c)});
            mesh.vertices.push_back({p, n, tu, static_cast<double>(i) / rings});
        }
    }
    const auto at = [slices](int i, int j) { return i * (slices + 1) + j; };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < slices; ++j) {
            // The crown and chin rows meet in a point: one triangle there, not two.
            if (i != 0) {
                AddFace(mesh, at(i, j), at(i, j + 1), at(i + 1, j));
            }
            if (i != rings - 1) {
                AddFace(mesh, at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
            }
        }
    }
    return mesh;
}

bool WriteSkn(const std::filesystem::path& path, const Mesh& mesh, const char* name) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    const size_t faces = mesh.indices.size() / 3;
    std::fprintf(f, "kelo %s\n1\nfaces %zu\n", name, faces);
    for (size_t k = 0; k < faces; ++k) {
        std::fprintf(f, "%d %d %d\n", mesh.indices[3 * k], mesh.indices[3 * k + 1],
                     mesh.indices[3 * k + 2]);
    }
    std::fprintf(f, "texture coordinates follow, one per vertex\n%zu\n", mesh.vertices.size());
    for (const Vertex& v : mesh.vertices) {
        std::fprintf(f, "%.6f %.6f\n", v.tu, v.tv);
    }
    std::fprintf(f, "positions %zu\n", mesh.vertices.size());
    for (const Vertex& v : mesh.vertices) {
        std::fprintf(f, "%.6f %.6f %.6f %.6f %.6f %.6f\n", v.p.x, v.p.y, v.p.z, v.n.x, v.n.y,
                     v.n.z);
    }
    return std::fclose(f) == 0;
}

struct Rgb {
    uint8_t r, g, b;
};

// An image as rows from the top; `paint` gives the colour at (tu, tv) of a texel's middle.
struct Image {
    int size;
    std::vector<Rgb> texels;
};

Image Paint(int size, const std::function<Rgb(double, double)>& paint) {
    Image image{size, {}};
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            image.texels.push_back(paint((col + 0.5) / size, (row + 0.5) / size));
        }
    }
    return image;
}

void Put16(std::ofstream& out, uint32_t v) {
    out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::ofstream& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// 24-bit BMP, bottom-up rows (each row's length is a multiple of four at these sizes).
bool WriteBmp(const std::filesystem::path& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t pixels = static_cast<uint32_t>(image.size * image.size * 3);
    out.write("BM", 2);
    Put32(out, 54 + pixels);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(image.size));
    Put32(out, static_cast<uint32_t>(image.size));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, pixels);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int row = image.size - 1; row >= 0; --row) {
        for (int col = 0; col < image.size; ++col) {
            const Rgb c = image.texels[static_cast<size_t>(row * image.size + col)];
            out.put(static_cast<char>(c.b)).put(static_cast<char>(c.g)).put(static_cast<char>(c.r));
        }
    }
    return static_cast<bool>(out);
}

// Uncompressed 24-bit true-colour TGA, bottom-up rows.
bool WriteTga(const std::filesystem::path& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    const char header[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.write(header, sizeof header);
    Put16(out, static_cast<uint32_t>(image.size));
    Put16(out, static_cast<uint32_t>(image.size));
    out.put(24).put(0);
    for (int row = image.size - 1; row >= 0; --row) {
        for (int col = 0; col < image.size; ++col) {
            const Rgb c = image.texels[static_cast<size_t>(row * image.size + col)];
            out.put(static_cast<char>(c.b)).put(static_cast<char>(c.g)).put(static_cast<char>(c.r));
        }
    }
    return static_cast<bool>(out);
}

bool InEllipse(double u, double v, double cu, double cv, double ru, double rv) {
    const double du = (u - cu) / ru;
    const double dv = (v - cv) / rv;
    return du * du + dv * dv <= 1;
}

// The face on a head's texture: hair at the crown, two eyes (the left one, as the viewer
// sees it, blue and the right one green, so a mirrored texture shows), a nose and a
// mouth; `base` paints the skin around them.
Rgb Face(double u, double v, const std::function<Rgb(double, double)>& base) {
    if (v < 0.22) {
        return {92, 58, 30};
    }
    if (InEllipse(u, v, 0.44, 0.45, 0.025, 0.035)) {
        return {30, 60, 200};
    }
    if (InEllipse(u, v, 0.56, 0.45, 0.025, 0.035)) {
        return {30, 160, 60};
    }
    if (InEllipse(u, v, 0.5, 0.55, 0.012, 0.05)) {
        return {200, 120, 100};
    }
    if (InEllipse(u, v, 0.5, 0.68, 0.06, 0.018)) {
        return {190, 30, 40};
    }
    return base(u, v);
}

Rgb SkinChecker(double u, double v) {
    const bool odd = (static_cast<int>(u * 16) + static_cast<int>(v * 16)) % 2 != 0;
    return odd ? Rgb{240, 200, 165} : Rgb{215, 170, 135};
}

Rgb PaleStripes(double u, double) {
    return static_cast<int>(u * 24) % 2 != 0 ? Rgb{250, 225, 205} : Rgb{200, 175, 220};
}

Rgb GreenChecker(double u, double v) {
    const bool odd = (static_cast<int>(u * 8) + static_cast<int>(v * 8)) % 2 != 0;
    return odd ? Rgb{120, 200, 120} : Rgb{60, 120, 60};
}

// A box from (-0.3, -0.2, -0.15) to (0.3, 0.2, 0.15) with one face per side pair: the
// scan must not list it, so its shape matters little.
Mesh Box() {
    Mesh mesh;
    const Vec3 half{0.3, 0.2, 0.15};
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (const double sign : {1.0, -1.0}) {
            const Vec3 n{axes[axis].x * sign, axes[axis].y * sign, axes[axis].z * sign};
            const Vec3 u = axes[(axis + 1) % 3];
            const Vec3 w = axes[(axis + 2) % 3];
            const int first = static_cast<int>(mesh.vertices.size());
            for (const auto& [su, sw] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
                const Vec3 p{(n.x + su * u.x + sw * w.x) * half.x,
                             (n.y + su * u.y + sw * w.y) * half.y,
                             (n.z + su * u.z + sw * w.z) * half.z};
                mesh.vertices.push_back({p, n, (su + 1) / 2.0, (sw + 1) / 2.0});
            }
            AddFace(mesh, first, first + 1, first + 2);
            AddFace(mesh, first, first + 2, first + 3);
        }
    }
    return mesh;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kelo_make_samples DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = WriteSkn(dir / "m-kelo-HEAD-01.skn", Ellipsoid(0.7, 0.7, 0.7, 24, 32), "round-head");
    ok = WriteSkn(dir / "m-kelo-HEAD-02.skn", Ellipsoid(0.74, 0.56, 0.62, 32, 40), "long-head") && ok;
    ok = WriteSkn(dir / "m-kelo-body-01.skn", Box(), "body") && ok;
    ok = WriteBmp(dir / "Cskin.bmp",
                  Paint(256, [](double u, double v) { return Face(u, v, SkinChecker); })) &&
         ok;
    ok = WriteBmp(dir / "cFACE.BMP",
                  Paint(128, [](double u, double v) { return Face(u, v, PaleStripes); })) &&
         ok;
    ok = WriteTga(dir / "skin.tga",
                  Paint(128, [](double u, double v) { return Face(u, v, GreenChecker); })) &&
         ok;
    std::ofstream(dir / "notes.txt")
        << "Bundled skins of KeloViewer, made by tools/samples (kelo_make_samples).\n"
           "Head meshes: m-kelo-HEAD-01.skn (round), m-kelo-HEAD-02.skn (long).\n"
           "Head textures: Cskin.bmp, cFACE.BMP. skin.tga is for kelotool render.\n"
           "m-kelo-body-01.skn and this note are not listed by the viewer.\n";
    if (!ok) {
        std::cerr << "kelo_make_samples: could not write every file in " << dir << "\n";
        return 1;
    }
    return 0;
}
