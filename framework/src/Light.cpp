/*
 * Builds a white light of the greatest range, with the given vector stored as both position and
 * direction.
 */
#include "framework/Light.h"

namespace kelo {

Light FillLight(LightType type, float x, float y, float z) {
    Light light{};
    light.type = type;
    light.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.specular = light.diffuse;
    light.position = {x, y, z};
    light.direction = {x, y, z};
    light.range = LIGHT_RANGE_MAX;
    light.attenuation0 = 1.0f;
    return light;
}

}  // namespace kelo
