#include "TurntableRenderer.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "FrameChannel.h"
#include "platform/MessageBox.h"
#include "platform/ShownName.h"
#include "platform/Trace.h"

namespace {

constexpr int kChannel = 3;
constexpr const char* kCommand = "turntable-renderer";

// The switches of a request as letters, one each, or "-" for none.
std::string Switches(const SceneFrameRequest& r) {
    std::string s;
    s += r.flat ? "f" : "";
    s += r.texturing ? "" : "n";
    s += r.wire ? "w" : "";
    s += r.seams ? "s" : "";
    s += r.orthographic ? "o" : "";
    return s.empty() ? "-" : s;
}

// As printed with %.9g: a float read back from it is the same float.
std::string FloatText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

}  // namespace

bool StartTurntableRenderer(SheetRenderer& renderer, const SceneFrameRequest& request,
                            std::string& why) {
    char background[16];
    std::snprintf(background, sizeof background, "%08x", request.background);
    return renderer.StartCommand(
        kCommand,
        {std::to_string(request.width), std::to_string(request.height), background,
         Switches(request), FloatText(request.angleY), FloatText(request.distance)},
        static_cast<size_t>(request.width) * static_cast<size_t>(request.height) * 4, why);
}

bool AskTurns(SheetRenderer& renderer, const SceneFrameRequest& request,
              const std::vector<float>& anglesX, std::string& why) {
    // The texture, then the turns, after the mesh: the list a renderer child reads.
    std::vector<std::string> rest = {request.texture};
    for (const float angle : anglesX) {
        rest.push_back(FloatText(angle));
    }
    return renderer.Ask(request.mesh, rest, why);
}

int RunTurntableRenderer(const std::vector<std::string>& args, const ToolOptions& options) {
    struct stat channel {};
    if (args.size() != 6 || fstat(kChannel, &channel) != 0 || !S_ISSOCK(channel.st_mode)) {
        std::fprintf(stderr, "kelotool: %s is started by kelotool turntable, not by hand\n",
                     kCommand);
        return 2;
    }
    // Left behind by a turntable that was stopped, it would draw on for nobody.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) {
        return 1;
    }
    SceneFrameRequest request;
    request.width = std::atoi(args[0].c_str());
    request.height = std::atoi(args[1].c_str());
    request.background = static_cast<uint32_t>(std::strtoul(args[2].c_str(), nullptr, 16));
    const std::string& switches = args[3];
    request.flat = switches.find('f') != std::string::npos;
    request.texturing = switches.find('n') == std::string::npos;
    request.wire = switches.find('w') != std::string::npos;
    request.seams = switches.find('s') != std::string::npos;
    request.orthographic = switches.find('o') != std::string::npos;
    request.angleY = std::strtof(args[4].c_str(), nullptr);
    request.distance = std::strtof(args[5].c_str(), nullptr);
    request.environment = options.environment;
    if (request.width < 1 || request.height < 1) {
        return 2;
    }
    kelo::platform::MessageBoxCapture boxes;
    kelo::platform::TraceCapture quiet;
    SceneFrameRenderer renderer(request.width, request.height);
    // The one list a turntable asks for.
    std::vector<std::string> names;
    if (!ReceiveNames(kChannel, names) || names.size() < 2) {
        return 2;
    }
    request.mesh = names[0];
    request.texture = names[1];
    std::vector<float> angles;
    for (size_t k = 2; k < names.size(); ++k) {
        angles.push_back(std::strtof(names[k].c_str(), nullptr));
    }
    // Turned from the first: the frame at it is the one `render` draws at that angle.
    request.angleX = angles.empty() ? 0.0f : angles.front();
    std::vector<SceneFrame> frames;
    try {
        // Each frame sent as soon as it is read back: the command writes the first while the
        // rest are drawn.
        frames = renderer.RenderTurns(request, angles, [](const SceneFrame& frame) {
            if (!SendFrame(kChannel, frame)) {
                _exit(1);
            }
        });
    } catch (const std::bad_alloc&) {
        SceneFrame frame;
        frame.failure = SceneFrame::Failure::Renderer;
        frame.error = "not enough memory to draw " + kelo::platform::ShownName(request.mesh);
        // However many were sent already, the command reads this one next and stops there.
        SendFrame(kChannel, frame);
        _exit(1);
    }
    // A frame not drawn at all (the mesh did not load, or no renderer opened) was not given
    // to the callback above.
    for (const SceneFrame& frame : frames) {
        if (frame.failure != SceneFrame::Failure::None &&
            frame.failure != SceneFrame::Failure::ReadBack && !SendFrame(kChannel, frame)) {
            _exit(1);
        }
    }
    // Ended at once, without the renderer's teardown: the command waits for this process
    // before it ends, and has all it needs.
    _exit(0);
}
