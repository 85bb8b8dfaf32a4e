// uvmap: a UV template of a mesh, written to a PNG for painting over in layers.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "Commands.h"
#include "PngFile.h"
#include "UvLayoutImage.h"
#include "framework/TextureImage.h"
#include "mesh/CMeshList.h"
#include "platform/ShownName.h"

using namespace kelo;

namespace {

// The usage text below spells this number out, so the two have to change together.
constexpr int kDefaultSide = 1024;

constexpr const char* kUsage =
    "usage: kelotool uvmap [--size N] [--texture FILE] [--background RRGGBB|none]\n"
    "       [--line RRGGBB[AA]] MESH.skn --out UV.png\n"
    "  --out UV.png          the template to write (required)\n"
    "  --size N              its side in pixels, 1 to 8192 (default 1024)\n"
    "  --texture FILE        a BMP or TGA texture scaled to the square under the lines\n"
    "  --background RRGGBB   a colour under the lines, or none: transparent (the default\n"
    "                        without a texture)\n"
    "  --line RRGGBB[AA]     the lines' colour, with an opacity AA from 00 (clear) to ff\n"
    "                        (the default: opaque); default ffffff\n";

struct UvMapOptions {
    std::string out;
    std::string texture;
    std::string mesh;
    int side = kDefaultSide;
    // No background colour: transparent, or the texture alone.
    std::optional<uint32_t> background;
    // Colour and opacity are kept apart because DrawLines takes them apart; left alone, they give
    // opaque white lines.
    uint32_t line = 0xFFFFFF;
    uint8_t lineOpacity = 0xFF;
};

// RRGGBB, or RRGGBBAA with an opacity, in hexadecimal; why it is neither, or nothing.
std::optional<std::string> ReadLineColour(const std::string& text, uint32_t& rgb,
                                          uint8_t& opacity) {
    const std::string why = "bad colour '" + text + "' (RRGGBB or RRGGBBAA in hex)";
    if (text.size() == 8) {
        uint32_t high = 0;
        uint32_t low = 0;
        // ReadColour gives a reason on failure and nothing on success, so a true value here means
        // a bad half. The zeros pad the two opacity digits to the six it reads: "ff000080" gives
        // high = 0xff0000 and low = 0x80, which is 128.
        if (ReadColour(text.substr(0, 6), high) || ReadColour("0000" + text.substr(6), low)) {
            return why;
        }
        // Stored only after both halves have been read, so a bad opacity does not leave a new
        // colour behind.
        rgb = high;
        opacity = static_cast<uint8_t>(low);
        return std::nullopt;
    }
    if (ReadColour(text, rgb)) {
        return why;
    }
    // Six digits mean opaque, whatever `opacity` held before.
    opacity = 0xFF;
    return std::nullopt;
}

// Fills `o` from the arguments; a usage error's exit status when they are wrong.
std::optional<int> Parse(const CommandArgs& args, UvMapOptions& o) {
    // The switches are tied to the fields of `o`, whose initial values stand as the defaults for
    // those not given.
    CommandLine line("uvmap", kUsage);
    line.PngOutput("--out", o.out);
    line.Text("--texture", o.texture);
    line.Side("--size", o.side);
    line.Custom("--background", [&o](const std::string& v) -> std::optional<std::string> {
        if (v == "none") {
            // Leaves the same state as no --background at all.
            o.background.reset();
            return std::nullopt;
        }
        uint32_t colour = 0;
        if (std::optional<std::string> why = ReadColour(v, colour)) {
            return *why + ", or none";
        }
        o.background = colour;
        return std::nullopt;
    });
    line.Custom("--line",
                [&o](const std::string& v) { return ReadLineColour(v, o.line, o.lineOpacity); });
    std::vector<std::string> meshes;
    if (const std::optional<int> stop = line.Parse(args, meshes)) {
        return stop;
    }
    // Can only be asked once Parse has filled in `o.out`.
    if (const std::optional<int> stop = line.Required("--out", o.out)) {
        return stop;
    }
    // Hands on the status when the mesh arguments are wrong, and nothing when `o.mesh` is set,
    // which lets RunUvMap go on.
    return line.One(meshes, "mesh", o.mesh);
}

}  // namespace

int RunUvMap(const CommandArgs& args, const ToolOptions& /*options*/) {
    UvMapOptions o;
    if (const std::optional<int> status = Parse(args, o)) {
        return *status;
    }

    CMeshList meshes;
    // The reason may be empty, and the message then says "not a mesh" instead of ending at the
    // colon.
    if (const platform::Result read = meshes.ReadSkn(o.mesh); !read) {
        std::fprintf(stderr, "kelotool uvmap: cannot read %s: %s\n",
                     platform::ShownName(o.mesh).c_str(),
                     read.Why().empty() ? "not a mesh" : read.Why().c_str());
        return 1;
    }
    Image texture;
    // Without --texture a default Result, which counts as success, stands in for the load, and
    // `texture` stays empty.
    if (const platform::Result read =
            o.texture.empty() ? platform::Result() : LoadTextureImage(o.texture, texture);
        !read) {
        std::fprintf(stderr, "kelotool uvmap: cannot read %s: %s\n",
                     platform::ShownName(o.texture).c_str(), read.Why().c_str());
        return 1;
    }

    // Both inputs have been read by now, and this function turns to the output only after all
    // drawing, so an unreadable mesh or texture ends the command before there is anything to
    // write.
    UvLayoutImage image(o.side);
    // With neither a colour nor a texture the image keeps its transparent black, and the lines are
    // all that shows.
    if (o.background) {
        image.FillColour(*o.background);
    }
    if (!o.texture.empty()) {
        image.DrawTexture(texture);
    }
    // Only the first mesh of the file is drawn.
    const CSkinMesh* mesh = meshes.First();
    // Vertices are laid out as a triangle list, three to a face, so 10 faces are read as 30
    // corners.
    const auto corners = static_cast<size_t>(mesh->FaceCount()) * 3;
    // With no vertices there are no lines, but the background is still written.
    if (mesh->Vertices() != nullptr) {
        image.AddTriangleEdges({mesh->Vertices(), corners});
    }
    // Turns the byte into 0..1: ff gives 1, and 80 gives 128 / 255, about 0.5.
    image.DrawLines(o.line, o.lineOpacity / 255.0);

    // Alpha is kept so that a clear background and see-through lines reach the file as drawn,
    // ready to be used as a layer.
    if (const platform::Result written =
            WritePngFile(o.out, image.Rgba().data(), image.Side(), image.Side(), PngAlpha::Keep);
        !written) {
        std::fprintf(stderr, "kelotool uvmap: cannot write %s: %s\n",
                     platform::ShownName(o.out).c_str(), written.Why().c_str());
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", platform::ShownName(o.out).c_str(), image.Side(),
                image.Side());
    return 0;
}
