// The program's command line: the parser, and --help / --version / bad arguments answered by
// the real program without a display.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

#include "app/CommandLine.h"

using namespace kelo;

// Checks the command line at two levels. The parser tests call ParseCommandLine directly with
// tables of arguments and environment variables and look at the structure it returns. The later
// tests start the built program through a shell, with DISPLAY unset or naming a server that does
// not answer, and compare its exit status and printed text. The statuses they expect are 0 for
// --help and --version, 2 for a bad argument and 1 when there is no display.
TEST(CommandLine, ParsesTheArgumentsItKnows) {
    struct Case {
        std::vector<std::string> args;
        std::string file, dir, error;
        bool help, version;
    };
    // An error does not wipe what was read before it: for a.skn b.skn the file name stays a.skn
    // while the error is set. --dir as the last word and --dir= with nothing after it count as the
    // same mistake.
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
        // An empty environment is passed in, so variables set where the tests run cannot change
        // the outcome.
        const CommandLineInfo info = ParseCommandLine(c.args, platform::Environment{});
        const std::string row = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(info.fileName, c.file) << row;
        EXPECT_EQ(info.directory, c.dir) << row;
        EXPECT_EQ(info.error, c.error) << row;
        EXPECT_EQ(info.help, c.help) << row;
        EXPECT_EQ(info.version, c.version) << row;
    }
}

