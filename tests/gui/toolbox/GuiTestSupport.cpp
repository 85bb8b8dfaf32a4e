/*
 * Runs GoogleTest inside a live wxWidgets program and supplies the event serving, dialog answers
 * and scratch directories that such tests need. RunGuiTests brings the toolkit up, runs the tests
 * and takes it down again, so the event helpers may count on wxTheApp. The tests run outside the
 * application's main loop, which is why serving and waiting both go through one routine that first
 * makes an event loop active. Scratch directories are filled with generated meshes and copied
 * bitmaps and are deleted with their object.
 */
#include "GuiTestSupport.h"

#include <gtest/gtest.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/toplevel.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace kelotest {

namespace {

// The failure is not fatal: the test runs on after the assertion, and no assertion dialog holds it
// up.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE() << "toolkit assertion at " << file.utf8_string() << ':' << line << " in "
                  << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

}  // namespace

namespace {

// Runs `body` with an active event loop: the application's own when it runs one, else a
// loop made for the occasion.
template <typename Body>
void WithEventLoop(Body body) {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    // Must be declared before the activator: the activator is then destroyed first and has put the
    // previous loop back before this one is deleted.
    std::unique_ptr<wxEventLoopBase> own;
    if (loop == nullptr) {
        own.reset(wxTheApp->GetTraits()->CreateEventLoop());
        loop = own.get();
    }
    wxEventLoopActivator active(loop);
    body(*loop);
}

void ServeReady(wxEventLoopBase& loop) {
    while (loop.Pending()) {
        loop.Dispatch();
    }
    // Events posted to handlers wait in the application's own list, not in the native queue
    // drained above, so they need a call of their own.
    wxTheApp->ProcessPendingEvents();
    // One idle round only: the viewer asks for idle time again after every frame.
    wxTheApp->ProcessIdle();
}

}  // namespace

void ServeEvents() {
    WithEventLoop(ServeReady);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool held = false;
    WithEventLoop([&](wxEventLoopBase& loop) {
        for (;;) {
            ServeReady(loop);
            // Tested after serving and before the deadline is looked at, so a condition that comes
            // true in the last round still counts, and even a timeout of 0 gives it one try.
            held = done();
            if (held || std::chrono::steady_clock::now() > deadline) {
                return;
            }
            // Sleeps only until the next event arrives, at most a few milliseconds, so
            // conditions that change without an event (another thread) are seen too.
            loop.DispatchTimeout(5);
        }
    });
    return held;
}

ModalAnswer::ModalAnswer(std::function<int(wxDialog*)> answer) : m_answer(std::move(answer)) {
    Register();
}

ModalAnswer::~ModalAnswer() {
    Unregister();
}

int ModalAnswer::Enter(wxDialog* dialog) {
    // Whatever the answer returns becomes the result of ShowModal(), except wxID_NONE, which would
    // let the dialog be shown after all.
    ++m_nCount;
    return m_answer(dialog);
}

void ModalAnswer::Exit(wxDialog*) {}

#ifndef KELO_SAMPLES_DIR
#error "KELO_SAMPLES_DIR must name the bundled samples"
#endif

TempDir::TempDir() {
    // A writable array, because mkdtemp puts the final name in place of the X characters.
    char pattern[] = "/tmp/kelo-toolbox-gui-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    m_path = made != nullptr ? made : "";
}

TempDir::~TempDir() {
    const std::string command = "rm -rf '" + m_path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

std::string TempDir::operator/(const std::string& name) const {
    return m_path + "/" + name;
}

void TempDir::AddMesh(const std::string& name, int faces) const {
    std::ofstream out(*this / name);
    out << "test mesh\n1\nfaces " << faces << "\n";
    for (int k = 0; k < faces; ++k) {
        out << 3 * k << ' ' << 3 * k + 1 << ' ' << 3 * k + 2 << "\n";
    }
    out << "texture coordinates follow, one per vertex\n" << 3 * faces << "\n";
    for (int k = 0; k < 3 * faces; ++k) {
        out << (k % 2) << ' ' << (k % 3 == 2) << "\n";
    }
    out << "positions " << 3 * faces << "\n";
    for (int k = 0; k < 3 * faces; ++k) {
        out << 0.1 * k << ' ' << 0.05 * (k % 3) << " 0 0 0 1\n";
    }
}

void TempDir::AddTexture(const std::string& name) const {
    std::ifstream in(std::string(KELO_SAMPLES_DIR) + "/Cskin.bmp", std::ios::binary);
    std::ofstream(*this / name, std::ios::binary) << in.rdbuf();
}

void TempDir::AddFile(const std::string& name) const {
    std::ofstream(*this / name) << "x";
}

void TempDir::AddDirectory(const std::string& name) const {
    EXPECT_EQ(mkdir((*this / name).c_str(), 0700), 0);
}

int RunGuiTests(int argc, char** argv, wxApp* app) {
    // Comes first so that GoogleTest takes its own flags out of argv before the toolkit reads it.
    testing::InitGoogleTest(&argc, argv);
    if (app != nullptr) {
        wxApp::SetInstance(app);
    }
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit (is DISPLAY set?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    // Owned windows go with their owners.
    for (wxWindow* window : wxTopLevelWindows) {
        if (window->GetParent() == nullptr) {
            // Only queues a top-level window for deletion, so the list can still be walked; the
            // wait below serves the events that delete it.
            window->Destroy();
        }
    }
    WaitFor([] { return wxTopLevelWindows.empty(); });
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}

}  // namespace kelotest
