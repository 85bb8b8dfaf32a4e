#pragma once
// The program's command line: a file or directory to show, and the options of this build.

#include <string>
#include <vector>

namespace kelo {

struct CommandLineInfo {
    std::string fileName;   // a mesh, texture or directory to show once the view is up
    std::string directory;  // --dir: scanned after start-up as File > Open... would
    bool help = false;
    bool version = false;
    bool uncapped = false;  // --uncapped, or KELO_UNCAPPED=1: frames as fast as they come
    std::string error;      // non-empty: the arguments could not be understood
};

// Parses the arguments after the program name.
[[nodiscard]] CommandLineInfo ParseCommandLine(const std::vector<std::string>& args);

[[nodiscard]] std::string UsageText();
[[nodiscard]] std::string VersionText();

// Whether an X server answers at DISPLAY: the window needs one (GLX).
[[nodiscard]] bool CanReachDisplay();

// Sets what the toolkit and the renderer read from the environment at their start, unless
// the user has set it: called before the toolkit starts.
void PrepareEnvironment();

// The process entry: answers --help, --version and bad arguments without a display, else
// runs the application. Returns the exit code.
int KeloMain(int argc, char** argv);

}  // namespace kelo
