#include "app/StatusText.h"

#include <cstdio>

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

std::string PointerStatusText(const CSceneManager& scene, const std::optional<PickHit>& hit) {
    if (!hit) {
        return {};
    }
    char text[128];
    std::snprintf(text, sizeof text, "Face %d  u %.4f  v %.4f", hit->face,
                  static_cast<double>(hit->u), static_cast<double>(hit->v));
    std::string result = text;
    const std::string& texture = scene.CurrentTexture();
    if (const Image* image = texture.empty() ? nullptr : scene.Textures().HeldTextureImage(texture)) {
        const Texel texel = TexelAt(hit->u, hit->v, image->width, image->height);
        std::snprintf(text, sizeof text, "  texel (%d, %d)", texel.x, texel.y);
        result += text;
    }
    return result;
}

}  // namespace kelo
