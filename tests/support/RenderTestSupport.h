#pragma once
// Offscreen frames for render tests: a software device on an OffscreenTarget, vertices in
// the 32-byte layout, and pixel read-back with the actual image saved on failure.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/RenderFramework.h"

// Render tests speak of the program's own types unqualified.
using namespace kelo;

struct TestVertex {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};
static_assert(sizeof(TestVertex) == FVF_VERTEX_STRIDE);

struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

// Every component within `tolerance` of the other's.
bool Near(Rgb a, Rgb b, int tolerance);

class Frame {
public:
    Frame() = default;
    Frame(std::vector<uint8_t> rgba, int width, int height);
    [[nodiscard]] Rgb At(int x, int y) const;
    [[nodiscard]] int Count(Rgb color, int tolerance = 0) const;
    [[nodiscard]] int Width() const { return m_width; }
    [[nodiscard]] int Height() const { return m_height; }
    [[nodiscard]] const std::vector<uint8_t>& Pixels() const { return m_rgba; }
    // Writes the frame as a PPM named after the running test and returns its path.
    std::string Save() const;

private:
    std::vector<uint8_t> m_rgba;
    int m_width = 0;
    int m_height = 0;
};

// A software device with a depth buffer and identity transforms: positions are clip
// coordinates (x right, y up, depth z in 0..1). Lighting is off until a test turns it on.
class DeviceFixture : public ::testing::Test {
public:
    static constexpr int kSize = 64;

protected:
    void SetUp() override;
    void TearDown() override;

    // Clears to `background` and draws `vertices` as one triangle list in one scene.
    void Draw(const std::vector<TestVertex>& vertices, uint32_t background = 0x000000);
    Frame Read();
    // Lighting on: a white material and light 0 travelling along -Z, as the scene lights it.
    void LightAlongMinusZ();
    // Saves the frame when the current test has failed.
    void SaveOnFailure(const Frame& frame);

    OffscreenTarget m_target{kSize, kSize};
    RenderFramework m_framework;
    RenderDevice* m_device = nullptr;
};

// A triangle running clockwise on screen (drawn) covering the frame's centre.
std::vector<TestVertex> CenterTriangle(float z = 0.5f, Vector3 normal = {0, 0, 1});
// Two triangles covering [x0, x1] x [y0, y1] at depth z, texture (0,0) at the top left.
std::vector<TestVertex> Quad(float x0, float y0, float x1, float y1, float z,
                             Vector3 normal = {0, 0, 1});
