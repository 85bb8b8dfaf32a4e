// render: one frame of a mesh drawn by the viewer's own scene code on the software device,
// without a window, written to a PNG.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Commands.h"
#include "PngFile.h"
#include "framework/RenderFramework.h"
#include "framework/ReportRenderError.h"
#include "framework/TextureManager.h"
#include "platform/MessageBox.h"
#include "platform/Trace.h"
#include "scene/CSceneManager.h"

namespace {

// The render control's size in the viewer's window.
constexpr int kDefaultWidth = 330;
constexpr int kDefaultHeight = 280;
constexpr int kMaxSide = 8192;

struct RenderOptions {
    std::string out;
    std::string texture;
    std::string mesh;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    uint32_t background = 0x00009FFA;
    bool flat = false;
    bool texturing = true;
    bool wire = false;
    float angleX = 0.0f;
    float angleY = 0.0f;
    float distance = 2.0f;
};

int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "kelotool render: %s\n"
                 "usage: kelotool render --out OUT.png [--texture FILE] [--size WxH]\n"
                 "       [--background RRGGBB] [--flat] [--no-texturing] [--wire]\n"
                 "       [--angle-x RAD] [--angle-y RAD] [--distance D] MESH.skn\n",
                 why.c_str());
    return 2;
}

bool ParseFloat(const std::string& text, float& out) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE) {
        return false;
    }
    out = v;
    return true;
}

bool ParseSize(const std::string& text, int& w, int& h) {
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%dx%d%n", &w, &h, &consumed) != 2 ||
        consumed != static_cast<int>(text.size())) {
        return false;
    }
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide;
}

bool ParseColour(const std::string& text, uint32_t& out) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    out = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

// Fills `o` from the arguments; an error text when they are wrong.
std::optional<std::string> Parse(const CommandArgs& args, RenderOptions& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--flat") {
            o.flat = true;
        } else if (a == "--no-texturing") {
            o.texturing = false;
        } else if (a == "--wire") {
            o.wire = true;
        } else if (a == "--out" || a == "--texture" || a == "--size" || a == "--background" ||
                   a == "--angle-x" || a == "--angle-y" || a == "--distance") {
            if (!value(v)) {
                return a + " needs a value";
            }
            if (a == "--out") {
                o.out = v;
            } else if (a == "--texture") {
                o.texture = v;
            } else if (a == "--size" && !ParseSize(v, o.width, o.height)) {
                return "bad size '" + v + "' (WxH, 1 to 8192 each)";
            } else if (a == "--background" && !ParseColour(v, o.background)) {
                return "bad colour '" + v + "' (RRGGBB in hex)";
            } else if (a == "--angle-x" && !ParseFloat(v, o.angleX)) {
                return "bad angle '" + v + "'";
            } else if (a == "--angle-y" && !ParseFloat(v, o.angleY)) {
                return "bad angle '" + v + "'";
            } else if (a == "--distance" && !ParseFloat(v, o.distance)) {
                return "bad distance '" + v + "'";
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else if (o.mesh.empty()) {
            o.mesh = a;
        } else {
            return "more than one mesh given";
        }
    }
    if (o.out.empty()) {
        return std::string("--out is required");
    }
    if (o.mesh.empty()) {
        return std::string("no mesh given");
    }
    return std::nullopt;
}

}  // namespace

int RunRender(const CommandArgs& args) {
    RenderOptions o;
    if (auto error = Parse(args, o)) {
        return Usage(*error);
    }

    // The scene reports a bad mesh with a box; here it becomes the message below. Its
    // debug traces (the watcher's look at the mesh's directory) are not for this output.
    platform::MessageBoxCapture boxes;
    platform::TraceCapture quiet;

    OffscreenTarget target(o.width, o.height);
    RenderFramework framework;
    const HRESULT rc = framework.Open(&target, nullptr, &SOFTWARE_DEVICE_GUID, nullptr, FwZBuffer);
    if (Failed(rc)) {
        std::fprintf(stderr, "kelotool render: cannot open the software renderer: %s\n",
                     RenderErrorMessage(rc, 0).c_str());
        return 1;
    }
    RenderDevice* device = framework.Device();
    int status = 0;
    {
        TextureManager textures;
        CSceneManager scene(textures);
        scene.SetDevice(device);
        scene.SetupDevice(device);

        const SknLoadResult loaded = scene.LoadSkn(o.mesh);
        if (!loaded.loaded) {
            std::fprintf(stderr, "Error loading SKN file: %s\n", loaded.reason.c_str());
            status = 1;
        } else {
            if (!o.texture.empty()) {
                // Loaded here rather than by the scene's registration, which would not say
                // why a texture failed; a held texture is not read again.
                std::string why;
                if (Failed(textures.LoadTexture(o.texture, 0, 0, &why))) {
                    std::fprintf(stderr,
                                 "kelotool render: warning: texture %s did not load (%s); "
                                 "drawing the mesh untextured\n",
                                 o.texture.c_str(), why.c_str());
                } else {
                    const std::vector<std::string> registered = {o.texture};
                    scene.RegisterTextures(&registered);
                    scene.SelectTexture(o.texture);
                    textures.RestoreTextures(device);
                }
            }
            ViewSettings& settings = scene.Settings();
            settings.SetShading(o.flat ? Shading::Flat : Shading::Gouraud);
            settings.SetTexturing(o.texturing);
            settings.SetWireOverlay(o.wire);
            settings.SetBackground(o.background);
            scene.Camera().SetDistance(o.distance);
            scene.Camera().SetAngles(o.angleX, o.angleY);
            device->SetTransform(TransformState::World, scene.Camera().WorldMatrix());
            scene.UpdateFrame(device, 0.0f);
            scene.DrawScene(device);

            std::vector<uint8_t> rgba;
            int w = 0;
            int h = 0;
            if (Failed(framework.ReadBackBuffer(rgba, w, h))) {
                std::fprintf(stderr, "kelotool render: cannot read the frame back\n");
                status = 1;
            } else if (!WritePngFile(o.out, rgba.data(), w, h)) {
                std::fprintf(stderr, "kelotool render: cannot write %s\n", o.out.c_str());
                status = 1;
            } else {
                std::printf("wrote %s (%dx%d)\n", o.out.c_str(), w, h);
            }
        }
        scene.ReleaseDeviceTextures();
    }
    framework.Close();
    return status;
}
