/*
 * Builds a material whose ambient colour equals its diffuse, alpha included.
 */
#include "framework/Material.h"

namespace kelo {

Material FillMaterial(float r, float g, float b, float a) {
    Material material{};
    material.diffuse = {r, g, b, a};
    material.ambient = {r, g, b, a};
    return material;
}

}  // namespace kelo
