// A mesh the user names is read once, and no other mesh is: started with a mesh's path, with
// one dropped, with one chosen with Ctrl+O. The reads are counted as the mappings of the
// directory's mesh files that the whole process makes, whichever thread makes them: this test
// program's own mmap sees every one on its way to the kernel, which makes it as always.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>

#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "GuiHarness.h"
#include "ScanChecks.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

// The directory the program is started in (set before any other thread runs), and the
// mappings of its mesh files by name.
std::string g_dir;
std::mutex g_lock;
std::map<std::string, int> g_mapped;

// The mesh files mapped since the last call, by name, and how many times each.
std::map<std::string, int> TakeMapped() {
    const std::lock_guard lock(g_lock);
    return std::exchange(g_mapped, {});
}

void NoteMapping(int fd) {
    if (g_dir.empty()) {
        return;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) {
        return;
    }
    const std::string_view path(target, static_cast<size_t>(n));
    const std::string prefix = g_dir + "/";
    if (path.substr(0, prefix.size()) != prefix || path.size() < 4 ||
        path.substr(path.size() - 4) != ".skn") {
        return;
    }
    const std::lock_guard lock(g_lock);
    ++g_mapped[std::string(path.substr(prefix.size()))];
}

const char* const kFirst = "m-a-HEAD-1.skn";    // 1 face
const char* const kSecond = "m-a-HEAD-2.skn";   // 2 faces
const char* const kThird = "m-a-HEAD-3.skn";    // 3 faces
const char* const kLeftOut = "m-a-body-1.skn";  // 4 faces, not a head mesh

void Drop(const std::string& path) {
    auto* files = dynamic_cast<wxFileDropTarget*>(wxGetApp().MainFrame()->GetDropTarget());
    ASSERT_NE(files, nullptr);
    wxArrayString dropped;
    dropped.Add(wxString::FromUTF8(path));
    EXPECT_TRUE(files->OnDropFiles(0, 0, dropped));
}

void OpenWithCtrlO(const std::string& path) {
    DialogAnswers::Queue([path](wxDialog* dialog) {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            files->SetPath(wxString::FromUTF8(path));
            // GTK's chooser gives the path back once it has looked at the folder.
            EXPECT_TRUE(PumpUntil([files] { return !files->GetPath().empty(); }));
            return wxID_OK;
        }
        return wxID_CANCEL;
    });
    wxCommandEvent command(wxEVT_MENU, WxId(ID_FILE_OPEN));
    command.SetEventObject(wxGetApp().MainFrame());
    wxGetApp().MainFrame()->GetEventHandler()->ProcessEvent(command);
}

}  // namespace

TEST(OneRead, EachOpenReadsTheMeshItShowsOnceAndNoOther) {
    enum class How { Started, Dropped, ChosenWithCtrlO };
    const struct {
        const char* what;
        How how;
        std::string name;  // in the directory; empty: the directory itself
        const char* read;  // the one mesh file read
        int faces;         // of the mesh shown
    } cases[] = {
        {"started with a listed mesh", How::Started, kSecond, kSecond, 2},
        {"a listed mesh dropped", How::Dropped, kThird, kThird, 3},
        {"the mesh shown dropped again", How::Dropped, kThird, kThird, 3},
        {"a mesh left out of the lists chosen", How::ChosenWithCtrlO, kLeftOut, kLeftOut, 4},
        {"a listed mesh chosen", How::ChosenWithCtrlO, kSecond, kSecond, 2},
        {"a texture dropped: the first mesh with it", How::Dropped, "Cb.bmp", kFirst, 1},
        {"the directory dropped", How::Dropped, "", kFirst, 1},
    };
    ASSERT_NE(wxGetApp().Form(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.name.empty() ? g_dir : g_dir + "/" + c.name;
        if (c.how == How::Dropped) {
            Drop(path);
        } else if (c.how == How::ChosenWithCtrlO) {
            OpenWithCtrlO(path);
        }
        // What the frames after it do (a prefetch, the picker) would be counted too.
        EXPECT_TRUE(PumpFrames(3));
        const std::map<std::string, int> once{{c.read, 1}};
        EXPECT_EQ(TakeMapped(), once);
        EXPECT_EQ(ShownFaces(), c.faces);
    }
}

// The process's every mapping passes here; the one the caller asked for is made as ever.
extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd,
                      off_t offset) noexcept {
    if (fd >= 0) {
        NoteMapping(fd);
    }
    return reinterpret_cast<void*>(
        syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

int main(int argc, char** argv) {
    TempDir dir;
    AddMesh(dir, kFirst, 1);
    AddMesh(dir, kSecond, 2);
    AddMesh(dir, kThird, 3);
    AddMesh(dir, kLeftOut, 4);
    AddTexture(dir, "Ca.bmp");
    AddTexture(dir, "Cb.bmp");
    // Set before the program starts any thread that could map a file.
    g_dir = dir.Path().string();
    GuiRunOptions options;
    options.appArgs = {g_dir + "/" + kSecond};
    return RunGuiTests(argc, argv, options);
}
