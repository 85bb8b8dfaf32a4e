#pragma once
// A light as the device takes it. Positions and directions are in world space; a
// directional light's direction is the way its light travels.

#include "framework/Material.h"
#include "framework/Matrix.h"

namespace kelo {

enum LightType { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

struct Light {
    LightType type;
    ColorValue diffuse;
    ColorValue specular;
    ColorValue ambient;
    Vector3 position;
    Vector3 direction;
    float range;
    float falloff;
    float attenuation0;
    float attenuation1;
    float attenuation2;
    float theta;  // inner cone angle of a spot light, radians
    float phi;    // outer cone angle of a spot light, radians
};

// The largest range a light can have.
inline constexpr float LIGHT_RANGE_MAX = 1.8446743e19f;  // sqrt(FLT_MAX)

// A white light: diffuse and specular (1, 1, 1, 1), no ambient; position and direction
// both (x, y, z); constant attenuation 1, range LIGHT_RANGE_MAX, no cone.
[[nodiscard]] Light FillLight(LightType type, float x, float y, float z);

}  // namespace kelo
