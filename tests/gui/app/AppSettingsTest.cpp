// Bad settings files never block the real program, what it could not read is said once in
// the status bar and kept, and the recent directories work from any working directory.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "GuiHarness.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "app/DirectoryScan.h"
#include "app/RecentDirectories.h"

using namespace kelo;

namespace {

// Binary, so that every byte comes back as written. A file that cannot be opened gives an empty
// string, which lets a caller poll for one not yet there.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts args[0], a path, as a child process and returns at once; the caller has to Wait for it. A
// null configHome leaves the child the settings directory of this process.
pid_t Spawn(std::vector<std::string> args, const char* configHome) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (configHome != nullptr) {
            setenv("XDG_CONFIG_HOME", configHome, 1);
        }
        std::vector<char*> argv;
        // execv takes writable, null-terminated strings in a list that ends with a null pointer.
        // They point into args, which stays alive up to the call.
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit ends the copy without running the test program's
        // own exit handlers; 127 is what a shell gives for a command it cannot find.
        _exit(127);
    }
    return pid;
}

// Blocks until the child has ended. One ended by a signal gives -1, so 0 always means a normal,
// successful exit.
int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string EventText() {
    return wxGetApp().MainFrame()->StatusText(CAppFrameWnd::STATUS_EVENT);
}

// ProcessEvent runs the handler before it returns, so the command's direct effects can be checked
// straight afterwards.
void SendCommand(int id) {
    wxCommandEvent command(wxEVT_MENU, WxId(id));
    command.SetEventObject(wxGetApp().MainFrame());
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(command);
}

}  // namespace

