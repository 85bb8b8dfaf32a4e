// `cmake --install` into a temporary prefix, then what a desktop does with the files: the
// validators, the MIME database, the manual pages against the programs' own usage texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "PngFiles.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status = -1;
    std::string output;  // standard output and error together
};

RunResult RunCommand(const std::string& command) {
    RunResult result;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
    }
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height of a PNG; {0, 0} when it is not one.
std::pair<int, int> PngSize(const fs::path& path) {
    const PngImage png = ReadPng(path);
    return {png.width, png.height};
}

// The long options a usage text names ("--dir", "--max-size", ...).
std::set<std::string> LongOptions(const std::string& text) {
    std::set<std::string> found;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        found.insert(it->str());
    }
    return found;
}

// A compressed manual page as its reader sees the option names: roff's "\-" is a plain hyphen.
std::string ManText(const fs::path& page) {
    return std::regex_replace(RunCommand("gzip -dc \"" + page.string() + "\"").output,
                              std::regex(R"(\\-)"), "-");
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_prefix = new TempDir;
        s_install = new RunResult(RunCommand(std::string("\"" CMAKE_COMMAND "\" --install \"") +
                                             KELO_BUILD_DIR + "\" --prefix \"" +
                                             s_prefix->Path().string() + "\""));
    }
    static void TearDownTestSuite() {
        delete s_prefix;
        delete s_install;
    }
    void SetUp() override { ASSERT_EQ(s_install->status, 0) << s_install->output; }

    static fs::path Share(const std::string& relative) {
        return s_prefix->Path() / "share" / relative;
    }
    static fs::path Bin(const std::string& name) { return s_prefix->Path() / "bin" / name; }

    static TempDir* s_prefix;
    static RunResult* s_install;
};

TempDir* Installed::s_prefix = nullptr;
RunResult* Installed::s_install = nullptr;

}  // namespace

TEST_F(Installed, EveryFileIsInItsPlace) {
    for (const char* program : {"keloviewer", "kelotool"}) {
        const fs::path path = Bin(program);
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
    }
    for (const char* file :
         {"applications/keloviewer.desktop", "mime/packages/keloviewer.xml",
          "metainfo/org.keloviewer.KeloViewer.metainfo.xml", "thumbnailers/keloviewer.thumbnailer",
          "icons/hicolor/scalable/apps/keloviewer.svg", "man/man1/keloviewer.1.gz",
          "man/man1/kelotool.1.gz", "doc/keloviewer/changelog.gz", "doc/keloviewer/copyright"}) {
        EXPECT_TRUE(fs::is_regular_file(Share(file))) << file;
    }
    EXPECT_TRUE(
        fs::is_regular_file(Share("icons/hicolor/scalable/mimetypes/model-x-kelo-skn.svg")));
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string side =
            "icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size);
        for (const std::string& icon :
             {side + "/apps/keloviewer.png", side + "/mimetypes/model-x-kelo-skn.png"}) {
            EXPECT_EQ(PngSize(Share(icon)), std::make_pair(size, size)) << icon;
        }
    }
}

TEST_F(Installed, TheDesktopEntryAndAppStreamDataAreValid) {
    const fs::path entry = Share("applications/keloviewer.desktop");
    const RunResult desktop = RunCommand("desktop-file-validate \"" + entry.string() + "\"");
    EXPECT_EQ(desktop.status, 0) << desktop.output;
    EXPECT_EQ(desktop.output, "");
    const fs::path metainfo = Share("metainfo/org.keloviewer.KeloViewer.metainfo.xml");
    const RunResult appstream =
        RunCommand("appstreamcli validate --no-net \"" + metainfo.string() + "\"");
    EXPECT_EQ(appstream.status, 0) << appstream.output;
    // The newest release is the package's version and says what it does; no URL names pages
    // the project does not have.
    const std::string info = ReadText(metainfo);
    const std::string release = "<release version=\"" KELO_PACKAGE_VERSION "\"";
    EXPECT_EQ(info.find("<release "), info.find(release)) << info;
    EXPECT_NE(info.find("<description>", info.find(release)), std::string::npos) << info;
    EXPECT_EQ(info.find("<url"), std::string::npos) << info;

    // A double click on a mesh runs the viewer with the file, and only meshes are claimed.
    const std::string text = ReadText(entry);
    EXPECT_NE(text.find("\nExec=keloviewer %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nMimeType=model/x-kelo-skn;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCategories=Graphics;3DGraphics;Viewer;\n"), std::string::npos) << text;
    const std::string thumbnailer = ReadText(Share("thumbnailers/keloviewer.thumbnailer"));
    EXPECT_NE(thumbnailer.find("\nExec=kelotool thumbnail "), std::string::npos) << thumbnailer;
    EXPECT_NE(thumbnailer.find("\nMimeType=model/x-kelo-skn;\n"), std::string::npos);
}

