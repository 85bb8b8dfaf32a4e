#pragma once
// SKN file text made from vertices and faces.

#include <array>
#include <string>
#include <vector>

struct SknVertex {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};

struct SknMesh {
    std::vector<std::array<int, 3>> faces;
    std::vector<SknVertex> vertices;

    // A square from -0.6 to 0.6 in x and y at z = 0, its normals (0, 0, nz), the texture
    // corner to corner: facing a camera on the -z side it fills the middle of the frame.
    static SknMesh Square(float nz = 1.0f);
    // `faces` triangles side by side along x, each with three vertices of its own.
    static SknMesh Triangles(int faces);
    // Adds the box [lo, hi] with each face in both windings, so that no turn culls it; every
    // corner has texture coordinates (u, v) and normal +z.
    void AddBox(std::array<float, 3> lo, std::array<float, 3> hi, float u = 0.5f, float v = 0.5f);
};

// The text of an SKN file holding `mesh`, one record a line.
std::string SknText(const SknMesh& mesh);
