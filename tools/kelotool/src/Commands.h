#pragma once
// The subcommands of kelotool. Each takes the arguments after its name and returns the
// process's exit status: 0 done, 1 a file could not be read or written, 2 the command line was
// wrong.

#include <string>
#include <vector>

#include "scene/EnvironmentOptions.h"

using CommandArgs = std::vector<std::string>;

// What every command takes from the environment, read once by main before any command runs.
struct ToolOptions {
    kelo::EnvironmentOptions environment;
    // The user's cache directory: XDG_CACHE_HOME when it names an absolute path, otherwise
    // .cache in HOME; empty with neither. It may not exist.
    std::string cacheHome;
    // Variables whose values could not be taken (their defaults are used), one line each.
    std::vector<std::string> warnings;
    // Set by main alone: the command is the process's last work, so one whose output is
    // written may end the process there (EndProcessNow) instead of freeing what it made.
    bool processEndsAfter = false;
};

[[nodiscard]] ToolOptions ReadToolOptions(const kelo::platform::Environment& env);

// With options.processEndsAfter, ends the process with `status` once standard output and
// error are flushed, without freeing the mesh, the renderer and the threads (tens of
// milliseconds for a large mesh, nothing anyone waits for); otherwise returns. Under the
// sanitizers it always returns, so that the leak checker still sees the whole run.
void EndProcessNow(const ToolOptions& options, int status);

// info [--dump] FILE.skn: a mesh's counts and bounds, and with --dump its triangle list.
int RunInfo(const CommandArgs& args, const ToolOptions& options);

// render --out OUT.png [options] MESH.skn: one frame drawn headless by the viewer's scene.
int RunRender(const CommandArgs& args, const ToolOptions& options);

// thumbnail [--size N] [--max-size BYTES] MESH.skn OUT.png: a square picture of the mesh on
// a transparent background, for file managers.
int RunThumbnail(const CommandArgs& args, const ToolOptions& options);
// uvmap [--size N] [--texture FILE] [--background RRGGBB|none] [--line RRGGBB] MESH.skn
// --out UV.png: the mesh's texture-coordinate triangles drawn over a background, to paint on.
int RunUvMap(const CommandArgs& args, const ToolOptions& options);

// turntable [options] --out OUT.webp|NAME%03d.png MESH.skn: the mesh turned once about the
// screen's vertical, as an animated WebP or one PNG a frame.
int RunTurntable(const CommandArgs& args, const ToolOptions& options);

// sheet [--textures first|all] [--tile WxH] [--columns N] [--background RRGGBB]
// --out SHEET.png DIR: every head mesh of DIR with every (or the first) head texture, one
// tile each, as one PNG.
int RunSheet(const CommandArgs& args, const ToolOptions& options);
