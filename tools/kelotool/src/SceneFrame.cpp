#include "SceneFrame.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "framework/Material.h"
#include "framework/RenderDevice.h"
#include "framework/RenderFramework.h"
#include "framework/ReportRenderError.h"
#include "framework/TextureImage.h"
#include "framework/TextureManager.h"
#include "mesh/CMeshList.h"
#include "platform/MessageBox.h"
#include "platform/ParallelFor.h"
#include "platform/ShownName.h"
#include "platform/Trace.h"
#include "scene/CSceneManager.h"
#include "scene/MeshSeams.h"

using namespace kelo;

namespace {

// The share of the frame's half-width the fitted mesh may reach from the centre.
constexpr float kFitFill = 0.95f;
// The fitted mesh's nearest point stays this far in front of the camera (the scene's near
// plane is at 0.1).
constexpr float kFitNearMargin = 0.2f;

struct Bounds {
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    float hi[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                   std::numeric_limits<float>::lowest()};
    bool empty = true;
};

// Over finite positions only: a stray NaN or infinity in a file must not blow the fit up.
// Read record by record, so that the triangle list's records are not made for it.
Bounds MeshBounds(const CSkinMesh& mesh) {
    Bounds b;
    for (int k = 0; k < mesh.VertexCount(); ++k) {
        const MeshVertex v = mesh.GetVertex(k);
        const float p[3] = {v.x, v.y, v.z};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::min(b.lo[a], p[a]);
            b.hi[a] = std::max(b.hi[a], p[a]);
        }
        b.empty = false;
    }
    return b;
}

// The mesh turned about Z by `angleZ`, then as a drag in the viewer turns it.
Matrix TurnMatrix(float angleX, float angleY, float angleZ) {
    return MultiplyMatrix(BuildRotationZ(angleZ), BuildSceneWorldMatrix(angleX, angleY));
}

Vector3 Transform(const Matrix& m, const float p[3]) {
    float out[3];
    for (int j = 0; j < 3; ++j) {
        out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + m.m[3][j];
    }
    return {out[0], out[1], out[2]};
}

// The radius about the bounds' centre that holds every finite position.
float SphereRadius(const CSkinMesh& mesh, const Bounds& b) {
    float centre[3];
    for (int a = 0; a < 3; ++a) {
        centre[a] = 0.5f * b.lo[a] + 0.5f * b.hi[a];
    }
    float radius2 = 0.0f;
    for (int k = 0; k < mesh.VertexCount(); ++k) {
        const MeshVertex v = mesh.GetVertex(k);
        const float d[3] = {v.x - centre[0], v.y - centre[1], v.z - centre[2]};
        const float r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (std::isfinite(r2)) {
            radius2 = std::max(radius2, r2);
        }
    }
    return std::sqrt(radius2);
}

// The world matrix (the sphere about the bounds' centre scaled to a radius of 1, then `turn`)
// and the camera distance at which its outline spans `fill` of the frame's shorter side, in
// the perspective `projection` or the orthographic view the scene makes of it. A
// sphere of radius 1 at distance d has its outline at tan(asin(1 / d)) = 1 / sqrt(d^2 - 1)
// off the axis; the projection's scale p makes that p / sqrt(d^2 - 1) of the half-side.
// Returns the scale.
float FitToSphere(const Bounds& b, float radius, const Matrix& turn, const Matrix& projection,
                  bool orthographic, float fill, Matrix& world, float& distance) {
    const float scale = radius > 0.0f && std::isfinite(1.0f / radius) ? 1.0f / radius : 1.0f;
    Matrix place = IdentityMatrix();
    for (int a = 0; a < 3; ++a) {
        place.m[a][a] = scale;
        place.m[3][a] = -(0.5f * b.lo[a] + 0.5f * b.hi[a]) * scale;
    }
    world = MultiplyMatrix(place, turn);
    // The larger of the two scales belongs to the shorter side.
    const float lens = std::max(std::abs(projection.m[0][0]), std::abs(projection.m[1][1]));
    // The orthographic view shows at every depth what the perspective one shows at the
    // origin, its scale the lens over the distance.
    distance = orthographic ? lens / fill
                            : std::max(std::sqrt(1.0f + (lens / fill) * (lens / fill)),
                                       1.0f + kFitNearMargin);
    return scale;
}

// The clay material and its seams' colour (a darker clay, so that they show without shouting).
constexpr float kClay[3] = {0.72f, 0.56f, 0.46f};
constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};
constexpr uint8_t kClaySeam[4] = {110, 80, 64, 255};
// Light from all sides besides the scene's own, so that the clay's turned-away parts keep
// their colour instead of going black: 0x00RRGGBB.
constexpr uint32_t kClayAmbient = 0x00505050;

