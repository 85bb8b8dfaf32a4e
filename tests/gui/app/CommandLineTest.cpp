// The program's command line: the parser, and --help / --version / bad arguments answered by
// the real program without a display.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "app/CommandLine.h"

using namespace kelo;

TEST(CommandLine, ParsesTheArgumentsItKnows) {
    struct Case {
        std::vector<std::string> args;
        std::string file, dir, error;
        bool help, version;
    };
    const std::vector<Case> cases = {
        {{}, "", "", "", false, false},
        {{"skin.skn"}, "skin.skn", "", "", false, false},
        {{"--dir", "/data/skins"}, "", "/data/skins", "", false, false},
        {{"--dir=/data/skins", "a.skn"}, "a.skn", "/data/skins", "", false, false},
        {{"--help"}, "", "", "", true, false},
        {{"-h"}, "", "", "", true, false},
        {{"--version"}, "", "", "", false, true},
        {{"--dir"}, "", "", "--dir needs a directory", false, false},
        {{"--dir="}, "", "", "--dir needs a directory", false, false},
        {{"--fullscreen"}, "", "", "unknown option --fullscreen", false, false},
        {{"a.skn", "b.skn"}, "a.skn", "", "more than one file name", false, false},
    };
    for (const Case& c : cases) {
        const CommandLineInfo info = ParseCommandLine(c.args);
        const std::string row = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(info.fileName, c.file) << row;
        EXPECT_EQ(info.directory, c.dir) << row;
        EXPECT_EQ(info.error, c.error) << row;
        EXPECT_EQ(info.help, c.help) << row;
        EXPECT_EQ(info.version, c.version) << row;
    }
}

namespace {

struct ProgramRun {
    int status = -1;
    std::string out;
};

// Runs the program with no display (or with DISPLAY set to `display`), standard error joined
// to standard output.
ProgramRun RunProgram(const std::string& args, const std::string& display = "") {
    const std::string env = display.empty() ? "env -u DISPLAY -u WAYLAND_DISPLAY "
                                            : "env -u WAYLAND_DISPLAY DISPLAY=" + display + " ";
    const std::string command = env + KELOVIEWER_PATH " " + args + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        run.out += buffer.data();
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

TEST(CommandLine, HelpVersionAndBadArgumentsNeedNoDisplay) {
    // The version names the commit built from: twelve hex digits, or "unknown" outside a
    // checkout or its tarball.
    const ProgramRun version = RunProgram("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("KeloViewer 0\\.90 beta 1 \\(commit "
                                                         "([0-9a-f]{12}|unknown)\\)\n")))
        << version.out;

    const ProgramRun help = RunProgram("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: keloviewer", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--dir DIR"), std::string::npos);

    const ProgramRun bad = RunProgram("--bogus");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("unknown option --bogus"), std::string::npos) << bad.out;

    // What was typed is quoted with its controls escaped: the error stays one line.
    const ProgramRun forged =
        RunProgram("\"$(printf '%s\\n%s\\033[2J' --bogus 'keloviewer: fine')\"");
    EXPECT_EQ(forged.status, 2);
    EXPECT_EQ(forged.out.substr(0, forged.out.find('\n')),
              "keloviewer: unknown option --bogus\\nkeloviewer: fine\\x1b[2J")
        << forged.out;
    EXPECT_EQ(forged.out.find('\x1b'), std::string::npos) << forged.out;
}

// Without an X server the program says so in one line of its own and exits 1, whether DISPLAY is
// unset or names a server that does not answer (no toolkit message, no status 255).
TEST(CommandLine, NoDisplayIsOneLineAndStatusOne) {
    for (const std::string display : {"", ":9876"}) {
        for (const std::string args : {"", "--dir /nonexistent"}) {
            const ProgramRun run = RunProgram(args, display);
            EXPECT_EQ(run.status, 1) << "DISPLAY=" << display << " " << args;
            EXPECT_EQ(run.out, "keloviewer: no display: set DISPLAY (X11 or Xwayland)\n")
                << "DISPLAY=" << display << " " << args;
        }
    }
}
