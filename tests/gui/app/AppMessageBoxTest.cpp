// Message boxes of the program: shown on the UI thread from any thread, and never holding a
// worker up once shutdown has begun.

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <chrono>
#include <future>
#include <memory>

#include "GuiHarness.h"
#include "app/ToolkitMessageBoxHandler.h"
#include "platform/MessageBox.h"

using namespace kelo;

TEST(MessageBoxes, ShownOnTheUiThreadFromAnyThread) {
    struct Case {
        const char* name;
        bool fromWorker;
        unsigned style;
        long icon;
    };
    const std::vector<Case> cases = {
        {"UI thread, error", false, platform::MB_ICONERROR, wxICON_ERROR},
        {"worker thread, warning", true, platform::MB_ICONWARNING, wxICON_WARNING},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count of one below covers this case's box alone.
        DialogAnswers::Clear();
        const std::string text = std::string("A box: ") + c.name;
        int answer = 0;
        if (c.fromWorker) {
            auto result = std::async(std::launch::async, [&] {
                return platform::ShowMessageBox(text, "KeloViewer", c.style);
            });
            // The UI thread has to keep pumping here: the worker's box is shown on this thread, so
            // blocking in get() first would leave each waiting for the other. The zero wait only
            // polls the future.
            ASSERT_TRUE(PumpUntil([&] {
                return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            })) << c.name;
            answer = result.get();
        } else {
            answer = platform::ShowMessageBox(text, "KeloViewer", c.style);
        }
        EXPECT_EQ(answer, platform::IDOK) << c.name;
        const std::vector<SeenDialog> seen = DialogAnswers::Seen();
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].message, text);
        // The style is a set of flags, so the icon is tested as a bit and other flags may be set
        // beside it.
        EXPECT_TRUE(seen[0].style & c.icon) << c.name;
    }
}

TEST(MessageBoxes, AWaitingWorkerIsReleasedAtShutdownAndNoBoxFollows) {
    DialogAnswers::Clear();
    auto handler = std::make_unique<ToolkitMessageBoxHandler>();
    auto result = std::async(std::launch::async, [&] {
        return handler->Show({"Too late", "KeloViewer", platform::MB_OK, false});
    });
    // Nothing orders this against the worker's Show(), so shutdown may begin before or during that
    // call; both must end in IDOK.
    handler->BeginShutdown();
    // No frames are pumped during this wait, so the release cannot depend on the UI thread
    // handling events.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), platform::IDOK);
    // Destroyed only after get(), when the worker, which holds the handler by reference, has left
    // Show().
    handler.reset();
    // Any hand-over still queued runs now, after the handler is gone: it must show nothing.
    EXPECT_TRUE(PumpFrames(5));
    EXPECT_TRUE(DialogAnswers::Seen().empty());
}
