/*
 * Parses the text in one forward pass: face indices, then texture coordinates, then positions with
 * normals, joined by vertex number. Faces precede the vertex count, so they are held until it is
 * known and expanded last.
 */
#include "StreamReference.h"

#include <array>
#include <sstream>

using namespace kelo;

std::optional<ReferenceMesh> StreamReadSkn(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    int leading = 0;
    int faceCount = 0;
    if (!(in >> word >> word >> leading >> word >> faceCount) || faceCount < 0) {
        return std::nullopt;
    }
    std::vector<std::array<int, 3>> faces;
    for (int k = 0; k < faceCount; ++k) {
        std::array<int, 3> f{};
        if (!(in >> f[0] >> f[1] >> f[2])) {
            return std::nullopt;
        }
        faces.push_back(f);
    }
    // These six words may hold anything, but fewer than six refuses the file.
    for (int w = 0; w < 6; ++w) {
        if (!(in >> word)) {
            return std::nullopt;
        }
    }
    int vertexCount = 0;
    if (!(in >> vertexCount) || vertexCount < 0) {
        return std::nullopt;
    }
    // Checked once here, so the unchecked vertices[index] below stays in bounds.
    for (const auto& f : faces) {
        for (const int index : f) {
            if (index < 0 || index >= vertexCount) {
                return std::nullopt;
            }
        }
    }
    std::vector<MeshVertex> vertices;
    for (int k = 0; k < vertexCount; ++k) {
        MeshVertex v{};
        if (!(in >> v.tu >> v.tv)) {
            return std::nullopt;
        }
        vertices.push_back(v);
    }
    int positionCount = 0;
    if (!(in >> word >> positionCount) || positionCount < 0) {
        return std::nullopt;
    }
    for (int k = 0; k < positionCount; ++k) {
        MeshVertex p{};
        if (!(in >> p.x >> p.y >> p.z >> p.nx >> p.ny >> p.nz)) {
            return std::nullopt;
        }
        // The two counts may differ: with 4 vertices and 3 positions, vertex 3 keeps its initial
        // position; a fifth position must still parse but is dropped.
        if (k < vertexCount) {
            // The whole vertex is overwritten, so its texture coordinates are carried over first.
            p.tu = vertices[k].tu;
            p.tv = vertices[k].tv;
            vertices[k] = p;
        }
    }
    ReferenceMesh mesh;
    mesh.faces = faceCount;
    for (const auto& f : faces) {
        for (const int index : f) {
            mesh.triangles.push_back(vertices[index]);
        }
    }
    return mesh;
}