TEST_F(Installed, TheMimeDatabaseMapsSknFilesToTheMeshType) {
    const fs::path mime = Share("mime");
    const RunResult update = RunCommand("update-mime-database \"" + mime.string() + "\"");
    ASSERT_EQ(update.status, 0) << update.output;
    const std::string globs = ReadText(mime / "globs2");
    EXPECT_NE(globs.find(":model/x-kelo-skn:*.skn"), std::string::npos) << globs;
    EXPECT_NE(ReadText(mime / "model/x-kelo-skn.xml").find("SKN skin mesh"), std::string::npos);
    // A text format (editors are offered too), with an icon of its own and, where a theme lacks
    // it, one that every theme has.
    EXPECT_NE(ReadText(mime / "subclasses").find("model/x-kelo-skn text/plain\n"),
              std::string::npos);
    EXPECT_NE(ReadText(mime / "icons").find("model/x-kelo-skn:model-x-kelo-skn\n"),
              std::string::npos);
    EXPECT_NE(ReadText(mime / "generic-icons").find("model/x-kelo-skn:text-x-generic\n"),
              std::string::npos);
}

TEST_F(Installed, TheManualPagesNameEveryOptionOfTheUsageTexts) {
    struct Row {
        std::string command;
        std::string page;
    } rows[] = {
        {Bin("keloviewer").string() + " --help", "keloviewer.1"},
        {Bin("kelotool").string() + " --help", "kelotool.1"},
        {Bin("kelotool").string() + " info --help", "kelotool.1"},
        {Bin("kelotool").string() + " render --help", "kelotool.1"},
        {Bin("kelotool").string() + " thumbnail --help", "kelotool.1"},
        {Bin("kelotool").string() + " sheet --help", "kelotool.1"},
        {Bin("kelotool").string() + " uvmap --help", "kelotool.1"},
    };
    for (const Row& row : rows) {
        const RunResult usage = RunCommand(row.command);
        EXPECT_EQ(usage.status, 0) << row.command << ": " << usage.output;
        const std::set<std::string> options = LongOptions(usage.output);
        EXPECT_FALSE(options.empty()) << row.command;
        const std::string man = ManText(Share("man/man1/" + row.page + ".gz"));
        for (const std::string& option : options) {
            EXPECT_NE(man.find(option), std::string::npos) << row.page << " lacks " << option;
        }
    }
}

