// render: one frame of a mesh drawn by the viewer's own scene code on the software device,
// without a window, written to a PNG.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "PngFile.h"
#include "SceneFrame.h"
#include "platform/ShownName.h"

namespace {

// The render control's size in the viewer's window.
constexpr int kDefaultWidth = 330;
constexpr int kDefaultHeight = 280;

struct RenderOptions {
    std::string out;
    kelo::StandardView view = kelo::StandardView::Front;
    SceneFrameRequest frame = [] {
        SceneFrameRequest r;
        r.width = kDefaultWidth;
        r.height = kDefaultHeight;
        r.background = 0x00009FFA;
        return r;
    }();
};

constexpr const char* kUsage =
    "usage: kelotool render --out OUT.png [--texture FILE] [--size WxH]\n"
    "       [--background RRGGBB] [--flat] [--no-texturing] [--wire] [--seams]\n"
    "       [--view front|back|left|right|top|bottom] [--orthographic]\n"
    "       [--angle-x RAD] [--angle-y RAD] [--distance D] MESH.skn\n";

// Fills `o` from the arguments; a usage error's exit status when they are wrong.
std::optional<int> Parse(const CommandArgs& args, RenderOptions& o) {
    CommandLine line("render", kUsage);
    line.PngOutput("--out", o.out);
    line.Text("--texture", o.frame.texture);
    line.Size("--size", o.frame.width, o.frame.height);
    line.Colour("--background", o.frame.background);
    DeclareViewOptions(line, o.frame, o.view);
    std::vector<std::string> meshes;
    if (const std::optional<int> stop = line.Parse(args, meshes)) {
        return stop;
    }
    if (const std::optional<int> stop = line.Required("--out", o.out)) {
        return stop;
    }
    TurnFromView(o.frame, o.view);
    return line.One(meshes, "mesh", o.frame.mesh);
}

// What the command says and writes for `frame`; its exit status.
int Finish(const RenderOptions& o, const SceneFrame& frame) {
    if (!frame.textureProblem.empty()) {
        std::fprintf(stderr,
                     "kelotool render: warning: texture %s did not load (%s); "
                     "drawing the mesh untextured\n",
                     kelo::platform::ShownName(o.frame.texture).c_str(),
                     frame.textureProblem.c_str());
    }
    if (frame.movedOutTo > 0.0f) {
        std::fprintf(stderr,
                     "kelotool render: distance %g is inside the mesh's reach; drawing from %.2f "
                     "instead\n",
                     static_cast<double>(o.frame.distance), static_cast<double>(frame.movedOutTo));
    }
    if (frame.failure == SceneFrame::Failure::Mesh) {
        std::fprintf(stderr, "%s\n", frame.error.c_str());
        return 1;
    }
    if (frame.failure != SceneFrame::Failure::None) {
        std::fprintf(stderr, "kelotool render: %s\n", frame.error.c_str());
        return 1;
    }
    // The picture on screen is opaque, so the file is too.
    if (const kelo::platform::Result written =
            WritePngFile(o.out, frame.rgba.data(), frame.width, frame.height, PngAlpha::Opaque);
        !written) {
        std::fprintf(stderr, "kelotool render: cannot write %s: %s\n",
                     kelo::platform::ShownName(o.out).c_str(), written.Why().c_str());
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", kelo::platform::ShownName(o.out).c_str(), frame.width,
                frame.height);
    return 0;
}

}  // namespace

int RunRender(const CommandArgs& args, const ToolOptions& options) {
    RenderOptions o;
    if (const std::optional<int> status = Parse(args, o)) {
        return *status;
    }
    o.frame.environment = options.environment;

    // The picture is written as soon as it is drawn; the mesh and the renderer are freed
    // after it, on the way out, or not at all where the process ends with the command.
    std::optional<int> status;
    const SceneFrame frame =
        RenderSceneFrame(o.frame, [&o, &status, &options](const SceneFrame& drawn) {
            status = Finish(o, drawn);
            EndProcessNow(options, *status);
        });
    return status ? *status : Finish(o, frame);
}