// The texture's seams over the drawn mesh in the clay's seam colour: unlit lines a hair
// outside the surface, so that the depth test keeps the ones in front.
void DrawClaySeams(RenderDevice* device, const std::vector<SeamEdge>& seams, const Matrix& world) {
    if (seams.empty()) {
        return;
    }
    std::vector<MeshVertex> lines;
    lines.reserve(2 * seams.size());
    for (const SeamEdge& seam : seams) {
        lines.push_back(MeshVertex{seam.a.x, seam.a.y, seam.a.z, 0, 0, -1, 0, 0});
        lines.push_back(MeshVertex{seam.b.x, seam.b.y, seam.b.z, 0, 0, -1, 0, 0});
    }
    std::unique_ptr<DeviceTexture> colour;
    if (Failed(device->CreateTexture(kClaySeam, 1, 1, colour))) {
        return;
    }
    // The placed mesh's centre is the origin and the turn a rotation, so a uniform scale
    // after both moves every line straight out from the centre.
    Matrix outward = IdentityMatrix();
    outward.m[0][0] = outward.m[1][1] = outward.m[2][2] = 1.004f;
    if (Failed(device->BeginScene())) {
        return;
    }
    device->SetRenderState(RenderState::Lighting, 0);
    device->SetTransform(TransformState::World, MultiplyMatrix(world, outward));
    device->SetTexture(0, colour.get());
    device->DrawPrimitive(PrimitiveType::LineList, FVF_VERTEX, lines.data(),
                          static_cast<uint32_t>(lines.size()), 0);
    device->SetTexture(0, nullptr);
    device->SetTransform(TransformState::World, world);
    device->SetRenderState(RenderState::Lighting, 1);
    device->EndScene();
}

// The world matrix (bounds centred on the origin and scaled to a half-diagonal of 1, then
// `turn`) and the camera distance at which every corner of the turned bounds, and
// so the whole mesh, projects inside the frame. `projection` is the scene's perspective one;
// `orthographic` fits the scene's orthographic view of it instead.
void FitToBounds(const Bounds& b, const Matrix& turn, const Matrix& projection, bool orthographic,
                 Matrix& world, float& distance) {
    if (b.empty) {
        world = turn;
        return;
    }
    float centre[3];
    float halfDiagonal = 0.0f;
    for (int a = 0; a < 3; ++a) {
        centre[a] = 0.5f * b.lo[a] + 0.5f * b.hi[a];
        const float half = 0.5f * b.hi[a] - 0.5f * b.lo[a];
        halfDiagonal += half * half;
    }
    halfDiagonal = std::sqrt(halfDiagonal);
    const float scale =
        halfDiagonal > 0.0f && std::isfinite(halfDiagonal) ? 1.0f / halfDiagonal : 1.0f;
    Matrix place = IdentityMatrix();
    for (int a = 0; a < 3; ++a) {
        place.m[a][a] = scale;
        place.m[3][a] = -centre[a] * scale;
    }
    world = MultiplyMatrix(place, turn);

    // The camera looks down -Z from +Z: a point (x, y, z) is at depth distance - z and in
    // the frame while |x| and |y| times the projection's scale stay within that depth.
    const float lens =
        std::max(std::abs(projection.m[0][0]), std::abs(projection.m[1][1])) / kFitFill;
    distance = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const float p[3] = {(corner & 1) ? b.hi[0] : b.lo[0], (corner & 2) ? b.hi[1] : b.lo[1],
                            (corner & 4) ? b.hi[2] : b.lo[2]};
        const Vector3 q = Transform(world, p);
        // Orthographic, the depth does not scale: the distance is the lens alone.
        const float across = lens * std::max(std::abs(q.x), std::abs(q.y));
        distance = orthographic ? std::max(distance, across)
                                : std::max({distance, q.z + across, q.z + kFitNearMargin});
    }
}

}  // namespace

