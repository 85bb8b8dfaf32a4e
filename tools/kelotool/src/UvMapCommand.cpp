// uvmap: a UV template of a mesh, written to a PNG for painting over in layers.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Commands.h"
#include "PngFile.h"
#include "UvLayoutImage.h"
#include "framework/TextureImage.h"
#include "mesh/CMeshList.h"

using namespace kelo;

namespace {

constexpr int kDefaultSide = 1024;
constexpr int kMaxSide = 8192;

struct UvMapOptions {
    std::string out;
    std::string texture;
    std::string mesh;
    int side = kDefaultSide;
    // No background colour: transparent, or the texture alone.
    std::optional<uint32_t> background;
    uint32_t line = 0xFFFFFF;
};

int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "kelotool uvmap: %s\n"
                 "usage: kelotool uvmap [--size N] [--texture FILE] [--background RRGGBB|none]\n"
                 "       [--line RRGGBB] MESH.skn --out UV.png\n",
                 why.c_str());
    return 2;
}

bool ParseSide(const std::string& text, int& out) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int v = std::atoi(text.c_str());
    if (v < 1 || v > kMaxSide) {
        return false;
    }
    out = v;
    return true;
}

bool ParseColour(const std::string& text, uint32_t& out) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    out = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

bool EndsInPng(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return tail == ".png";
}

// Fills `o` from the arguments; an error text when they are wrong.
std::optional<std::string> Parse(const CommandArgs& args, UvMapOptions& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--out" || a == "--texture" || a == "--size" || a == "--background" ||
            a == "--line") {
            if (i + 1 >= args.size()) {
                return a + " needs a value";
            }
            const std::string& v = args[++i];
            uint32_t colour = 0;
            if (a == "--out") {
                o.out = v;
            } else if (a == "--texture") {
                o.texture = v;
            } else if (a == "--size") {
                if (!ParseSide(v, o.side)) {
                    return "bad size '" + v + "' (1 to 8192)";
                }
            } else if (a == "--background") {
                if (v == "none") {
                    o.background.reset();
                } else if (ParseColour(v, colour)) {
                    o.background = colour;
                } else {
                    return "bad colour '" + v + "' (RRGGBB in hex, or none)";
                }
            } else if (!ParseColour(v, o.line)) {
                return "bad colour '" + v + "' (RRGGBB in hex)";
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
    if (!EndsInPng(o.out)) {
        return "the output '" + o.out + "' must be a .png file";
    }
    if (o.mesh.empty()) {
        return std::string("no mesh given");
    }
    return std::nullopt;
}

}  // namespace

int RunUvMap(const CommandArgs& args) {
    UvMapOptions o;
    if (auto error = Parse(args, o)) {
        return Usage(*error);
    }

    CMeshList meshes;
    std::string why;
    if (meshes.ReadSkn(o.mesh, &why) < 0) {
        std::fprintf(stderr, "kelotool uvmap: cannot read %s: %s\n", o.mesh.c_str(),
                     why.empty() ? "not a mesh" : why.c_str());
        return 1;
    }
    Image texture;
    if (!o.texture.empty() && !LoadTextureImage(o.texture, texture, &why)) {
        std::fprintf(stderr, "kelotool uvmap: cannot read %s: %s\n", o.texture.c_str(),
                     why.c_str());
        return 1;
    }

    UvLayoutImage image(o.side);
    if (o.background) {
        image.FillColour(*o.background);
    }
    if (!o.texture.empty()) {
        image.DrawTexture(texture);
    }
    const CSkinMesh* mesh = meshes.First();
    const auto corners = static_cast<size_t>(mesh->FaceCount()) * 3;
    if (mesh->Vertices() != nullptr) {
        image.AddTriangleEdges({mesh->Vertices(), corners});
    }
    image.DrawLines(o.line);

    if (!WritePngFile(o.out, image.Rgba().data(), image.Side(), image.Side(), PngAlpha::Keep)) {
        std::fprintf(stderr, "kelotool uvmap: cannot write %s\n", o.out.c_str());
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", o.out.c_str(), image.Side(), image.Side());
    return 0;
}