// What the viewer takes from its environment, good values and bad: a bad one keeps the
// default and is said in one line.
TEST(CommandLine, ReadsItsEnvironmentOnceWithCheckedValues) {
    struct Row {
        std::vector<std::string> env;
        std::vector<std::string> args;
        std::function<bool(const CommandLineInfo&)> holds;
        size_t warnings;
    };
    // The number is captured by value because the returned lambda outlives this call. Shifting by
    // 20 turns megabytes into bytes, 64 into 67108864; the largest row, 4294967295, needs a size_t
    // of 64 bits.
    const auto budget = [](size_t megabytes) {
        return [=](const CommandLineInfo& i) {
            return i.environment.textureBudgetBytes == megabytes << 20;
        };
    };
    // The switches take 0 or 1, and other words such as 2 or on give a warning and leave the
    // switch off. An option on the command line wins over a variable set to 0, and uncapped brings
    // continuous with it. For the budget an empty value counts as not set, without a warning;
    // 4294967295 is the largest accepted, and one more falls back to 512 with a warning.
    const Row rows[] = {
        {{},
         {},
         [](const CommandLineInfo& i) {
             // With neither XDG_CONFIG_HOME nor HOME set, the home part is empty and the settings
             // path starts at the root.
             return !i.continuous && !i.uncapped && !i.environment.debugTraces &&
                    i.environment.mediaFolder.empty() &&
                    i.settingsFile == "/.config/keloviewer.conf";
         },
         0},
        {{"KELO_UNCAPPED=1"},
         {},
         [](const CommandLineInfo& i) { return i.uncapped && i.continuous; },
         0},
        {{"KELO_CONTINUOUS=1"},
         {},
         [](const CommandLineInfo& i) { return i.continuous && !i.uncapped; },
         0},
        {{"KELO_CONTINUOUS=0"},
         {"--continuous"},
         [](const CommandLineInfo& i) { return i.continuous; },
         0},
        {{"KELO_CONTINUOUS=2"}, {}, [](const CommandLineInfo& i) { return !i.continuous; }, 1},
        {{"KELO_UNCAPPED=0"},
         {"--uncapped"},
         [](const CommandLineInfo& i) { return i.uncapped; },
         0},
        {{"KELO_UNCAPPED=on"}, {}, [](const CommandLineInfo& i) { return !i.uncapped; }, 1},
        {{"KELO_DEBUG=1"},
         {},
         [](const CommandLineInfo& i) { return i.environment.debugTraces; },
         0},
        {{"KELO_DEBUG=2"},
         {},
         [](const CommandLineInfo& i) { return !i.environment.debugTraces; },
         1},
        {{"KELO_MEDIA_PATH=/srv/media"},
         {},
         [](const CommandLineInfo& i) { return i.environment.mediaFolder == "/srv/media"; },
         0},
        {{"KELO_KELOTOOL=/opt/kelo/kelotool"},
         {},
         [](const CommandLineInfo& i) { return i.kelotool == "/opt/kelo/kelotool"; },
         0},
        {{"KELO_TEXTURE_BUDGET_MB=64"}, {}, budget(64), 0},
        {{"KELO_TEXTURE_BUDGET_MB=4294967295"}, {}, budget(4294967295), 0},
        {{"KELO_TEXTURE_BUDGET_MB="}, {}, budget(512), 0},
        {{"KELO_TEXTURE_BUDGET_MB=0"}, {}, budget(512), 1},
        {{"KELO_TEXTURE_BUDGET_MB=4294967296"}, {}, budget(512), 1},
        {{"KELO_TEXTURE_BUDGET_MB=1.5"}, {}, budget(512), 1},
        {{"KELO_TEXTURE_BUDGET_MB=1G", "KELO_DEBUG=yes"}, {}, budget(512), 2},
        {{"XDG_CONFIG_HOME=/x/conf", "HOME=/home/u"},
         {},
         [](const CommandLineInfo& i) { return i.settingsFile == "/x/conf/keloviewer.conf"; },
         0},
        {{"XDG_CONFIG_HOME=conf", "HOME=/home/u"},
         {},
         [](const CommandLineInfo& i) {
             // A relative XDG_CONFIG_HOME is passed over without a warning, as the XDG base
             // directory rules ask, and HOME is used.
             return i.settingsFile == "/home/u/.config/keloviewer.conf";
         },
         0},
        {{"DISPLAY=:7"}, {}, [](const CommandLineInfo& i) { return i.display == ":7"; }, 0},
        {{"KELO_FAIL_WINDOW_DEVICE=1", "KELO_FAIL_SOFTWARE_DEVICE=1"},
         {},
         [](const CommandLineInfo& i) {
             // The device switches are independent of each other: the two that are set must read
             // true and the other three stay false.
             const DeviceOptions& d = i.environment.devices;
             return d.failWindowDevice && d.failSoftwareDevice && !d.windowDeviceHardware &&
                    !d.windowDeviceFullscreenOnly && !d.mesaSoftwareOnly;
         },
         0},
        {{"KELO_WINDOW_DEVICE_HARDWARE=1", "KELO_WINDOW_DEVICE_FULLSCREEN_ONLY=1"},
         {},
         [](const CommandLineInfo& i) {
             const DeviceOptions& d = i.environment.devices;
             return d.windowDeviceHardware && d.windowDeviceFullscreenOnly && !d.failWindowDevice;
         },
         0},
        // Mesa's own switch, read as Mesa reads it, and never a mistake of ours.
        {{"LIBGL_ALWAYS_SOFTWARE=true"},
         {},
         [](const CommandLineInfo& i) { return i.environment.devices.mesaSoftwareOnly; },
         0},
        {{"LIBGL_ALWAYS_SOFTWARE=0"},
         {},
         [](const CommandLineInfo& i) { return !i.environment.devices.mesaSoftwareOnly; },
         0},
    };
    for (const Row& row : rows) {
        const std::string name = row.env.empty() ? "(none)" : row.env[0];
        const CommandLineInfo info = ParseCommandLine(row.args, platform::Environment(row.env));
        EXPECT_TRUE(row.holds(info)) << name;
        EXPECT_EQ(info.warnings.size(), row.warnings) << name;
        // A bad variable may add warnings but must not become an error, which is kept for bad
        // arguments.
        EXPECT_TRUE(info.error.empty()) << name;
    }
}