// A scene of its own with the mesh of a request read into it (or not, with the reason): made
// on any thread, then drawn on the renderer's.
struct LoadedScene {
    explicit LoadedScene(const SceneFrameRequest& r) : scene(textures) {
        textures.SetMediaFolder(r.environment.mediaFolder);
        scene.SetTextureBudget(r.environment.textureBudgetBytes);
    }
    // Run on a thread of its own, so nothing may escape it: a mesh too large for the memory
    // left is the mesh's error, as the reader's own words say it; anything else is thrown
    // again on the drawing thread (Rethrow) once the read is joined.
    // With `seams`, the mesh's seams are found too, while the renderer still starts.
    void Read(const std::string& mesh, bool seams) {
        try {
            loaded = scene.LoadSkn(mesh);
        } catch (const std::bad_alloc&) {
            loaded = platform::Result::Failure("not enough memory for the mesh");
        } catch (...) {
            thrown = std::current_exception();
        }
        if (!seams || !loaded || thrown) {
            return;
        }
        try {
            claySeams = FindSeams(*scene.Meshes()->First());
        } catch (const std::bad_alloc&) {
            // Tried again once drawn, when the renderer has let go of what it held.
        }
    }
    // The seams to draw over clay, once found.
    const std::vector<SeamEdge>& ClaySeams() {
        if (!claySeams) {
            claySeams = FindSeams(*scene.Meshes()->First());
        }
        return *claySeams;
    }
    void Rethrow() const {
        if (thrown) {
            std::rethrow_exception(thrown);
        }
    }

    TextureManager textures;
    CSceneManager scene;
    platform::Result loaded;
    std::exception_ptr thrown;
    std::optional<std::vector<SeamEdge>> claySeams;
};

