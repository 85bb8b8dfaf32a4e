#pragma once
// File > Save Turntable...: `kelotool turntable` run for the view as it is (its mesh,
// texture, view, switches, background and size), while the viewer goes on. A small window
// shows how far it is and can stop it; stopped, or failed, it leaves nothing behind (kelotool
// writes the file whole or not at all, and a stop signal takes its unfinished file away).

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

class wxGauge;
class wxStaticText;

namespace kelo {

// What a turntable is drawn from: the view as it is.
struct TurntableRequest {
    std::string mesh;
    std::string texture;  // empty: none
    std::string out;      // FILE.webp, or NAME%03d.png
    int width = 0;
    int height = 0;
    uint32_t background = 0;  // 0x00RRGGBB
    bool flat = false;
    bool texturing = true;
    bool wire = false;
    bool seams = false;
    bool orthographic = false;
    float angleX = 0.0f;
    float angleY = 0.0f;
    float distance = 2.0f;
    int frames = 36;
    std::string kelotool;  // the program to run (KelotoolProgram's `named`)
};

// The kelotool arguments (after the program's name) that draw `request`.
[[nodiscard]] std::vector<std::string> TurntableArguments(const TurntableRequest& request);

// The kelotool the viewer runs: `named` (KELO_KELOTOOL, read at start) when it is not empty;
// else the one beside this program (both are installed into the same directory), or the
// build tree's; else the first on PATH.
[[nodiscard]] std::string KelotoolProgram(const std::string& named);

class TurntableProcess;

// The running turntable and its window. `done` is called once it has ended, on the UI
// thread, with true and an empty text when the file was written, or false and why not.
class TurntableExport : public wxDialog {
public:
    using Done = std::function<void(bool written, const std::string& why)>;

    TurntableExport(wxWindow* parent, const TurntableRequest& request, Done done);
    // A turntable still running is stopped: its unfinished file goes with it.
    ~TurntableExport() override;
    TurntableExport(const TurntableExport&) = delete;
    TurntableExport& operator=(const TurntableExport&) = delete;

    // Starts kelotool; false, with `why`, when it cannot be started.
    bool Start(std::string& why);
    // Stops it, as the window's Cancel does: `done` then says it was cancelled.
    void Cancel();
    // Stops it without a word: `done` is not called.
    void Abandon();

    [[nodiscard]] bool Running() const { return m_process != nullptr; }
    // Frames written so far, of the turntable's frame count.
    [[nodiscard]] int FramesWritten() const { return m_written; }

private:
    friend class TurntableProcess;
    // From the process: it has ended with `status` (-1 for a signal).
    void Ended(int status);
    // Reads what the process wrote so far: its progress lines and its error line.
    void ReadOutput();
    void OnTimer(wxTimerEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    TurntableRequest m_request;
    Done m_done;
    TurntableProcess* m_process = nullptr;
    long m_pid = 0;
    wxTimer m_timer;
    wxGauge* m_gauge = nullptr;
    wxStaticText* m_text = nullptr;
    std::string m_out;
    std::string m_err;
    int m_written = 0;
    bool m_cancelled = false;
};

}  // namespace kelo
