#pragma once
// One frame of a mesh drawn headless by the viewer's own scene code on the software device,
// read back as pixels: what `render` and `thumbnail` share. Every use of the scene by
// kelotool is in SceneFrame.cpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DrawWork.h"
#include "scene/EnvironmentOptions.h"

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
    bool seams = false;  // the texture's seams drawn over the solid, as View > Seams does
    float angleX = 0.0f;
    float angleY = 0.0f;
    // A turn about Z before the scene's own two (which a drag in the viewer gives); 0 leaves
    // the frame as the viewer draws it.
    float angleZ = 0.0f;
    // The viewer's orthographic projection (its key 5) instead of the perspective one.
    bool orthographic = false;
    // The camera's distance; unused when `fitToBounds`.
    float distance = 2.0f;
    // Centres the mesh's bounds on the origin, scales and places the camera so that the
    // turned mesh fills the frame with a small margin.
    bool fitToBounds = false;
    // When set, a frame whose work is judged beyond it is not drawn: Failure::TooMuchWork.
    std::optional<DrawBudget> budget;
    // With fitToBounds: the mesh's bounding sphere (about its bounds' centre) spans
    // kSphereFill of the frame's shorter side, instead of every corner of the turned bounds
    // staying inside. A roundish mesh then fills the frame, whatever way it is turned.
    bool fitSphere = false;
    // No texture to show: a lit clay-coloured material with the texture's seams drawn
    // faintly over it, which shows the shape and the way it is cut far better than white.
    bool clay = false;
    // A mesh with no faces, or whose finite positions are all one point, is a Mesh failure
    // instead of an empty frame.
    bool refuseEmpty = false;
    // The media folder, the texture budget and the device seams, from kelotool's options.
    kelo::EnvironmentOptions environment;
};

// The share of the frame's shorter side that a fitSphere frame's bounding sphere spans.
inline constexpr float kSphereFill = 0.9f;

struct SceneFrame {
    // Mesh: not read, or (refuseEmpty) nothing to draw; Renderer: no software renderer
    // opened; ReadBack: drawn but not read back; TooMuchWork: beyond the budget, not drawn.
    enum class Failure { None, Mesh, Renderer, ReadBack, TooMuchWork };
    Failure failure = Failure::None;
    // For a failure, one line saying why, without the command's name; a Mesh or TooMuchWork
    // failure names the mesh's file, shown safely (platform::ShownName).
    std::string error;
    // Set when the texture did not load and the mesh was drawn without it: why.
    std::string textureProblem;
    // Set (non-zero) when the distance asked for lay within the mesh's near limit: the
    // distance the frame was drawn from instead.
    float movedOutTo = 0.0f;
    std::vector<uint8_t> rgba;  // top row first
    int width = 0;
    int height = 0;
};

// Given each frame once it is read back, while its scene, mesh and renderer still stand: a
// command that ends with the frame writes it there, before any of them is freed.
using FrameUse = std::function<void(const SceneFrame&)>;

// One frame on a renderer of its own, with message boxes and traces kept quiet; `drawn`,
// when set, is given the frame as soon as it is read back.
[[nodiscard]] SceneFrame RenderSceneFrame(const SceneFrameRequest& request,
                                          const FrameUse& drawn = {});

// A software renderer of one frame size, kept open for many frames: its context belongs to
// the thread that made it, which alone uses it. Several may run at once on their own
// threads; the caller keeps message boxes and traces quiet (platform captures are
// process-wide) for as long as any runs.
namespace kelo {
class RenderFramework;
}

class SceneFrameRenderer {
public:
    // Opens on the first frame, while that frame's mesh is read.
    SceneFrameRenderer(int width, int height);
    // Waits for the meshes still being read ahead.
    ~SceneFrameRenderer();
    SceneFrameRenderer(const SceneFrameRenderer&) = delete;
    SceneFrameRenderer& operator=(const SceneFrameRenderer&) = delete;

    // The mesh of `request` (read once) drawn with each of `textures` in turn (an empty name:
    // no texture); `request.texture` and its size are not used. One frame per texture, each
    // failing alone, all with the mesh's error when it does not load.
    [[nodiscard]] std::vector<SceneFrame> RenderEach(const SceneFrameRequest& request,
                                                     const std::vector<std::string>& textures,
                                                     const FrameUse& drawn = {});

    // The mesh of `request` (read once) with its texture, drawn once for each of `anglesX` in
    // place of `request.angleX`: the frames of a turntable, in that order. A fitted mesh keeps
    // the fit of the request's own angle.
    [[nodiscard]] std::vector<SceneFrame> RenderTurns(const SceneFrameRequest& request,
                                                      const std::vector<float>& anglesX,
                                                      const FrameUse& drawn = {});

    // Starts reading the mesh of `request` on a thread of its own, for the next RenderEach
    // of that mesh to draw without reading it: the next mesh is read while this one's frames
    // are drawn. The frames are the same as without.
    void ReadAhead(const SceneFrameRequest& request);

private:
    // The open renderer; null, with the reason kept, when it cannot be opened.
    kelo::RenderFramework* Open();

    struct Device;
    struct Ahead;
    std::unique_ptr<Device> m_device;
    // Meshes being read ahead, oldest first.
    std::vector<std::unique_ptr<Ahead>> m_ahead;
    bool m_opened = false;
    std::string m_openError;
};
