#pragma once
// Message boxes as toolkit dialogs. A box asked for on the UI thread is shown at once; one
// asked for on another thread is handed to the UI thread, and the asking thread waits for
// the answer. Once shutdown has begun, boxes from other threads are answered IDOK at once
// (and waiting ones released), so no worker can hold up the end of the program.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/MessageBox.h"

namespace kelo {

class ToolkitMessageBoxHandler : public platform::MessageBoxHandler {
public:
    ToolkitMessageBoxHandler();
    ~ToolkitMessageBoxHandler() override;
    ToolkitMessageBoxHandler(const ToolkitMessageBoxHandler&) = delete;
    ToolkitMessageBoxHandler& operator=(const ToolkitMessageBoxHandler&) = delete;

    int Show(const platform::MessageBoxRequest& request) override;
    // From now on boxes from other threads are answered at once; idempotent.
    void BeginShutdown();

    // Shows the box on the calling (UI) thread and returns IDOK when it is closed.
    static int ShowOnUiThread(const platform::MessageBoxRequest& request);

private:
    // Shared with the calls handed to the UI thread, which may run after the handler is gone.
    struct State {
        std::mutex mutex;
        std::condition_variable answered;
        bool closing = false;
    };
    struct Pending {
        bool done = false;
        int answer = platform::IDOK;
    };

    std::shared_ptr<State> m_state;
};

}  // namespace kelo
