/*
 * Builds small meshes and writes them as SKN text. Square and Triangles each return a new mesh,
 * while AddBox appends to the mesh it is called on, so boxes can be combined with other shapes.
 * SknText writes the faces, then the texture coordinates, then the positions with their normals.
 * The last two sections follow the same vertex order, and the face indices refer to it, counting
 * from 0.
 */
#include "SknFiles.h"

#include <cstdio>

namespace {

// Nine significant digits read back as the same float.
std::string Number(float f) {
    // The longest result, such as -1.23456789e-38, fits well within the buffer. 0.1f comes out as
    // 0.100000001 and 1.0f as 1.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    return buf;
}

}  // namespace

SknMesh SknMesh::Square(float nz) {
    SknMesh mesh;
    // Both triangles share the diagonal from corner 0 to corner 2.
    mesh.faces = {{0, 1, 2}, {0, 2, 3}};
    mesh.vertices = {{-0.6f, -0.6f, 0, 0, 0, nz, 0, 0},
                     {0.6f, -0.6f, 0, 0, 0, nz, 1, 0},
                     {0.6f, 0.6f, 0, 0, 0, nz, 1, 1},
                     {-0.6f, 0.6f, 0, 0, 0, nz, 0, 1}};
    return mesh;
}

SknMesh SknMesh::Triangles(int faces) {
    SknMesh mesh;
    for (int k = 0; k < faces; ++k) {
        // No vertex is shared: two faces give 0 1 2 and 3 4 5.
        mesh.faces.push_back({3 * k, 3 * k + 1, 3 * k + 2});
    }
    for (int k = 0; k < 3 * faces; ++k) {
        // Vertex 5, for example, is the third of its triangle: x is 0.5, y is 0.1, and both
        // texture coordinates are 1.
        mesh.vertices.push_back({0.1f * static_cast<float>(k), 0.05f * static_cast<float>(k % 3), 0,
                                 0, 0, 1, static_cast<float>(k % 2), k % 3 == 2 ? 1.0f : 0.0f});
    }
    return mesh;
}

void SknMesh::AddBox(std::array<float, 3> lo, std::array<float, 3> hi, float u, float v) {
    // Taken before the corners are added, so that the new faces index this box and not vertices
    // already in the mesh.
    const int first = static_cast<int>(vertices.size());
    // The bits of the corner number choose hi over lo for x, y and z: corner 5 has bits 1 and 4
    // set, so it is at hi x, lo y, hi z.
    for (int corner = 0; corner < 8; ++corner) {
        vertices.push_back({(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                            (corner & 4) ? hi[2] : lo[2], 0, 0, 1, u, v});
    }
    // Each face as two triangles of its four corners, then the same two turned round.
    const int sides[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    // The four corners go round the edge of a side, as in 0, 1, 3, 2, so splitting along a to c
    // covers it without overlap. A box adds 8 vertices and 24 faces.
    for (const auto& f : sides) {
        const int a = first + f[0], b = first + f[1], c = first + f[2], d = first + f[3];
        faces.insert(faces.end(), {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}});
    }
}

std::string SknText(const SknMesh& mesh) {
    std::string text = "test mesh 1 faces " + std::to_string(mesh.faces.size()) + "\n";
    for (const std::array<int, 3>& face : mesh.faces) {
        text += std::to_string(face[0]) + " " + std::to_string(face[1]) + " " +
                std::to_string(face[2]) + "\n";
    }
    // Here the vertex count stands on a line of its own, while for the positions it follows the
    // word on the same line.
    text += "texture coordinates follow, one per vertex\n" + std::to_string(mesh.vertices.size()) +
            "\n";
    for (const SknVertex& v : mesh.vertices) {
        text += Number(v.tu) + " " + Number(v.tv) + "\n";
    }
    text += "positions " + std::to_string(mesh.vertices.size()) + "\n";
    for (const SknVertex& v : mesh.vertices) {
        text += Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + " " + Number(v.nx) + " " +
                Number(v.ny) + " " + Number(v.nz) + "\n";
    }
    return text;
}
