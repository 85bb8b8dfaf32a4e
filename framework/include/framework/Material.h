#pragma once

namespace kelo {

// Surface colours used by the fixed-function lighting.

struct ColorValue {
    float r, g, b, a;
};

struct Material {
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power;
};

// Diffuse and ambient (r, g, b, a); specular, emissive and power zero.
[[nodiscard]] Material FillMaterial(float r, float g, float b, float a);

}  // namespace kelo
