/*
 * Draws test geometry on a software device and reads the pixels back for checking. DeviceFixture
 * opens the framework before a test and closes it afterwards; m_device is obtained from the
 * framework, so it is for use between those two. Draw clears and renders one whole scene, Read
 * copies the back buffer into a Frame, and the Frame answers questions about its pixels or saves
 * itself as a PPM. CenterTriangle and Quad supply vertices with the winding that the device draws.
 */
#include "RenderTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The limit is inclusive and applies to each component by itself: with a tolerance of 2, (10, 10,
// 10) is near (12, 8, 10) but not (13, 10, 10).
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

Frame::Frame(std::vector<uint8_t> rgba, int width, int height)
    : m_rgba(std::move(rgba)), m_width(width), m_height(height) {}

// The point must lie inside the frame. In a frame 64 wide, pixel (2, 1) starts at byte (64 + 2) *
// 4 = 264; its alpha is left out.
Rgb Frame::At(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * m_width + x) * 4;
    return {m_rgba[at], m_rgba[at + 1], m_rgba[at + 2]};
}

int Frame::Count(Rgb color, int tolerance) const {
    int count = 0;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            count += Near(At(x, y), color, tolerance) ? 1 : 0;
        }
    }
    return count;
}

std::string Frame::Save() const {
    // There is no current test outside a test's run, and the file is then named frame.ppm.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                       : std::string("frame");
    // Parameterised tests have slashes in their names, which would otherwise be taken as folders
    // that do not exist.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    const auto folder = std::filesystem::temp_directory_path() / "kelo-render-failures";
    std::filesystem::create_directories(folder);
    const auto path = folder / (name + ".ppm");
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << m_width << " " << m_height << "\n255\n";
    for (size_t i = 0; i < m_rgba.size(); i += 4) {
        // A PPM pixel has three bytes, so the fourth, alpha, is skipped.
        out.write(reinterpret_cast<const char*>(&m_rgba[i]), 3);
    }
    return path.string();
}

void DeviceFixture::SetUp() {
    // A failed ASSERT leaves SetUp at once, and gtest then skips the test body, so no test goes on
    // with a null m_device.
    ASSERT_EQ(m_framework.Open(&m_target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer),
              S_OK);
    m_device = m_framework.Device();
    ASSERT_NE(m_device, nullptr);
    ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, 0), S_OK);
}

void DeviceFixture::TearDown() {
    m_framework.Close();
}

void DeviceFixture::LightAlongMinusZ() {
    ASSERT_EQ(m_device->SetRenderState(RenderState::Lighting, 1), S_OK);
    ASSERT_EQ(m_device->SetMaterial(FillMaterial(1, 1, 1, 1)), S_OK);
    ASSERT_EQ(m_device->SetLight(0, FillLight(LIGHT_DIRECTIONAL, 0, 0, -1)), S_OK);
    ASSERT_EQ(m_device->LightEnable(0, true), S_OK);
}

void DeviceFixture::Draw(const std::vector<TestVertex>& vertices, uint32_t background) {
    ASSERT_EQ(m_device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, background, 1.0f, 0), S_OK);
    ASSERT_EQ(m_device->BeginScene(), S_OK);
    // The count is of vertices, not triangles: a Quad passes 6.
    ASSERT_EQ(m_device->DrawPrimitive(PrimitiveType::TriangleList, FVF_VERTEX, vertices.data(),
                                      static_cast<uint32_t>(vertices.size()), 0),
              S_OK);
    ASSERT_EQ(m_device->EndScene(), S_OK);
}

Frame DeviceFixture::Read() {
    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns a Frame.
    EXPECT_EQ(m_framework.ReadBackBuffer(rgba, w, h), S_OK);
    return Frame(std::move(rgba), w, h);
}

// Call this after the checks, since it looks at failures recorded so far. The extra failure only
// carries the path into the log of a test that has already failed.
void DeviceFixture::SaveOnFailure(const Frame& frame) {
    if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "actual frame saved to " << frame.Save();
    }
}

// The order is bottom left, top, bottom right, which is clockwise with y pointing up.
std::vector<TestVertex> CenterTriangle(float z, Vector3 n) {
    return {{-0.8f, -0.8f, z, n.x, n.y, n.z, 0, 1},
            {0.0f, 0.8f, z, n.x, n.y, n.z, 0.5f, 0},
            {0.8f, -0.8f, z, n.x, n.y, n.z, 1, 1}};
}

std::vector<TestVertex> Quad(float x0, float y0, float x1, float y1, float z, Vector3 n) {
    // Top left, top right, bottom right, bottom left; both triangles clockwise on screen.
    const TestVertex tl{x0, y1, z, n.x, n.y, n.z, 0, 0};
    const TestVertex tr{x1, y1, z, n.x, n.y, n.z, 1, 0};
    const TestVertex br{x1, y0, z, n.x, n.y, n.z, 1, 1};
    const TestVertex bl{x0, y0, z, n.x, n.y, n.z, 0, 1};
    // The two triangles share the diagonal from top left to bottom right. The clockwise order
    // relies on x0 < x1 and y0 < y1; swapping one pair would reverse it.
    return {tl, tr, br, tl, br, bl};
}
