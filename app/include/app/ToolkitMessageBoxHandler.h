#pragma once
// Message boxes as toolkit dialogs. A box asked for on the UI thread is shown at once; one
// asked for on another thread is handed to the UI thread, and the asking thread waits for
// the answer. Once shutdown has begun, boxes from other threads are answered IDOK at once
// (and waiting ones released), so no worker can hold up the end of the program.

#include <condition_variable>
#include <mutex>

#include "platform/MessageBox.h"

class ToolkitMessageBoxHandler : public platform::MessageBoxHandler {
public:
    ToolkitMessageBoxHandler() = default;
    ~ToolkitMessageBoxHandler() override;
    ToolkitMessageBoxHandler(const ToolkitMessageBoxHandler&) = delete;
    ToolkitMessageBoxHandler& operator=(const ToolkitMessageBoxHandler&) = delete;

    int Show(const platform::MessageBoxRequest& request) override;
    // From now on boxes from other threads are answered at once; idempotent.
    void BeginShutdown();

private:
    struct Pending {
        bool done = false;
        int answer = platform::IDOK;
    };

    static int ShowOnUiThread(const platform::MessageBoxRequest& request);

    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_bClosing = false;
};
