#pragma once
// The current texture as it was before its last reload, held for the compare.

#include <memory>
#include <string>

#include "framework/DeviceTexture.h"
#include "framework/TextureImage.h"
#include "scene/CSceneManager.h"

namespace kelo {

struct CSceneManager::EarlierVersion {
    std::string name;
    Image image;
    // Null while it has none on the device there is now: made again when drawn.
    std::unique_ptr<DeviceTexture> surface;
};

}  // namespace kelo
