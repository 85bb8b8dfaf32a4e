#include "SknFiles.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Nine significant digits read back as the same float.
std::string Number(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    return buf;
}

}  // namespace

SknMesh SknMesh::Square(float nz) {
    SknMesh mesh;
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
        mesh.faces.push_back({3 * k, 3 * k + 1, 3 * k + 2});
    }
    for (int k = 0; k < 3 * faces; ++k) {
        mesh.vertices.push_back({0.1f * static_cast<float>(k), 0.05f * static_cast<float>(k % 3), 0,
                                 0, 0, 1, static_cast<float>(k % 2), k % 3 == 2 ? 1.0f : 0.0f});
    }
    return mesh;
}

std::string SknText(const SknMesh& mesh, SknFlaw flaw) {
    if (flaw != SknFlaw::None && mesh.faces.empty()) {
        throw std::invalid_argument("a broken face record needs a face");
    }
    std::string text = "test mesh 1 faces " + std::to_string(mesh.faces.size()) + "\n";
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        std::array<int, 3> face = mesh.faces[f];
        if (flaw == SknFlaw::CutShort) {
            return text + std::to_string(face[0]) + "\n";
        }
        if (flaw == SknFlaw::IndexOutOfRange && f + 1 == mesh.faces.size()) {
            face[2] = static_cast<int>(mesh.vertices.size());
        }
        text += std::to_string(face[0]) + " " + std::to_string(face[1]) + " " +
                std::to_string(face[2]) + "\n";
    }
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