namespace {

// One frame to draw of a request's mesh: with this texture (an empty name: none), turned
// to this angle about X in place of the request's.
struct Shot {
    std::string texture;
    float angleX = 0.0f;
};

// The scene's part of the frames: the mesh read once (or `ready`, read already), then for
// each shot the switches, transforms, one update, the draw and the read-back. `open` gives
// the open renderer, or null with `openError` set.
std::vector<SceneFrame> DrawWithScene(const SceneFrameRequest& r, const std::vector<Shot>& shots,
                                      const std::function<RenderFramework*()>& open,
                                      const std::string& openError, const FrameUse& drawn,
                                      std::unique_ptr<LoadedScene> ready) {
    std::unique_ptr<LoadedScene> made = std::move(ready);
    RenderFramework* framework = nullptr;
    if (made) {
        framework = open();
    } else {
        made = std::make_unique<LoadedScene>(r);
        // The mesh is read while the renderer starts (its first start loads and sets up the
        // whole software renderer): neither needs the other, and a large mesh's first frame
        // waits for the longer of the two alone.
        // A jthread, so that what open() throws still waits for the read before the scene
        // it reads into is freed, instead of ending the process.
        const auto read = [&made, &r] { made->Read(r.mesh, r.clay); };
        // The read's threads are made before the renderer's libraries load: made while
        // they load, they would wait for the loader.
        platform::StartPartThreads();
        std::jthread reader;
        try {
            reader = std::jthread(read);
        } catch (const std::system_error&) {
            read();
        }
        framework = open();
        if (reader.joinable()) {
            reader.join();
        }
    }
    made->Rethrow();
    TextureManager& textures = made->textures;
    CSceneManager& scene = made->scene;
    const platform::Result& loaded = made->loaded;
    std::vector<SceneFrame> frames(shots.size());
    if (framework == nullptr) {
        for (SceneFrame& frame : frames) {
            frame.failure = SceneFrame::Failure::Renderer;
            frame.error = openError;
        }
        return frames;
    }
    RenderDevice* device = framework->Device();
    scene.SetDevice(device);
    scene.SetupDevice(device);
    if (!loaded) {
        for (SceneFrame& frame : frames) {
            frame.failure = SceneFrame::Failure::Mesh;
            frame.error =
                "Error loading SKN file: " + platform::ShownName(r.mesh) + ": " + loaded.Why();
        }
        scene.ReleaseDeviceTextures();
        return frames;
    }
    ViewSettings& settings = scene.Settings();
    settings.SetShading(r.flat ? Shading::Flat : Shading::Gouraud);
    settings.SetTexturing(r.texturing);
    settings.SetWireOverlay(r.wire);
    settings.SetSeams(r.seams);
    settings.SetBackground(r.background);
    settings.SetOrthographic(r.orthographic);
    const CSkinMesh& mesh = *scene.Meshes()->First();
    const Bounds bounds = r.fitToBounds || r.refuseEmpty ? MeshBounds(mesh) : Bounds{};
    const float radius = r.fitSphere || r.refuseEmpty ? SphereRadius(mesh, bounds) : 0.0f;
    if (r.refuseEmpty && (mesh.FaceCount() == 0 || bounds.empty || !(radius > 0.0f))) {
        for (SceneFrame& frame : frames) {
            frame.failure = SceneFrame::Failure::Mesh;
            frame.error =
                "nothing to draw in " + platform::ShownName(r.mesh) +
                (mesh.FaceCount() == 0 ? ": it has no faces" : ": its positions are all one point");
        }
        scene.ReleaseDeviceTextures();
        return frames;
    }
    const Matrix turn = TurnMatrix(r.angleX, r.angleY, r.angleZ);
    Matrix world = turn;
    float distance = r.distance;
    float scale = 1.0f;
    float nearest = 0.0f;
    if (r.fitToBounds) {
        Matrix projection{};
        device->GetTransform(TransformState::Projection, &projection);
        if (r.fitSphere) {
            scale = FitToSphere(bounds, radius, turn, projection, r.orthographic, kSphereFill,
                                world, distance);
        } else {
            FitToBounds(bounds, turn, projection, r.orthographic, world, distance);
        }
    } else if (distance < scene.Camera().NearLimit()) {
        // As near as the viewer's zoom goes: nearer, the near plane cuts into the mesh.
        nearest = scene.Camera().NearLimit();
    }
    if (r.clay) {
        device->SetRenderState(RenderState::Ambient, kClayAmbient);
    }
    if (r.clay || r.fitSphere) {
        // The device leaves normals as the world matrix makes them (no normalising, as of
        // old): the fit's scale s divides them by s, and the diffuse light with them, so a mesh
        // in large units came out white and a tiny one black. The diffuse colour takes s back.
        const float* colour = r.clay ? kClay : kWhite;
        Material material = FillMaterial(colour[0], colour[1], colour[2], 1.0f);
        material.diffuse = {colour[0] * scale, colour[1] * scale, colour[2] * scale, 1.0f};
        device->SetMaterial(material);
    }
    const Matrix fitted = world;
    for (size_t k = 0; k < shots.size(); ++k) {
        const std::string& texture = shots[k].texture;
        const float angleX = shots[k].angleX;
        SceneFrame& frame = frames[k];
        if (nearest > 0.0f) {
            frame.movedOutTo = nearest;
            distance = nearest;
        }
        // A fitted mesh keeps the one fit of the request's own turn (it would grow and shrink
        // from frame to frame otherwise), turned on about X from there; otherwise the matrix
        // is the very one a frame asked for at this angle alone gets.
        if (angleX != r.angleX) {
            world = r.fitToBounds ? MultiplyMatrix(fitted, BuildRotationX(angleX - r.angleX))
                                  : TurnMatrix(angleX, r.angleY, r.angleZ);
        } else {
            world = fitted;
        }
        const std::string* previous = k > 0 ? &shots[k - 1].texture : nullptr;
        if (!texture.empty() && previous != nullptr && *previous == texture) {
            // The same texture as the frame before: held, its surface made and selected.
            frame.textureProblem = frames[k - 1].textureProblem;
        } else if (!texture.empty()) {
            // Loaded here rather than by the scene's registration, which would not say why a
            // texture failed; a held texture is not read again.
            if (const platform::Result held = textures.LoadTexture(texture, 0, 0); !held) {
                frame.textureProblem = held.Why().empty() ? "not a .bmp or .tga file" : held.Why();
            } else {
                if (k == 0) {
                    const std::vector<std::string> registered = {texture};
                    scene.RegisterTextures(&registered);
                }
                textures.RestoreTextures(device);
            }
            // One that did not load has no surface: the mesh is drawn untextured.
            scene.SelectTexture(texture);
        }
        scene.Camera().SetAngles(angleX, r.angleY);
        scene.Camera().SetDistance(distance);
        scene.View().SetWorldMatrix(world);
        device->SetTransform(TransformState::World, world);
        scene.UpdateFrame(device, 0.0f);
        if (r.budget) {
            Matrix view{};
            Matrix projection{};
            device->GetTransform(TransformState::View, &view);
            device->GetTransform(TransformState::Projection, &projection);
            const std::string beyond =
                WorkBeyond(EstimateDrawWork(*scene.Meshes()->First(),
                                            MultiplyMatrix(MultiplyMatrix(world, view), projection),
                                            device->Width(), device->Height()),
                           *r.budget);
            if (!beyond.empty()) {
                frame.failure = SceneFrame::Failure::TooMuchWork;
                frame.error = "skipped " + platform::ShownName(r.mesh) + ": " + beyond;
                continue;
            }
        }
        scene.DrawScene(device);
        if (r.clay) {
            DrawClaySeams(device, made->ClaySeams(), world);
        }
        if (Failed(framework->ReadBackBuffer(frame.rgba, frame.width, frame.height))) {
            frame.failure = SceneFrame::Failure::ReadBack;
            frame.error = "cannot read the frame back";
        }
        if (drawn) {
            drawn(frame);
        }
        // Only one decoded texture at a time, however many a sheet draws the mesh with.
        if (!texture.empty() && shots.size() > 1 &&
            (k + 1 == shots.size() || shots[k + 1].texture != texture)) {
            textures.RemoveTexture(texture);
        }
    }
    scene.ReleaseDeviceTextures();
    return frames;
}

}  // namespace

