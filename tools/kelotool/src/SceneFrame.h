#pragma once
// One frame of a mesh drawn headless by the viewer's own scene code on the software device,
// read back as pixels: what `render` and `thumbnail` share. Every use of the scene by
// kelotool is in SceneFrame.cpp.

#include <cstdint>
#include <string>
#include <vector>

struct SceneFrameRequest {
    std::string mesh;
    std::string texture;  // empty: none
    int width = 0;
    int height = 0;
    // 0xAARRGGBB: the top byte is the alpha the frame is cleared to (0 for a picture that
    // is opaque anyway, or for a transparent background).
    uint32_t background = 0;
    bool flat = false;
    bool texturing = true;
    bool wire = false;
    float angleX = 0.0f;
    float angleY = 0.0f;
    // A turn about Z before the scene's own two (which a drag in the viewer gives); 0 leaves
    // the frame as the viewer draws it.
    float angleZ = 0.0f;
    // The camera's distance; unused when `fitToBounds`.
    float distance = 2.0f;
    // Centres the mesh's bounds on the origin, scales and places the camera so that the
    // turned mesh fills the frame with a small margin.
    bool fitToBounds = false;
};

struct SceneFrame {
    enum class Failure { None, Mesh, Renderer, ReadBack };
    Failure failure = Failure::None;
    // For a failure, one line saying why: a mesh's names the file.
    std::string error;
    // Set when the texture did not load and the mesh was drawn without it: why.
    std::string textureProblem;
    std::vector<uint8_t> rgba;  // top row first
    int width = 0;
    int height = 0;
};

[[nodiscard]] SceneFrame RenderSceneFrame(const SceneFrameRequest& request);
