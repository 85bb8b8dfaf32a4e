#include "app/StatusText.h"

#include <algorithm>
#include <cstdio>

#include "framework/TextureManager.h"
#include "scene/CSceneManager.h"
#include "watch/CWatchedFile.h"

namespace kelo {

StatusLine ShownStatusText(const CSceneManager& scene) {
    StatusLine line;
    std::string& text = line.text;
    const auto addName = [&line](const std::string& name) {
        line.names.emplace_back(line.text.size(), line.text.size() + name.size());
        line.text += name;
    };
    const CSkinMesh* mesh = scene.Meshes() != nullptr ? scene.Meshes()->First() : nullptr;
    if (mesh != nullptr) {
        addName(CWatchedFile::NameOf(scene.MeshPath()));
        text += ", " + std::to_string(mesh->FaceCount()) + " faces";
    } else {
        text = "No mesh";
    }
    const std::string& texture = scene.CurrentTexture();
    if (!texture.empty()) {
        text += "  |  ";
        addName(CWatchedFile::NameOf(texture));
        if (const Image* image = scene.Textures().HeldTextureImage(texture)) {
            text += " " + std::to_string(image->width) + " x " + std::to_string(image->height);
        } else {
            text += " not loaded";
        }
    }
    return line;
}

namespace {

// Characters every shortened name keeps at each end: enough to tell names apart by their
// start and to see the extension.
constexpr size_t kKeptAtEachEnd = 3;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The byte offsets of the characters of `s` (UTF-8; a byte that is not part of a sequence
// counts as one character), and its size at the end.
std::vector<size_t> CharacterStarts(const std::string& s) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 || starts.empty()) {
            starts.push_back(i);
        }
    }
    starts.push_back(s.size());
    return starts;
}

// How many characters each name of `line` may lose: all but kKeptAtEachEnd at each end.
std::vector<size_t> Spare(const StatusLine& line, std::vector<std::vector<size_t>>& starts) {
    std::vector<size_t> spare;
    for (const auto& [begin, end] : line.names) {
        starts.push_back(CharacterStarts(line.text.substr(begin, end - begin)));
        const size_t chars = starts.back().size() - 1;
        spare.push_back(chars > 2 * kKeptAtEachEnd ? chars - 2 * kKeptAtEachEnd : 0);
    }
    return spare;
}

}  // namespace

size_t MostShortened(const StatusLine& line) {
    std::vector<std::vector<size_t>> starts;
    size_t most = 0;
    for (const size_t spare : Spare(line, starts)) {
        most += spare;
    }
    return most;
}

std::string ShortenNames(const StatusLine& line, size_t cut) {
    std::vector<std::vector<size_t>> starts;
    const std::vector<size_t> spare = Spare(line, starts);
    // Taken one at a time from the name that keeps the most, so that two names end alike.
    std::vector<size_t> taken(spare.size(), 0);
    for (; cut > 0; --cut) {
        size_t best = spare.size();
        size_t bestKept = 0;
        for (size_t i = 0; i < spare.size(); ++i) {
            const size_t kept = starts[i].size() - 1 - taken[i];
            if (taken[i] < spare[i] && (best == spare.size() || kept > bestKept)) {
                best = i;
                bestKept = kept;
            }
        }
        if (best == spare.size()) {
            break;
        }
        ++taken[best];
    }
    std::string out;
    size_t at = 0;
    for (size_t i = 0; i < line.names.size(); ++i) {
        const auto [begin, end] = line.names[i];
        out += line.text.substr(at, begin - at);
        const std::string name = line.text.substr(begin, end - begin);
        if (taken[i] == 0) {
            out += name;
        } else {
            const size_t chars = starts[i].size() - 1;
            const size_t kept = chars - taken[i];
            const size_t head = (kept + 1) / 2;
            out += name.substr(0, starts[i][head]);
            out += kEllipsis;
            out += name.substr(starts[i][chars - (kept - head)]);
        }
        at = end;
    }
    return out + line.text.substr(at);
}

namespace {

// The longest 3D pointer text: a six-digit face, coordinates from 0 to 1, four-digit texels.
constexpr size_t kLongestPointerChars = 51;
// The UV text may list faces up to one character more: one six-digit face then fits.
constexpr size_t kUvPointerChars = kLongestPointerChars + 1;

// The texel of (u, v) on the current texture; none when no texture is held.
std::optional<Texel> TexelOf(const CSceneManager& scene, float u, float v) {
    const std::string& texture = scene.CurrentTexture();
    const Image* image = texture.empty() ? nullptr : scene.Textures().HeldTextureImage(texture);
    if (image == nullptr) {
        return std::nullopt;
    }
    return TexelAt(u, v, image->width, image->height);
}

std::string TexelText(const std::optional<Texel>& texel) {
    if (!texel) {
        return {};
    }
    char text[64];
    std::snprintf(text, sizeof text, "  texel (%d, %d)", texel->x, texel->y);
    return text;
}

std::string FaceText(int face, float u, float v, const std::optional<Texel>& texel) {
    char text[128];
    std::snprintf(text, sizeof text, "Face %d  u %.4f  v %.4f", face, static_cast<double>(u),
                  static_cast<double>(v));
    return text + TexelText(texel);
}

std::string FaceCountText(size_t faces) {
    return "  " + std::to_string(faces) + " faces";
}

std::string UvText(float u, float v, const std::optional<Texel>& texel,
                   const std::vector<int>& faces) {
    char text[96];
    std::snprintf(text, sizeof text, "u %.4f  v %.4f", static_cast<double>(u),
                  static_cast<double>(v));
    const std::string point = text + TexelText(texel);
    if (faces.empty()) {
        return point;
    }
    // As many as fit in the room the status bar keeps (a few say where the point is), the
    // first ones listed; a count when not even one does.
    for (size_t listed = faces.size(); listed > 0; --listed) {
        std::string list;
        for (size_t i = 0; i < listed; ++i) {
            list += (i == 0 ? "  faces " : ", ") + std::to_string(faces[i]);
        }
        if (listed < faces.size()) {
            list += ", ...";
        }
        if (point.size() + list.size() <= kUvPointerChars) {
            return point + list;
        }
    }
    return point + FaceCountText(faces.size());
}

}  // namespace

std::string UvPointerStatusText(const CSceneManager& scene, float u, float v,
                                const std::vector<int>& faces) {
    return UvText(u, v, TexelOf(scene, u, v), faces);
}

std::string PointerStatusText(const CSceneManager& scene, const std::optional<PickHit>& hit) {
    if (!hit) {
        return {};
    }
    return FaceText(hit->face, hit->u, hit->v, TexelOf(scene, hit->u, hit->v));
}

std::vector<std::string> LongestPointerTexts() {
    const Texel texel{9999, 9999};
    std::vector<std::string> texts = {FaceText(999999, 0.0f, 0.0f, texel)};
    // The UV text's forms: faces of every length listed (as many as fit), or counted.
    for (const int face : {9, 99, 999, 9999, 99999, 999999}) {
        for (const size_t count : {1, 2, 3, 4, 8, 16}) {
            texts.push_back(UvText(0.0f, 0.0f, texel, std::vector<int>(count, face)));
        }
    }
    texts.push_back(UvText(0.0f, 0.0f, texel, {}) + FaceCountText(999999));
    return texts;
}

}  // namespace kelo