// As a file manager runs the thumbnailer: an empty environment (no DISPLAY, no HOME), a
// working directory it cannot write to, the installed program found by its full path.
TEST_F(Installed, TheInstalledThumbnailerRunsWithNothingAroundIt) {
    const fs::path work = s_prefix->Path() / "thumbnails";
    fs::create_directories(work);
    fs::path readOnly = s_prefix->Path() / "read-only";
    fs::create_directories(readOnly);
    chmod(readOnly.c_str(), 0555);
    // Permission bits do not stop root; /proc takes no new files from anyone.
    if (geteuid() == 0) {
        readOnly = "/proc";
    }
    const std::string run = "cd \"" + readOnly.string() + "\" && env -i \"" +
                            Bin("kelotool").string() + "\" thumbnail --size 96 ";

    const fs::path png = work / "head.png";
    const RunResult good =
        RunCommand(run + "\"" KELO_SAMPLES "/m-kelo-HEAD-01.skn\" \"" + png.string() + "\"");
    ASSERT_EQ(good.status, 0) << good.output;
    EXPECT_EQ(good.output, "");
    const PngImage picture = ReadPng(png);
    ASSERT_FALSE(picture.Empty());
    EXPECT_EQ(picture.width, 96);
    EXPECT_EQ(picture.height, 96);
    const auto alpha = [&](int x, int y) { return picture.Pixel(x, y)[3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(95, 0), 0);
    EXPECT_EQ(alpha(0, 95), 0);
    EXPECT_EQ(alpha(95, 95), 0);
    EXPECT_EQ(alpha(48, 48), 255);
    // The sample directory's first head texture is a skin colour, not the white material.
    const uint8_t* centre = picture.Pixel(48, 48);
    EXPECT_NE(centre[0], centre[2])
        << int(centre[0]) << " " << int(centre[1]) << " " << int(centre[2]);

    const fs::path bad = work / "m-bad-HEAD-01.skn";
    std::ofstream(bad) << "faces lots";
    const fs::path none = work / "bad.png";
    const RunResult refused =
        RunCommand(run + "\"" + bad.string() + "\" \"" + none.string() + "\"");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find(bad.string()), std::string::npos) << refused.output;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(work)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"head.png", "m-bad-HEAD-01.skn"}));
}

// Both programs print one version and the commit they were built from; in a git checkout that is
// its HEAD (a build tree that lives across commits must not keep naming an old one).
TEST_F(Installed, BothProgramsNameTheCommitTheyWereBuiltFrom) {
    const RunResult viewer =
        RunCommand("env -u DISPLAY \"" + Bin("keloviewer").string() + "\" --version");
    const RunResult tool = RunCommand("\"" + Bin("kelotool").string() + "\" --version");
    ASSERT_EQ(viewer.status, 0) << viewer.output;
    ASSERT_EQ(tool.status, 0) << tool.output;
    const std::regex line(R"((\S+) (0\.90 beta 1) \(commit ([0-9a-f]{12}|unknown)\)\n)");
    std::smatch v, t;
    ASSERT_TRUE(std::regex_match(viewer.output, v, line)) << viewer.output;
    ASSERT_TRUE(std::regex_match(tool.output, t, line)) << tool.output;
    EXPECT_EQ(v[1], "KeloViewer");
    EXPECT_EQ(t[1], "kelotool");
    EXPECT_EQ(v[3], t[3]);
    const RunResult head = RunCommand("git -C \"" KELO_SOURCE_DIR "\" rev-parse HEAD");
    if (head.status == 0) {
        EXPECT_EQ(t[3], head.output.substr(0, 12)) << head.output;
    }
}

namespace {

// The candidates bash's completion offers for the command line `words` (the last one being
// completed), run in `directory` from the installed completion file.
std::set<std::string> BashCompletion(const fs::path& file, const std::string& directory,
                                     const std::string& words) {
    const RunResult run =
        RunCommand("cd \"" + directory + "\" && \"" KELO_INSTALL_TESTS_DIR "/Complete.sh\" \"" +
                   file.string() + "\" " + words);
    std::set<std::string> found;
    size_t start = 0;
    for (size_t end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1) {
        if (end > start) {
            found.insert(run.output.substr(start, end - start));
        }
    }
    return found;
}

// The same from fish's completion (`complete -C`), the description after a tab left off.
std::set<std::string> FishCompletion(const fs::path& file, const std::string& directory,
                                     const std::string& line) {
    const RunResult run = RunCommand("cd \"" + directory + "\" && fish -c 'source \"" +
                                     file.string() + "\"; complete -C \"" + line + "\"'");
    std::set<std::string> found;
    size_t start = 0;
    for (size_t end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string entry = run.output.substr(start, end - start);
        if (!entry.empty()) {
            found.insert(entry.substr(0, entry.find('\t')));
        }
    }
    return found;
}

}  // namespace

