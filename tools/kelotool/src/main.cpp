// kelotool: looks at skin files from the command line, without a window.

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "Commands.h"
#include "SheetRenderer.h"
#include "TurntableRenderer.h"
#include "kelo/SourceVersion.h"
#include "platform/ShownName.h"
#include "platform/Trace.h"

namespace {

// One row of the command table: the word matched against the first argument, the text the usage
// prints, and the function that does the work. The shared signature lets main start any of them
// through RunCaught.
struct Command {
    const char* name;
    const char* synopsis;
    int (*run)(const CommandArgs& args, const ToolOptions& options);
};

// Both the usage and the lookup in main walk this table, so a new command needs a row here and
// nothing more in either; the usage lists the rows in this order.
const Command kCommands[] = {
    {"info", "info [--dump] FILE.skn   counts and bounds of a mesh (--dump: every vertex)",
     RunInfo},
    {"render",
     "render --out OUT.png [--texture FILE] [--size WxH] [--background RRGGBB]\n"
     "         [--flat] [--no-texturing] [--wire] [--seams] [--view VIEW] [--orthographic]\n"
     "         [--angle-x RAD] [--angle-y RAD] [--distance D] MESH.skn\n"
     "         one frame drawn headless to a PNG",
     RunRender},
    {"thumbnail",
     "thumbnail [--size N] [--max-size BYTES] [--view VIEW] [--orthographic]\n"
     "         MESH.skn OUT.png\n"
     "         a square picture of the mesh on a transparent background",
     RunThumbnail},
    {"uvmap",
     "uvmap [--size N] [--texture FILE] [--background RRGGBB|none] [--line RRGGBB]\n"
     "         MESH.skn --out UV.png   the texture-coordinate triangles, to paint on",
     RunUvMap},
    {"turntable",
     "turntable [--frames N] [--seconds S] [--size WxH] [--texture FILE] [--view VIEW]\n"
     "         [--background RRGGBB|none] [--quality Q] [render's view options]\n"
     "         --out OUT.webp|NAME%03d.png MESH.skn   the mesh turned once, animated",
     RunTurntable},
    {"sheet",
     "sheet [--textures first|all] [--tile WxH] [--columns N] [--background RRGGBB]\n"
     "         --out SHEET.png DIR   every head mesh with every head texture, one PNG",
     RunSheet},
};

// `run` with what escapes it ending as every other failure does: one line and exit status 1,
// rather than the abort an uncaught exception makes (a core, and no word of why).
int RunCaught(const char* name, int (*run)(const CommandArgs&, const ToolOptions&),
              const CommandArgs& args, const ToolOptions& options) {
    // bad_alloc is caught ahead of std::exception, from which it derives: handlers are tried in
    // order, and the general one would otherwise take it and print its less helpful what().
    try {
        return run(args, options);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kelotool %s: not enough memory\n", name);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelotool %s: %s\n", name, e.what());
    }
    // Reached only after a caught exception; a normal run has returned its own status above.
    return 1;
}

// The stream is the caller's choice: help that was asked for goes to stdout with status 0, while a
// wrong call gets it on stderr with status 2.
void PrintUsage(std::FILE* to) {
    std::fprintf(
        to, "usage: kelotool COMMAND [ARGS...]\n       kelotool --help | --version\n\ncommands:\n");
    for (const Command& c : kCommands) {
        std::fprintf(to, "  %s\n", c.synopsis);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string first = argv[1];
    // Help and version are answered before the environment is read, so its settings and warnings
    // play no part in them.
    if (first == "--help" || first == "-h" || first == "help") {
        PrintUsage(stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("kelotool %s (commit %s)\n", KELO_VERSION, KELO_SOURCE_COMMIT);
        return 0;
    }
    ToolOptions options = ReadToolOptions(kelo::platform::Environment::OfProcess());
    // Each command is this process's one piece of work.
    options.processEndsAfter = true;
    // Set ahead of the dispatch, so that it holds for the renderer children as well as for the
    // listed commands.
    kelo::platform::SetDebugTraces(options.environment.debugTraces);
    // Not listed: the sheet and the turntable start their renderers with them. What those
    // could not take from the environment the command has said already.
    if (first == "sheet-renderer") {
        // argc is at least 2 here, so the range is valid and is empty when nothing follows the
        // name; `kelotool info a.skn` passes on just "a.skn".
        return RunCaught("sheet-renderer", RunSheetRenderer, CommandArgs(argv + 2, argv + argc),
                         options);
    }
    // After drawing, this child ends through _exit inside RunTurntableRenderer, so a status it
    // returns here comes from its early checks.
    if (first == "turntable-renderer") {
        return RunCaught("turntable-renderer", RunTurntableRenderer,
                         CommandArgs(argv + 2, argv + argc), options);
    }
    for (const Command& c : kCommands) {
        if (first == c.name) {
            // Printed once the command is known and before it runs, so a mistyped command shows
            // its own error without these.
            for (const std::string& warning : options.warnings) {
                std::fprintf(stderr, "kelotool: %s\n", warning.c_str());
            }
            return RunCaught(c.name, c.run, CommandArgs(argv + 2, argv + argc), options);
        }
    }
    // Status 2 marks a wrong call, as opposed to the 1 RunCaught gives for a command that threw.
    std::fprintf(stderr, "kelotool: unknown command '%s'\n",
                 kelo::platform::ShownName(first).c_str());
    PrintUsage(stderr);
    return 2;
}
