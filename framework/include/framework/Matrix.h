#pragma once
// 4 x 4 matrices in the row-vector convention: a point is a row vector multiplied from
// the left, so A x B applies A first. m[0][0] is element _11, m[3][0] .. m[3][2] hold a
// translation. The 16 floats are laid out row by row, which is exactly what OpenGL reads
// as a column-major matrix, so they load as they are.

#include "framework/ResultCodes.h"

namespace kelo {

struct Matrix {
    float m[4][4];
};

struct Vector3 {
    float x, y, z;
};

[[nodiscard]] Matrix IdentityMatrix();

// a x b: the transform that applies a, then b.
[[nodiscard]] Matrix MultiplyMatrix(const Matrix& a, const Matrix& b);

// Left-handed look-at view: z axis = normalise(at - eye), x axis = up x z, y axis = z x x.
// E_INVALIDARG (and `out` untouched) when eye and at coincide within 1e-6, or when no up
// direction can be found that is not parallel to the view axis.
HRESULT BuildViewMatrix(Matrix& out, Vector3 eye, Vector3 at, Vector3 up);

// Left-handed perspective with depth 0 at the near plane and 1 at the far plane.
// `aspect` is height over width (1.0 for a square). m11 = aspect * cot(fov / 2),
// m22 = cot(fov / 2), m33 = far / (far - near), m34 = 1, m43 = -near * m33.
// E_INVALIDARG (and `out` untouched) when the planes are closer than 0.01 or the field of
// view is too close to 0 or a full turn to give a finite matrix.
HRESULT BuildProjectionMatrix(Matrix& out, float fov, float aspect, float nearPlane,
                              float farPlane);

// Rotation about X: m22 = cos a, m23 = sin a, m32 = -sin a, m33 = cos a.
[[nodiscard]] Matrix BuildRotationX(float angle);
// Rotation about Y: m11 = cos a, m13 = -sin a, m31 = sin a, m33 = cos a.
[[nodiscard]] Matrix BuildRotationY(float angle);
// Rotation about Z: m11 = cos a, m12 = sin a, m21 = -sin a, m22 = cos a.
[[nodiscard]] Matrix BuildRotationZ(float angle);

}  // namespace kelo
