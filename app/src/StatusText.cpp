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

namespace {

// "  texel (x, y)" of (u, v) on the current texture; empty when none is held.
std::string TexelText(const CSceneManager& scene, float u, float v) {
    const std::string& texture = scene.CurrentTexture();
    const Image* image = texture.empty() ? nullptr : scene.Textures().HeldTextureImage(texture);
    if (image == nullptr) {
        return {};
    }
    const Texel texel = TexelAt(u, v, image->width, image->height);
    char text[64];
    std::snprintf(text, sizeof text, "  texel (%d, %d)", texel.x, texel.y);
    return text;
}

}  // namespace

std::string UvPointerStatusText(const CSceneManager& scene, float u, float v,
                                const std::vector<int>& faces) {
    char text[96];
    std::snprintf(text, sizeof text, "u %.4f  v %.4f", static_cast<double>(u),
                  static_cast<double>(v));
    std::string result = text + TexelText(scene, u, v);
    // A handful of faces say where the point is; more would run out of the field.
    constexpr size_t kShownFaces = 8;
    for (size_t i = 0; i < faces.size() && i < kShownFaces; ++i) {
        result += (i == 0 ? "  faces " : ", ") + std::to_string(faces[i]);
    }
    if (faces.size() > kShownFaces) {
        result += ", ...";
    }
    return result;
}

std::string PointerStatusText(const CSceneManager& scene, const std::optional<PickHit>& hit) {
    if (!hit) {
        return {};
    }
    char text[128];
    std::snprintf(text, sizeof text, "Face %d  u %.4f  v %.4f", hit->face,
                  static_cast<double>(hit->u), static_cast<double>(hit->v));
    return text + TexelText(scene, hit->u, hit->v);
}

}  // namespace kelo
