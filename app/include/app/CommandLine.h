#pragma once
// The viewer's options: its command line and what it reads from the environment, read once
// at start; every part gets its values from here.

#include <string>
#include <vector>

#include "platform/Environment.h"
#include "scene/EnvironmentOptions.h"

namespace kelo {

struct CommandLineInfo {
    std::string fileName;   // a mesh, texture or directory to show once the view is up
    std::string directory;  // --dir: scanned after start-up as File > Open... would
    bool help = false;
    bool version = false;
    // --continuous, or KELO_CONTINUOUS=1: a frame after every frame, at most 60 a second,
    // rather than a frame only when something changed.
    bool continuous = false;
    // --uncapped, or KELO_UNCAPPED=1: continuous, with frames as fast as they come.
    bool uncapped = false;
    std::string error;      // non-empty: the arguments could not be understood

    // Traces, the media folder, the texture budget and the device seams.
    EnvironmentOptions environment;
    // The settings file: $XDG_CONFIG_HOME/keloviewer.conf when that is an absolute path,
    // else $HOME/.config/keloviewer.conf.
    std::string settingsFile;
    // DISPLAY: the X server the window needs.
    std::string display;
    // KELO_KELOTOOL: the kelotool the viewer runs to write turntables.
    std::string kelotool;
    // Variables whose values could not be taken (their defaults are used), one line each.
    std::vector<std::string> warnings;
};

// Parses the arguments after the program name, and the variables of `env`.
[[nodiscard]] CommandLineInfo ParseCommandLine(const std::vector<std::string>& args,
                                               const platform::Environment& env);

[[nodiscard]] std::string UsageText();
[[nodiscard]] std::string VersionText();

// Whether an X server answers at `display` (DISPLAY's value): the window needs one (GLX).
[[nodiscard]] bool CanReachDisplay(const std::string& display);

// Sets what the toolkit and the renderer read from the environment at their start, unless
// the user has set it: called before the toolkit starts.
void PrepareEnvironment();

// The process entry: answers --help, --version and bad arguments without a display, else
// runs the application. Returns the exit code.
int KeloMain(int argc, char** argv);

}  // namespace kelo
