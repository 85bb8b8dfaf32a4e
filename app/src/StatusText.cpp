#include "app/StatusText.h"

#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"
#include "watch/CWatchedFile.h"

namespace kelo {

std::string ShownStatusText(const CSceneManager& scene) {
    std::string text;
    const CSkinMesh* mesh = scene.Meshes() != nullptr ? scene.Meshes()->First() : nullptr;
    if (mesh != nullptr) {
        text = CWatchedFile::NameOf(scene.MeshPath()) + ", " +
               std::to_string(mesh->FaceCount()) + " faces";
    } else {
        text = "No mesh";
    }
    const std::string& texture = scene.CurrentTexture();
    if (!texture.empty()) {
        text += "  |  " + CWatchedFile::NameOf(texture);
        if (const Image* image = scene.Textures().HeldTextureImage(texture)) {
            text += " " + std::to_string(image->width) + " x " + std::to_string(image->height);
        } else {
            text += " not loaded";
        }
    }
    return text;
}

}  // namespace kelo
