/*
 * Checks the matrix builders and the material and light fillers against values worked out by hand.
 * Points are row vectors multiplied from the left, so a translation sits in the fourth row and the
 * first argument of MultiplyMatrix acts first. The projection and view builders write through a
 * reference and return a result code; where it matters what they write, the output is filled with
 * a known value beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "framework/DeviceTypes.h"

using namespace kelo;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct Point {
    float x, y, z, w;
};

// Computes p * m: each output component sums the inputs against one column. Nothing is divided by
// w, so callers with a projected point do that themselves.
Point Transform(Point p, const Matrix& m) {
    const float in[4] = {p.x, p.y, p.z, p.w};
    float out[4] = {};
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            out[j] += in[i] * m.m[i][j];
        }
    }
    return {out[0], out[1], out[2], out[3]};
}

// Gives an output matrix a known earlier content. The tests use 7, which no expected element
// equals, so an element the builder forgets to write shows up.
Matrix Filled(float value) {
    Matrix m;
    for (auto& row : m.m) {
        for (float& v : row) {
            v = value;
        }
    }
    return m;
}

TEST(MatrixTest, ProjectionHasTheValuesTheSceneExpects) {
    Matrix p = Filled(7);
    ASSERT_EQ(BuildProjectionMatrix(p, kPi * 0.25f, 1.0f, 0.1f, 100.0f), S_OK);
    // The field of view is 45 degrees, so the scale is the cotangent of 22.5 degrees, about 2.414.
    // The aspect of 1 makes it the same for x and y.
    const float cot = 1.0f / std::tan(kPi / 8);
    // Depth scale is far / (far - near) = 100 / 99.9, and the last row holds minus near times
    // that. The 1 in the third row copies z into w for the later divide.
    const float expected[4][4] = {{cot, 0, 0, 0},
                                  {0, cot, 0, 0},
                                  {0, 0, 100.0f / 99.9f, 1},
                                  {0, 0, -0.1f * 100.0f / 99.9f, 0}};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(p.m[i][j], expected[i][j], 1e-5f) << "m" << i + 1 << j + 1;
        }
    }
    // Depth runs 0 at the near plane to 1 at the far plane.
    const Point nearPoint = Transform({0, 0, 0.1f, 1}, p);
    const Point farPoint = Transform({0, 0, 100.0f, 1}, p);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
}

TEST(MatrixTest, ProjectionRefusesDegenerateInputAndLeavesTheOutputAlone) {
    struct Row {
        float fov, nearPlane, farPlane;
    };
    // The first row has planes only 0.005 apart. The other two have half angles of 0 and pi, where
    // the sine vanishes and the cotangent has no usable value.
    for (const Row& row :
         {Row{kPi / 4, 1.0f, 1.005f}, Row{0.0f, 0.1f, 100.0f}, Row{2 * kPi, 0.1f, 100.0f}}) {
        const Matrix before = Filled(7);
        Matrix p = before;
        EXPECT_EQ(BuildProjectionMatrix(p, row.fov, 1.0f, row.nearPlane, row.farPlane),
                  E_INVALIDARG);
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }
}

TEST(MatrixTest, ViewFromPlusZWithXUpShowsXUpAndYRight) {
    Matrix v{};
    // The camera looks along -Z. Up cross forward, (1,0,0) x (0,0,-1), is (0,1,0), which is why
    // world Y comes out to the right.
    ASSERT_EQ(BuildViewMatrix(v, {0, 0, 2}, {0, 0, 0}, {1, 0, 0}), S_OK);
    const Point x = Transform({1, 0, 0, 1}, v);
    const Point y = Transform({0, 1, 0, 1}, v);
    const Point origin = Transform({0, 0, 0, 1}, v);
    EXPECT_NEAR(x.y, 1, 1e-6f);  // up on screen
    EXPECT_NEAR(x.x, 0, 1e-6f);
    EXPECT_NEAR(y.x, 1, 1e-6f);  // right on screen
    EXPECT_NEAR(y.y, 0, 1e-6f);
    EXPECT_NEAR(origin.z, 2, 1e-6f);  // in front of the camera
}

TEST(MatrixTest, ViewRefusesAnEyeOnTheTargetAndRecoversFromAParallelUp) {
    const Matrix before = Filled(7);
    Matrix v = before;
    // An eye 5e-7 from the target counts as being on it, since so short a vector gives no reliable
    // direction.
    EXPECT_EQ(BuildViewMatrix(v, {0, 0, 5e-7f}, {0, 0, 0}, {1, 0, 0}), E_INVALIDARG);
    EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);

    // The view direction is +Y, the same as the up vector, so nothing of up is left at right
    // angles to it. The builder has to use another up instead of normalising a zero vector.
    ASSERT_EQ(BuildViewMatrix(v, {0, -4, 0}, {0, 0, 0}, {0, 1, 0}), S_OK);
    for (int i = 0; i < 3; ++i) {
        float length = 0;
        for (int j = 0; j < 3; ++j) {
            // The camera axes are the columns of the upper 3x3, hence the row index runs here. A
            // zero or NaN axis fails the length check.
            length += v.m[j][i] * v.m[j][i];
        }
        EXPECT_NEAR(length, 1, 1e-5f) << "axis " << i;
        EXPECT_FALSE(std::isnan(v.m[3][i]));
    }
    EXPECT_NEAR(Transform({0, 0, 0, 1}, v).z, 4, 1e-5f);
}

TEST(MatrixTest, RotationsAndProductsFollowTheRowVectorConvention) {
    const float a = 0.3f;
    const Matrix rx = BuildRotationX(a);
    const Matrix ry = BuildRotationY(a);
    EXPECT_FLOAT_EQ(rx.m[1][1], std::cos(a));
    EXPECT_FLOAT_EQ(rx.m[1][2], std::sin(a));
    EXPECT_FLOAT_EQ(rx.m[2][1], -std::sin(a));
    EXPECT_FLOAT_EQ(ry.m[0][2], -std::sin(a));
    EXPECT_FLOAT_EQ(ry.m[2][0], std::sin(a));
    EXPECT_FLOAT_EQ(ry.m[2][2], std::cos(a));
    // A quarter turn about Z takes +X to +Y, as the other two take +Y to +Z and +Z to +X.
    const Point x = Transform({1, 0, 0, 1}, BuildRotationZ(kPi / 2));
    EXPECT_NEAR(x.x, 0, 1e-6f);
    EXPECT_NEAR(x.y, 1, 1e-6f);

    // Translate by +1 on X, then turn a quarter about Y: (0,0,0) goes to (1,0,0) and then
    // to (0,0,-1). In the other order it stays at the turned origin and moves to (1,0,0).
    Matrix t = IdentityMatrix();
    t.m[3][0] = 1;
    const Point first = Transform({0, 0, 0, 1}, MultiplyMatrix(t, BuildRotationY(kPi / 2)));
    const Point second = Transform({0, 0, 0, 1}, MultiplyMatrix(BuildRotationY(kPi / 2), t));
    EXPECT_NEAR(first.x, 0, 1e-6f);
    EXPECT_NEAR(first.z, -1, 1e-6f);
    EXPECT_NEAR(second.x, 1, 1e-6f);
    EXPECT_NEAR(second.z, 0, 1e-6f);

    // Opposite angles cancel, so the product has to be the identity.
    const Matrix i = MultiplyMatrix(BuildRotationX(a), BuildRotationX(-a));
    const Matrix identity = IdentityMatrix();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(i.m[r][c], identity.m[r][c], 1e-6f);
        }
    }
}

TEST(MatrixTest, MaterialAndLightRecords) {
    const Material m = FillMaterial(0.5f, 0.25f, 1, 0.75f);
    EXPECT_FLOAT_EQ(m.diffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(m.ambient.a, 0.75f);
    // One sum checks three fields that should all be zero.
    EXPECT_FLOAT_EQ(m.specular.r + m.emissive.r + m.power, 0);

    const Light l = FillLight(LIGHT_DIRECTIONAL, 0, 0, -1);
    EXPECT_EQ(l.type, LIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(l.diffuse.r * l.diffuse.g * l.diffuse.b, 1);
    EXPECT_FLOAT_EQ(l.specular.b, 1);
    EXPECT_FLOAT_EQ(l.ambient.r + l.ambient.g + l.ambient.b, 0);
    EXPECT_FLOAT_EQ(l.direction.z, -1);
    // The three coordinates are stored as position as well as direction, even for a directional
    // light.
    EXPECT_FLOAT_EQ(l.position.z, -1);
    EXPECT_FLOAT_EQ(l.attenuation0, 1);
    EXPECT_FLOAT_EQ(l.range, LIGHT_RANGE_MAX);
}

}  // namespace