// The real program, started with each kind of bad settings file, draws its first frame (no
// box stops it first); where it can write, its entry goes in (after that frame) and what it
// could not read stays.
TEST(Settings, ABadFileNeverHoldsTheStartBack) {
    const std::string samples = KELO_SAMPLES_DIR;
    const char raw[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x7f\xff=\x01\n";
    // The length is given because the bytes contain zeros, where a plain C string would stop; the
    // 1 taken off is the literal's own terminator.
    const std::string binary(raw, sizeof raw - 1);
    struct Case {
        const char* what;
        std::string text;  // empty: a directory in the file's place
        bool link;         // the file is a symbolic link to one elsewhere
    };
    const Case cases[] = {
        {"empty key", "=x\n[RecentDirectories]\nDirectory1=/old\n", false},
        {"binary garbage", binary, false},
        {"directory in place", "", false},
        {"symbolic link", "[Other]\nKey=1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempDir config;
        const TempDir elsewhere;
        const std::string file = config.File("keloviewer.conf");
        // Where the text really lives: behind the link, or in the settings file itself.
        const std::string target = c.link ? elsewhere.File("real.conf") : file;
        if (c.text.empty()) {
            std::filesystem::create_directory(file);
        } else {
            WriteFile(target, c.text);
        }
        if (c.link) {
            std::filesystem::create_symlink(target, file);
        }
        const pid_t viewer = Spawn({KELOVIEWER_PATH, "--dir", samples}, config.Path().c_str());
        // The helper program is given the viewer's process id and window title; its exit code 0
        // stands for a frame drawn.
        const int shown = Wait(Spawn(
            {KELO_XWINDOW_PATH, "frame", std::to_string(viewer), "KeloEdit 0.90 beta 1", "60"},
            nullptr));
        EXPECT_EQ(shown, 0) << "no frame drawn";
        if (!c.text.empty()) {
            // The entry is written after the first frame, so the file may lag behind it. A timeout
            // is not checked here, as the same search below fails with the file's text.
            WaitUntil([&] {
                return ReadAll(target).find("Directory1=" + samples + "\n") != std::string::npos;
            });
        }
        kill(viewer, SIGTERM);
        // With the viewer gone, nothing can change the file while it is checked.
        Wait(viewer);
        if (c.text.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(file));
            continue;
        }
        // Saving must write through the link and not put a plain file in its place.
        EXPECT_EQ(std::filesystem::is_symlink(file), c.link);
        const std::string now = ReadAll(target);
        EXPECT_NE(now.find("Directory1=" + samples + "\n"), std::string::npos) << now;
        if (c.link) {
            // Position 0: the old text still opens the file, and the new section comes after it.
            EXPECT_EQ(now.find("[Other]\nKey=1\n"), 0u) << now;
        } else if (c.text == binary) {
            EXPECT_EQ(now.find(binary), 0u) << now;
        } else {
            EXPECT_EQ(now.find("=x\n[RecentDirectories]\n"), 0u) << now;
            // The samples directory became Directory1, so the older entry moved down by one.
            EXPECT_NE(now.find("Directory2=/old\n"), std::string::npos) << now;
        }
    }
}

// What could not be read is said in the status bar, once; so is a save that cannot be made.
TEST(Settings, TheStatusBarSaysOnceWhatWentWrong) {
    ASSERT_TRUE(PumpUntil([] { return wxGetApp().Form()->IsReady(); }));
    RecentDirectories& recent = wxGetApp().ScanState().m_recent;
    const std::string file = wxGetApp().ScanState().m_recent.ConfigPath();
    const TempDir shown;
    WriteFile(file, "=x\n[RecentDirectories]\n");
    recent.Load();
    const std::string told = "Settings " + file + ": line 1 cannot be read; it is ignored and kept";
    EXPECT_TRUE(PumpUntil([&] { return EventText() == told; })) << EventText();
    // Overwrites the message, so that a second telling would show up as a change.
    wxGetApp().MainFrame()->SetStatusEvent("something else");
    // Opening a directory saves the recent list, which must neither repeat the message nor lose
    // the bad line.
    ScanDirectory(*wxGetApp().Form(), shown.Path().string());
    PumpFrames(3);
    EXPECT_EQ(EventText(), "something else");
    EXPECT_EQ(ReadAll(file), "=x\n[RecentDirectories]\nDirectory1=" + shown.Path().string() + "\n");

    std::filesystem::remove(file);
    // A directory in the file's place makes the next save fail.
    std::filesystem::create_directory(file);
    ScanDirectory(*wxGetApp().Form(), shown.Path().string());
    const std::string notSaved = "Settings are not saved to " + file + " (it is a directory)";
    EXPECT_TRUE(PumpUntil([&] { return EventText() == notSaved; })) << EventText();
    wxGetApp().MainFrame()->SetStatusEvent("something else");
    // The same failure again, which must stay unsaid this time.
    ScanDirectory(*wxGetApp().Form(), shown.Path().string());
    PumpFrames(3);
    EXPECT_EQ(EventText(), "something else");
    // Frees the name again; the next test reads a settings file from it.
    std::filesystem::remove(file);
}

// A directory opened by a relative name is found again from another working directory.
TEST(Settings, RecentDirectoriesWorkFromAnotherWorkingDirectory) {
    ASSERT_TRUE(PumpUntil([] { return wxGetApp().Form()->IsReady(); }));
    // The working directory belongs to the whole process, so it has to be put back before root is
    // deleted.
    const std::filesystem::path here = std::filesystem::current_path();
    const TempDir root;
    std::filesystem::create_directories(root.Path() / "one/d1");
    std::filesystem::create_directories(root.Path() / "two/d1");
    std::filesystem::current_path(root.Path() / "one");
    // Seen from root/one this name means root/one/d1. The list and the file must hold that as an
    // absolute path with the dots resolved.
    ScanDirectory(*wxGetApp().Form(), "../one/d1/../d1");
    const std::string absolute = (root.Path() / "one/d1").string();
    ASSERT_FALSE(wxGetApp().ScanState().m_recent.List().empty());
    EXPECT_EQ(wxGetApp().ScanState().m_recent.List()[0], absolute);
    EXPECT_NE(
        ReadAll(wxGetApp().ScanState().m_recent.ConfigPath()).find("Directory1=" + absolute + "\n"),
        std::string::npos);

    std::filesystem::current_path(root.Path() / "two");
    // Drops the dialogs of earlier steps, so that Seen() holds only what the command brings up.
    DialogAnswers::Clear();
    SendCommand(ID_FILE_RECENT_FIRST);
    std::filesystem::current_path(here);
    // The message after << is evaluated only on failure, when the list has a front to read.
    EXPECT_TRUE(DialogAnswers::Seen().empty()) << DialogAnswers::Seen().front().message;
    // The current directory is kept with a slash at the end, the recent list without one.
    EXPECT_EQ(wxGetApp().ScanState().m_strDirectory, absolute + "/");
    // Opening it again leaves it at the head of the list.
    EXPECT_EQ(wxGetApp().ScanState().m_recent.List()[0], absolute);
}

// The application under test gets no arguments of its own and runs on a private display.
int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {{}, OwnDisplay::Private});
}