// Each program's completions where its shell looks; bash's run as on <Tab>: the commands, every
// option of each usage text (and no other), and only the files each place takes.
TEST_F(Installed, ShellCompletionsOfferTheCommandsOptionsAndFiles) {
    const fs::path bash = Share("bash-completion/completions");
    for (const char* program : {"keloviewer", "kelotool"}) {
        EXPECT_TRUE(fs::is_regular_file(bash / program)) << program;
        const fs::path zsh = Share("zsh/vendor-completions/_" + std::string(program));
        const fs::path fish = Share("fish/vendor_completions.d/" + std::string(program) + ".fish");
        ASSERT_TRUE(fs::is_regular_file(zsh)) << zsh;
        ASSERT_TRUE(fs::is_regular_file(fish)) << fish;
        // zsh's can only be parsed from here (its completion needs a terminal); fish's are run
        // below.
        const RunResult zshParse = RunCommand("zsh -n \"" + zsh.string() + "\"");
        EXPECT_EQ(zshParse.status, 0) << zshParse.output;
        const RunResult fishParse = RunCommand("fish --no-execute \"" + fish.string() + "\"");
        EXPECT_EQ(fishParse.status, 0) << fishParse.output;
    }
    const fs::path tool = bash / "kelotool";
    EXPECT_EQ(BashCompletion(tool, ".", "kelotool th"), std::set<std::string>{"thumbnail"});
    EXPECT_EQ(BashCompletion(tool, ".", "kelotool ''"),
              (std::set<std::string>{"info", "render", "thumbnail", "uvmap", "sheet", "turntable",
                                     "--help", "--version"}));
    for (const char* command : {"info", "render", "thumbnail", "uvmap", "sheet", "turntable"}) {
        const RunResult usage = RunCommand(Bin("kelotool").string() + " " + command + " --help");
        std::set<std::string> options = LongOptions(usage.output);
        options.insert("--help");
        EXPECT_EQ(BashCompletion(tool, ".", std::string("kelotool ") + command + " --"), options)
            << command;
    }
    const RunResult usage = RunCommand(Bin("keloviewer").string() + " --help");
    EXPECT_EQ(BashCompletion(bash / "keloviewer", ".", "keloviewer --"), LongOptions(usage.output));

    // Files: meshes where a mesh goes, textures after --texture, directories only for a sheet,
    // any letter case; never notes.txt.
    const std::string samples = KELO_SAMPLES;
    const std::set<std::string> meshes = {"m-kelo-HEAD-01.skn", "m-kelo-HEAD-02.skn",
                                          "m-kelo-body-01.skn"};
    EXPECT_EQ(BashCompletion(tool, samples, "kelotool render ''"), meshes);
    EXPECT_EQ(BashCompletion(tool, samples, "kelotool render --texture ''"),
              (std::set<std::string>{"Cskin.bmp", "cFACE.BMP", "skin.tga"}));
    EXPECT_EQ(BashCompletion(tool, samples, "kelotool sheet ''"), std::set<std::string>{});
    std::set<std::string> shown = meshes;
    shown.insert({"Cskin.bmp", "cFACE.BMP", "skin.tga"});
    EXPECT_EQ(BashCompletion(bash / "keloviewer", samples, "keloviewer ''"), shown);

    const fs::path fishTool = Share("fish/vendor_completions.d/kelotool.fish");
    EXPECT_EQ(FishCompletion(fishTool, ".", "kelotool th"), std::set<std::string>{"thumbnail"});
    std::set<std::string> renderOptions =
        LongOptions(RunCommand(Bin("kelotool").string() + " render --help").output);
    renderOptions.insert("--help");
    EXPECT_EQ(FishCompletion(fishTool, ".", "kelotool render --"), renderOptions);
    std::set<std::string> turntableOptions =
        LongOptions(RunCommand(Bin("kelotool").string() + " turntable --help").output);
    turntableOptions.insert("--help");
    EXPECT_EQ(FishCompletion(fishTool, ".", "kelotool turntable --"), turntableOptions);
    EXPECT_EQ(FishCompletion(fishTool, samples, "kelotool info "), meshes);
    EXPECT_EQ(FishCompletion(fishTool, samples, "kelotool render --texture "),
              (std::set<std::string>{"Cskin.bmp", "cFACE.BMP", "skin.tga"}));
    EXPECT_EQ(
        FishCompletion(Share("fish/vendor_completions.d/keloviewer.fish"), samples, "keloviewer "),
        shown);
}

