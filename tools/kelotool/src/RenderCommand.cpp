// render: one frame of a mesh drawn by the viewer's own scene code on the software device,
// without a window, written to a PNG.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Commands.h"
#include "PngFile.h"
#include "SceneFrame.h"

namespace {

// The render control's size in the viewer's window.
constexpr int kDefaultWidth = 330;
constexpr int kDefaultHeight = 280;
constexpr int kMaxSide = 8192;

struct RenderOptions {
    std::string out;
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
    "       [--background RRGGBB] [--flat] [--no-texturing] [--wire]\n"
    "       [--angle-x RAD] [--angle-y RAD] [--distance D] MESH.skn\n";

int Usage(const std::string& why) {
    std::fprintf(stderr, "kelotool render: %s\n%s", why.c_str(), kUsage);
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
            o.frame.flat = true;
        } else if (a == "--no-texturing") {
            o.frame.texturing = false;
        } else if (a == "--wire") {
            o.frame.wire = true;
        } else if (a == "--out" || a == "--texture" || a == "--size" || a == "--background" ||
                   a == "--angle-x" || a == "--angle-y" || a == "--distance") {
            if (!value(v)) {
                return a + " needs a value";
            }
            if (a == "--out") {
                o.out = v;
            } else if (a == "--texture") {
                o.frame.texture = v;
            } else if (a == "--size" && !ParseSize(v, o.frame.width, o.frame.height)) {
                return "bad size '" + v + "' (WxH, 1 to 8192 each)";
            } else if (a == "--background" && !ParseColour(v, o.frame.background)) {
                return "bad colour '" + v + "' (RRGGBB in hex)";
            } else if (a == "--angle-x" && !ParseFloat(v, o.frame.angleX)) {
                return "bad angle '" + v + "'";
            } else if (a == "--angle-y" && !ParseFloat(v, o.frame.angleY)) {
                return "bad angle '" + v + "'";
            } else if (a == "--distance" && !ParseFloat(v, o.frame.distance)) {
                return "bad distance '" + v + "'";
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else if (o.frame.mesh.empty()) {
            o.frame.mesh = a;
        } else {
            return "more than one mesh given";
        }
    }
    if (o.out.empty()) {
        return std::string("--out is required");
    }
    if (o.frame.mesh.empty()) {
        return std::string("no mesh given");
    }
    return std::nullopt;
}

}  // namespace

int RunRender(const CommandArgs& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    RenderOptions o;
    if (auto error = Parse(args, o)) {
        return Usage(*error);
    }

    const SceneFrame frame = RenderSceneFrame(o.frame);
    if (!frame.textureProblem.empty()) {
        std::fprintf(stderr,
                     "kelotool render: warning: texture %s did not load (%s); "
                     "drawing the mesh untextured\n",
                     o.frame.texture.c_str(), frame.textureProblem.c_str());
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
    if (!WritePngFile(o.out, frame.rgba.data(), frame.width, frame.height, PngAlpha::Opaque)) {
        std::fprintf(stderr, "kelotool render: cannot write %s\n", o.out.c_str());
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", o.out.c_str(), frame.width, frame.height);
    return 0;
}
