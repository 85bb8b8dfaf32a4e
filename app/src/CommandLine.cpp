#include "app/CommandLine.h"

#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

#include "app/Resources.h"
#include "kelo/SourceVersion.h"
#include "platform/ShownName.h"

// Last: Xlib's macros (None, Status, Bool) must not meet the toolkit's headers.
#include <X11/Xlib.h>

namespace kelo {

CommandLineInfo ParseCommandLine(const std::vector<std::string>& args,
                                 const platform::Environment& env) {
    CommandLineInfo info;
    info.environment = ReadEnvironmentOptions(env, info.warnings);
    info.continuous = env.Flag("KELO_CONTINUOUS", info.warnings);
    info.uncapped = env.Flag("KELO_UNCAPPED", info.warnings);
    const std::string config = env.Find("XDG_CONFIG_HOME").value_or("");
    info.settingsFile = !config.empty() && config[0] == '/'
                            ? config + "/keloviewer.conf"
                            : env.Find("HOME").value_or("") + "/.config/keloviewer.conf";
    info.display = env.Find("DISPLAY").value_or("");
    info.kelotool = env.Find("KELO_KELOTOOL").value_or("");
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            info.help = true;
        } else if (arg == "--version") {
            info.version = true;
        } else if (arg == "--continuous") {
            info.continuous = true;
        } else if (arg == "--uncapped") {
            info.uncapped = true;
        } else if (arg == "--dir") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                info.error = "--dir needs a directory";
                return info;
            }
            info.directory = args[++i];
        } else if (arg.rfind("--dir=", 0) == 0) {
            info.directory = arg.substr(6);
            if (info.directory.empty()) {
                info.error = "--dir needs a directory";
                return info;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            info.error = "unknown option " + arg;
            return info;
        } else if (info.fileName.empty()) {
            info.fileName = arg;
        } else {
            info.error = "more than one file name";
            return info;
        }
    }
    // Frames as fast as they come are frames one after the other.
    info.continuous = info.continuous || info.uncapped;
    return info;
}

std::string UsageText() {
    return "Usage: keloviewer [--dir DIR] [--continuous] [--uncapped] [PATH]\n"
           "Shows the head meshes and textures of a directory of skins.\n"
           "  --dir DIR     list the skins of DIR at start, as File > Open... does\n"
           "  PATH          a directory: as --dir; a mesh (.skn) or texture (.bmp, .tga):\n"
           "                its directory listed and the file shown\n"
           "  --continuous  draw a frame after every frame, at most 60 a second, not only\n"
           "                when something changed (KELO_CONTINUOUS=1 does the same)\n"
           "  --uncapped    draw frames one after the other as fast as they come (for\n"
           "                measuring; KELO_UNCAPPED=1 does the same)\n"
           "  --help        show this text\n"
           "  --version     show the version\n";
}

std::string VersionText() {
    return std::string(res::kAppTitle) + " " + res::kVersionText +
           " (commit " KELO_SOURCE_COMMIT ")\n";
}

bool CanReachDisplay(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

void PrepareEnvironment() {
    // The window device is a GLX context: on a Wayland desktop the toolkit must talk to
    // its X server, or the view could not render at all. A backend the user chose stays.
    setenv("GDK_BACKEND", "x11", 0);
    // Mesa's software rasteriser starts a thread per core and wakes them all for every frame;
    // for a view of a few hundred thousand pixels most of the processor time of a viewer
    // drawing steadily goes to that hand-off, the more so the more cores there are. Four keep
    // a full-screen view quick; a number the user set stays. Hardware drivers do not read it.
    setenv("LP_NUM_THREADS", "4", 0);
}

int KeloMain(int argc, char** argv) {
    const CommandLineInfo info = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                                  platform::Environment::OfProcess());
    if (!info.error.empty()) {
        // The error may quote what was typed: shown safely, it stays one line.
        std::fprintf(stderr, "keloviewer: %s\n%s", platform::ShownName(info.error).c_str(),
                     UsageText().c_str());
        return 2;
    }
    if (info.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (info.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    for (const std::string& warning : info.warnings) {
        std::fprintf(stderr, "keloviewer: %s\n", warning.c_str());
    }
    PrepareEnvironment();
    // The view's device is a GLX context, so the toolkit runs on X whatever the desktop: without
    // a server to reach, GTK would end the process with its own words and status 255.
    if (!CanReachDisplay(info.display)) {
        std::fputs("keloviewer: no display: set DISPLAY (X11 or Xwayland)\n", stderr);
        return 1;
    }
    // A start that fails after that (the window or its device could not be made) has told the
    // user why in a message box; wxWidgets returns -1 for it, which the shell would see as 255.
    const int code = wxEntry(argc, argv);
    return code < 0 ? 1 : code;
}

}  // namespace kelo