// A mesh read ahead into a scene of its own, on the thread `reader`.
struct SceneFrameRenderer::Ahead {
    std::string mesh;
    std::unique_ptr<LoadedScene> scene;
    // After the scene, so that it is joined before the scene it reads into goes.
    std::jthread reader;
};

struct SceneFrameRenderer::Device {
    Device(int width, int height) : target(width, height) {}
    OffscreenTarget target;
    RenderFramework framework;
};

SceneFrameRenderer::SceneFrameRenderer(int width, int height)
    : m_device(std::make_unique<Device>(width, height)) {}

SceneFrameRenderer::~SceneFrameRenderer() {
    for (const std::unique_ptr<Ahead>& ahead : m_ahead) {
        ahead->reader.join();
    }
    m_device->framework.Close();
}

RenderFramework* SceneFrameRenderer::Open() {
    if (!m_opened && m_openError.empty()) {
        const HRESULT rc = m_device->framework.Open(&m_device->target, nullptr,
                                                    &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer);
        if (Failed(rc)) {
            m_openError = "cannot open the software renderer: " + RenderErrorMessage(rc, 0);
        } else {
            m_opened = true;
        }
    }
    return m_opened ? &m_device->framework : nullptr;
}

std::vector<SceneFrame> SceneFrameRenderer::RenderEach(const SceneFrameRequest& request,
                                                       const std::vector<std::string>& textures,
                                                       const FrameUse& drawn) {
    if (!m_opened) {
        m_device->framework.SetDeviceOptions(request.environment.devices);
    }
    std::unique_ptr<LoadedScene> ready;
    // Read ahead for this very mesh: waited for (it has had the time of the frames before).
    // One read ahead for another mesh (none is, as the sheet asks) is let go of.
    while (!m_ahead.empty() && !ready) {
        const std::unique_ptr<Ahead> ahead = std::move(m_ahead.front());
        m_ahead.erase(m_ahead.begin());
        ahead->reader.join();
        if (ahead->mesh == request.mesh) {
            ready = std::move(ahead->scene);
        }
    }
    std::vector<Shot> shots;
    shots.reserve(textures.size());
    for (const std::string& texture : textures) {
        shots.push_back({texture, request.angleX});
    }
    return DrawWithScene(
        request, shots, [this] { return Open(); }, m_openError, drawn, std::move(ready));
}

std::vector<SceneFrame> SceneFrameRenderer::RenderTurns(const SceneFrameRequest& request,
                                                        const std::vector<float>& anglesX,
                                                        const FrameUse& drawn) {
    if (!m_opened) {
        m_device->framework.SetDeviceOptions(request.environment.devices);
    }
    std::vector<Shot> shots;
    shots.reserve(anglesX.size());
    for (const float angle : anglesX) {
        shots.push_back({request.texture, angle});
    }
    return DrawWithScene(
        request, shots, [this] { return Open(); }, m_openError, drawn, nullptr);
}

void SceneFrameRenderer::ReadAhead(const SceneFrameRequest& request) {
    auto ahead = std::make_unique<Ahead>();
    ahead->mesh = request.mesh;
    ahead->scene = std::make_unique<LoadedScene>(request);
    try {
        ahead->reader = std::jthread([scene = ahead->scene.get(), mesh = request.mesh,
                                      clay = request.clay] { scene->Read(mesh, clay); });
    } catch (const std::system_error&) {
        // No thread to read on: the frames read the mesh themselves, as without this.
        return;
    }
    m_ahead.push_back(std::move(ahead));
}

SceneFrame RenderSceneFrame(const SceneFrameRequest& request, const FrameUse& drawn) {
    // The scene reports a bad mesh with a box; here it becomes the frame's error. The mesh
    // reader's debug trace of a file it cannot open is not for a command's output either.
    platform::MessageBoxCapture boxes;
    platform::TraceCapture quiet;
    SceneFrameRenderer renderer(request.width, request.height);
    return renderer.RenderEach(request, {request.texture}, drawn).front();
}
