#pragma once
// The one command-line parser of every kelotool command: each command declares its options
// and the places they fill, and the values are checked here, the same way for all of them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "scene/SceneCamera.h"

// The largest side of a picture any command draws.
inline constexpr int kMaxPictureSide = 8192;

class CommandLine {
public:
    // `command` names the command in messages ("render"); `usage` is its usage text.
    CommandLine(std::string command, std::string usage);

    // A switch: `target` becomes `value` when it is given.
    void Flag(const char* name, bool& target, bool value = true);
    // Any text.
    void Text(const char* name, std::string& target);
    // A file to write a PNG to: the name must end in ".png" (any case).
    void PngOutput(const char* name, std::string& target);
    // A finite angle in radians, taken within -pi..pi.
    void Angle(const char* name, float& target);
    // A camera distance within the viewer's range, kelo::kMinDistance..kelo::kMaxDistance.
    void Distance(const char* name, float& target);
    // One of the viewer's standard views by name: front, back, left, right, top, bottom.
    void View(const char* name, kelo::StandardView& target);
    // WxH, each 1 to kMaxPictureSide.
    void Size(const char* name, int& width, int& height);
    // One side, 1 to `maxSide`.
    void Side(const char* name, int& target, int maxSide = kMaxPictureSide);
    // A whole number within `lowest`..`highest`.
    void Count(const char* name, int& target, int lowest, int highest);
    // RRGGBB in hexadecimal, as 0x00RRGGBB.
    void Colour(const char* name, uint32_t& target);
    // A value the command reads itself: the check returns why it is wrong, or nothing.
    void Custom(const char* name,
                std::function<std::optional<std::string>(const std::string&)> take);

    // Reads `args`; arguments that are no option land in `positionals`. An option that
    // takes a value may be given once. Nothing when the
    // command is to run; otherwise the exit status to stop with: 0 once --help printed the
    // usage, 2 once a usage error was said.
    [[nodiscard]] std::optional<int> Parse(const CommandArgs& args,
                                           std::vector<std::string>& positionals) const;
    // The one positional argument, `what` in messages ("mesh"), into `target`; else the
    // usage error's status.
    [[nodiscard]] std::optional<int> One(const std::vector<std::string>& positionals,
                                         const char* what, std::string& target) const;
    // A usage error unless `value` (of option `name`) was given.
    [[nodiscard]] std::optional<int> Required(const char* name, const std::string& value) const;

    // Prints the one line "kelotool COMMAND: WHY" (and where the usage is) to standard error
    // and returns 2.
    int UsageError(const std::string& why) const;

private:
    struct Option {
        std::string name;
        bool takesValue = false;
        std::function<std::optional<std::string>(const std::string&)> take;
    };

    std::string m_command;
    std::string m_usage;
    std::vector<Option> m_options;
};

// Reads RRGGBB in hexadecimal into `target` as 0x00RRGGBB; why it is not one, or nothing.
[[nodiscard]] std::optional<std::string> ReadColour(const std::string& text, uint32_t& target);

// Why `path` cannot be a PNG output, or nothing when it ends in ".png" (any case).
[[nodiscard]] std::optional<std::string> CheckPngName(const std::string& path);

struct SceneFrameRequest;

// The options that turn and draw the mesh, as `render` and `turntable` take them: --flat,
// --no-texturing, --wire, --seams, --view, --orthographic, --angle-x, --angle-y, --distance.
void DeclareViewOptions(CommandLine& line, SceneFrameRequest& frame, kelo::StandardView& view);
// After the parse: the angles turn on from the chosen view, as a drag in the viewer does
// after its key.
void TurnFromView(SceneFrameRequest& frame, kelo::StandardView view);