namespace {

// A status of -1 means that the pipe could not be opened or that the shell did not exit normally,
// so it cannot be mistaken for an exit code of the program.
struct ProgramRun {
    int status = -1;
    std::string out;
};

// Runs the program with no display (or with DISPLAY set to `display`) and `variables`
// ("NAME=VALUE " each), standard error joined to standard output.
ProgramRun RunProgram(const std::string& args, const std::string& display = "",
                      const std::string& variables = "") {
    // WAYLAND_DISPLAY is removed in both cases, so the toolkit cannot find a display that way. The
    // variables are joined directly in front of the program's path, which is why each must end in
    // a space.
    const std::string env = (display.empty() ? "env -u DISPLAY -u WAYLAND_DISPLAY "
                                             : "env -u WAYLAND_DISPLAY DISPLAY=" + display + " ") +
                            variables;
    // The arguments reach the shell as they are, so quotes and command substitutions in them take
    // effect; the test with a newline in its argument relies on this.
    const std::string command = env + KELOVIEWER_PATH " " + args + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 256> buffer{};
    // fgets returns at most 255 characters at a time, so a long line arrives in pieces that are
    // joined again here. Reading to the end before pclose keeps the program from blocking on a
    // full pipe.
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        run.out += buffer.data();
    }
    const int status = pclose(pipe);
    // pclose gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
    // WEXITSTATUS has a meaning only when WIFEXITED holds.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

TEST(CommandLine, HelpVersionAndBadArgumentsNeedNoDisplay) {
    // The version names the commit built from: twelve hex digits, or "unknown" outside a
    // checkout or its tarball.
    const ProgramRun version = RunProgram("--version");
    EXPECT_EQ(version.status, 0);
    // regex_match has to cover the whole output including the newline, so any additional line
    // fails the test.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("KeloViewer 0\\.90 beta 1 \\(commit "
                                                         "([0-9a-f]{12}|unknown)\\)\n")))
        << version.out;

    const ProgramRun help = RunProgram("--help");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: keloviewer", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--dir DIR"), std::string::npos);

    const ProgramRun bad = RunProgram("--bogus");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("unknown option --bogus"), std::string::npos) << bad.out;

    // What was typed is quoted with its controls escaped: the error stays one line.
    const ProgramRun forged =
        RunProgram("\"$(printf '%s\\n%s\\033[2J' --bogus 'keloviewer: fine')\"");
    // The shell's printf puts a real newline and a real escape byte into the argument, and the
    // outer quotes keep it a single one.
    EXPECT_EQ(forged.status, 2);
    // Cuts at the first real newline. Had the one in the argument been printed raw, this line
    // would end after --bogus and the rest would look like a message of its own.
    EXPECT_EQ(forged.out.substr(0, forged.out.find('\n')),
              "keloviewer: unknown option --bogus\\nkeloviewer: fine\\x1b[2J")
        << forged.out;
    EXPECT_EQ(forged.out.find('\x1b'), std::string::npos) << forged.out;
}

// A variable whose value cannot be taken is said in one line before anything else; the
// program goes on with the default.
TEST(CommandLine, ABadVariableIsOneLineAndTheProgramGoesOn) {
    const ProgramRun run = RunProgram("", "", "KELO_TEXTURE_BUDGET_MB=lots ");
    // The status comes from the missing display, not from the variable. The second line of output
    // shows that the program got that far.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "keloviewer: KELO_TEXTURE_BUDGET_MB=lots is not a whole number from 1 to "
              "4294967295: 512 is used\n"
              "keloviewer: no display: set DISPLAY (X11 or Xwayland)\n");
}

// Without an X server the program says so in one line of its own and exits 1, whether DISPLAY is
// unset or names a server that does not answer (no toolkit message, no status 255).
TEST(CommandLine, NoDisplayIsOneLineAndStatusOne) {
    // RunProgram takes the empty string as a request to unset DISPLAY, so the two values cover a
    // missing name and a name without a server.
    for (const std::string display : {"", ":9876"}) {
        // The directory that does not exist must not change the answer: the missing display is the
        // one thing reported.
        for (const std::string args : {"", "--dir /nonexistent"}) {
            const ProgramRun run = RunProgram(args, display);
            EXPECT_EQ(run.status, 1) << "DISPLAY=" << display << " " << args;
            // Compared as a whole, so a message from the toolkit before or after the line would
            // fail.
            EXPECT_EQ(run.out, "keloviewer: no display: set DISPLAY (X11 or Xwayland)\n")
                << "DISPLAY=" << display << " " << args;
        }
    }
}
