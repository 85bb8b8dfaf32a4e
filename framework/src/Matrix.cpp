#include "framework/Matrix.h"

#include <cmath>

namespace kelo {

namespace {

float Dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector3 Minus(Vector3 a, Vector3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector3 Scaled(Vector3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}

float Length(Vector3 a) {
    return std::sqrt(Dot(a, a));
}

// `up` with its part along the unit vector `axis` taken out.
Vector3 Orthogonal(Vector3 up, Vector3 axis) {
    return Minus(up, Scaled(axis, Dot(up, axis)));
}

}  // namespace

Matrix IdentityMatrix() {
    Matrix out{};
    for (int i = 0; i < 4; ++i) {
        out.m[i][i] = 1.0f;
    }
    return out;
}

Matrix MultiplyMatrix(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a.m[i][k] * b.m[k][j];
            }
            out.m[i][j] = sum;
        }
    }
    return out;
}

HRESULT BuildViewMatrix(Matrix& out, Vector3 eye, Vector3 at, Vector3 up) {
    Vector3 view = Minus(at, eye);
    const float distance = Length(view);
    if (distance < 1e-6f) {
        return E_INVALIDARG;
    }
    view = Scaled(view, 1.0f / distance);

    // An up vector along the view axis says nothing about roll: fall back to the world's
    // Y, then Z axis.
    Vector3 realUp = Orthogonal(up, view);
    if (Length(realUp) < 1e-6f) {
        realUp = Orthogonal({0.0f, 1.0f, 0.0f}, view);
        if (Length(realUp) < 1e-6f) {
            realUp = Orthogonal({0.0f, 0.0f, 1.0f}, view);
            if (Length(realUp) < 1e-6f) {
                return E_INVALIDARG;
            }
        }
    }
    realUp = Scaled(realUp, 1.0f / Length(realUp));
    const Vector3 right = Cross(realUp, view);

    Matrix m = IdentityMatrix();
    m.m[0][0] = right.x;
    m.m[0][1] = realUp.x;
    m.m[0][2] = view.x;
    m.m[1][0] = right.y;
    m.m[1][1] = realUp.y;
    m.m[1][2] = view.y;
    m.m[2][0] = right.z;
    m.m[2][1] = realUp.z;
    m.m[2][2] = view.z;
    m.m[3][0] = -Dot(eye, right);
    m.m[3][1] = -Dot(eye, realUp);
    m.m[3][2] = -Dot(eye, view);
    out = m;
    return S_OK;
}

HRESULT BuildProjectionMatrix(Matrix& out, float fov, float aspect, float nearPlane,
                              float farPlane) {
    if (std::fabs(farPlane - nearPlane) < 0.01f) {
        return E_INVALIDARG;
    }
    if (std::fabs(std::sin(fov / 2.0f)) < 0.01f) {
        return E_INVALIDARG;
    }
    const float cot = std::cos(fov / 2.0f) / std::sin(fov / 2.0f);
    const float q = farPlane / (farPlane - nearPlane);

    Matrix m{};
    m.m[0][0] = aspect * cot;
    m.m[1][1] = cot;
    m.m[2][2] = q;
    m.m[2][3] = 1.0f;
    m.m[3][2] = -q * nearPlane;
    out = m;
    return S_OK;
}

namespace {

// A turn in the plane of axes `a` and `b`, carrying a towards b: rows a and b of the
// identity become (cos, sin) and (-sin, cos) in columns a and b.
Matrix PlaneRotation(int a, int b, float angle) {
    Matrix m = IdentityMatrix();
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m.m[a][a] = c;
    m.m[a][b] = s;
    m.m[b][a] = -s;
    m.m[b][b] = c;
    return m;
}

}  // namespace

Matrix BuildRotationX(float angle) {
    return PlaneRotation(1, 2, angle);
}

Matrix BuildRotationY(float angle) {
    return PlaneRotation(2, 0, angle);
}

Matrix BuildRotationZ(float angle) {
    return PlaneRotation(0, 1, angle);
}

}  // namespace kelo