// A file manager on GNOME asks gnome-desktop's thumbnail factory, which runs the installed
// thumbnailer under bubblewrap with a seccomp filter and shows it the mesh file alone. The
// installed tree is mounted on /usr/local in a mount namespace of the test's own, since the
// sandbox shows the thumbnailer /usr and nothing else. The picture must be the clay one that
// kelotool makes of the mesh with no texture beside it, though there is one in its directory.
TEST_F(Installed, GnomesSandboxedThumbnailFactoryGetsTheClayThumbnail) {
#ifndef KELO_THUMBNAIL_FACTORY_PROBE
    GTEST_SKIP() << "libgnome-desktop-3-dev is not installed: the thumbnail factory is not tried";
#else
    const RunResult space = RunCommand("unshare --mount --map-root-user true");
    if (space.status != 0) {
        GTEST_SKIP() << "no mount namespace for the test (unshare: " << space.output
                     << "): the thumbnail factory is not tried";
    }
    const RunResult sandbox = RunCommand(
        "unshare --mount --map-root-user bwrap --ro-bind / / --unshare-all --die-with-parent true");
    if (sandbox.status != 0) {
        GTEST_SKIP() << "the kernel refuses bubblewrap's sandbox (" << sandbox.output
                     << "): the thumbnail factory is not tried";
    }
    const fs::path work = s_prefix->Path() / "factory";
    const fs::path alone = s_prefix->Path() / "alone";
    fs::create_directories(work);
    fs::create_directories(alone);
    const fs::path mesh = work / "m-kelo-HEAD-01.skn";
    fs::copy_file(KELO_SAMPLES "/m-kelo-HEAD-01.skn", mesh);
    fs::copy_file(KELO_SAMPLES "/Cskin.bmp", work / "Cskin.bmp");
    fs::copy_file(KELO_SAMPLES "/m-kelo-HEAD-01.skn", alone / "m-kelo-HEAD-01.skn");

    const fs::path got = work / "factory.png";
    const RunResult factory = RunCommand(
        "env -i PATH=/usr/local/bin:/usr/bin:/bin XDG_DATA_DIRS=/usr/local/share:/usr/share "
        "HOME=\"" +
        work.string() +
        "\" GSETTINGS_BACKEND=memory "
        "unshare --mount --map-root-user sh -c 'mount --bind \"$0\" /usr/local && exec \"$1\" "
        "\"$2\" \"$3\"' \"" +
        s_prefix->Path().string() + "\" " KELO_THUMBNAIL_FACTORY_PROBE " \"" + mesh.string() +
        "\" \"" + got.string() + "\"");
    ASSERT_EQ(factory.status, 0) << factory.output;

    const fs::path clay = work / "clay.png";
    const fs::path textured = work / "textured.png";
    const std::string tool = "\"" + Bin("kelotool").string() + "\" thumbnail --size 256 ";
    ASSERT_EQ(RunCommand(tool + "\"" + (alone / "m-kelo-HEAD-01.skn").string() + "\" \"" +
                         clay.string() + "\"")
                  .status,
              0);
    ASSERT_EQ(RunCommand(tool + "\"" + mesh.string() + "\" \"" + textured.string() + "\"").status,
              0);

    const PngImage fromFactory = ReadPng(got);
    const PngImage expected = ReadPng(clay);
    const PngImage withTexture = ReadPng(textured);
    ASSERT_EQ(fromFactory.width, 256);
    ASSERT_EQ(fromFactory.height, 256);
    ASSERT_EQ(expected.width, 256);
    ASSERT_EQ(withTexture.width, 256);
    // The mean difference per channel from each: near nothing from the clay picture (the
    // factory may re-encode it), plainly more from the textured one.
    const auto difference = [&](const PngImage& other) {
        double sum = 0;
        for (size_t k = 0; k < fromFactory.rgba.size() && k < other.rgba.size(); ++k) {
            sum += std::abs(int(fromFactory.rgba[k]) - int(other.rgba[k]));
        }
        return sum / static_cast<double>(fromFactory.rgba.size());
    };
    EXPECT_LT(difference(expected), 1.0);
    EXPECT_GT(difference(withTexture), 4.0);
#endif
}
