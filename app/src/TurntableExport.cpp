/*
 * Runs a turntable export in a child process and shows its progress in a dialog. Start builds the
 * command line and launches the program, a timer polls its output for progress lines, and Ended
 * reads the rest and hands the result to the callback. Cancel only asks the child to stop: the
 * dialog waits for its end. Destroying the dialog cuts the link to the process object first, as
 * that object outlives it until the child terminates.
 */
#include "app/TurntableExport.h"

#include <unistd.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/process.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>

#include "app/WxText.h"

#ifndef KELO_KELOTOOL_FROM_VIEWER
#define KELO_KELOTOOL_FROM_VIEWER "kelotool"
#endif

namespace kelo {

// The process of one turntable: tells its export when it ends, and deletes itself then. An
// export that is gone first leaves it to end alone.
class TurntableProcess : public wxProcess {
public:
    explicit TurntableProcess(TurntableExport* owner)
        : wxProcess(wxPROCESS_REDIRECT), m_owner(owner) {}
    // After this a later OnTerminate only deletes the object and leaves the destroyed dialog
    // alone.
    void Disown() { m_owner = nullptr; }
    void OnTerminate(int /*pid*/, int status) override {
        if (m_owner != nullptr) {
            m_owner->Ended(status);
        }
        // wxProcess leaves deletion to an overriding OnTerminate, so the object has to be made
        // with new and not used after this.
        delete this;
    }

private:
    TurntableExport* m_owner;
};

namespace {

// Polls the process's output at this pace: its progress lines come a frame at a time.
constexpr int kPollMs = 50;

// Nine significant digits bring a float back exactly: 0.1f becomes "0.100000001".
std::string FloatText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

bool Executable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// What `stream` holds now, appended to `to`; all of it once the process has ended.
void Drain(wxInputStream* stream, std::string& to) {
    // CanRead is asked before each byte, since GetC on an empty pipe would block the UI thread.
    while (stream != nullptr && stream->CanRead()) {
        const int c = stream->GetC();
        // Nothing read means the end of the stream or an error, and then `c` holds no byte.
        if (stream->LastRead() == 0) {
            break;
        }
        to += static_cast<char>(c);
    }
}

}  // namespace

std::vector<std::string> TurntableArguments(const TurntableRequest& r) {
    char background[16];
    // The mask keeps the text at six digits: 0xFF102030 gives "102030".
    std::snprintf(background, sizeof background, "%06x", r.background & 0xFFFFFFu);
    std::vector<std::string> args = {
        "turntable",    "--progress",
        "--frames",     std::to_string(r.frames),
        "--size",       std::to_string(r.width) + "x" + std::to_string(r.height),
        "--background", background,
        "--angle-x",    FloatText(r.angleX),
        "--angle-y",    FloatText(r.angleY),
        "--distance",   FloatText(r.distance)};
    if (!r.texture.empty()) {
        args.insert(args.end(), {"--texture", r.texture});
    }
    // Texturing is the one inverted switch: its flag is passed when it is off.
    for (const auto& [on, flag] :
         {std::pair{r.flat, "--flat"}, std::pair{!r.texturing, "--no-texturing"},
          std::pair{r.wire, "--wire"}, std::pair{r.seams, "--seams"},
          std::pair{r.orthographic, "--orthographic"}}) {
        if (on) {
            args.emplace_back(flag);
        }
    }
    args.insert(args.end(), {"--out", r.out, r.mesh});
    return args;
}

// A program named by the caller is taken unchecked. Otherwise the running executable's own
// directory is tried, then the built-in path relative to it, and last the bare name, which is left
// to the PATH search.
std::string KelotoolProgram(const std::string& named) {
    if (!named.empty()) {
        return named;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        // readlink writes no terminating null, so the length it returned bounds the string.
        const std::string exe(self, static_cast<size_t>(n));
        // Keeps the slash: "/opt/a/viewer" gives "/opt/a/".
        const std::string dir = exe.substr(0, exe.find_last_of('/') + 1);
        for (const std::string& candidate : {dir + "kelotool", dir + KELO_KELOTOOL_FROM_VIEWER}) {
            if (Executable(candidate)) {
                return candidate;
            }
        }
    }
    return "kelotool";
}

TurntableExport::TurntableExport(wxWindow* parent, const TurntableRequest& request, Done done)
    : wxDialog(parent, wxID_ANY, "Save Turntable", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      m_request(request),
      m_done(std::move(done)),
      m_timer(this) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_text = new wxStaticText(this, wxID_ANY, "Starting...");
    m_gauge = new wxGauge(this, wxID_ANY, request.frames, wxDefaultPosition,
                          wxSize(ConvertDialogToPixels(wxSize(160, 0)).x, -1));
    sizer->Add(m_text, 0, wxALL | wxEXPAND, 8);
    sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    sizer->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(sizer);
    Bind(wxEVT_TIMER, &TurntableExport::OnTimer, this);
    Bind(wxEVT_BUTTON, &TurntableExport::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &TurntableExport::OnClose, this);
}

TurntableExport::~TurntableExport() {
    Abandon();
}

// The callback is dropped and the process disowned before the kill, so the child's end can no
// longer reach this object. With no process running, only the callback and the timer are cleared.
void TurntableExport::Abandon() {
    m_done = nullptr;
    m_timer.Stop();
    if (m_process != nullptr) {
        m_process->Disown();
        m_process = nullptr;
        wxProcess::Kill(static_cast<int>(m_pid), wxSIGTERM);
    }
}

bool TurntableExport::Start(std::string& why) {
    std::vector<std::string> args = TurntableArguments(m_request);
    const std::string program = KelotoolProgram(m_request.kelotool);
    // Inserted before the pointers below are taken: changing `args` later would leave them
    // dangling.
    args.insert(args.begin(), program);
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    auto* process = new TurntableProcess(this);
    const long pid = wxExecute(argv.data(), wxEXEC_ASYNC, process);
    if (pid <= 0) {
        // No process was started, so OnTerminate will not come to delete the object.
        delete process;
        why = "cannot run " + program;
        return false;
    }
    m_process = process;
    m_pid = pid;
    m_timer.Start(kPollMs);
    return true;
}

void TurntableExport::Cancel() {
    // The flag makes a second press do nothing, and keeps ReadOutput from overwriting the label
    // set here.
    if (m_process != nullptr && !m_cancelled) {
        m_cancelled = true;
        m_text->SetLabel("Stopping...");
        wxProcess::Kill(static_cast<int>(m_pid), wxSIGTERM);
    }
}

void TurntableExport::ReadOutput() {
    if (m_process == nullptr) {
        return;
    }
    Drain(m_process->GetInputStream(), m_out);
    Drain(m_process->GetErrorStream(), m_err);
    // "K/N" a line, one for each frame written.
    size_t end = 0;
    // Only whole lines are taken; a partial one waits for the next poll. "3/36\n4/" sets 3 and
    // leaves "4/" in m_out.
    while ((end = m_out.find('\n')) != std::string::npos) {
        const std::string line = m_out.substr(0, end);
        m_out.erase(0, end + 1);
        int k = 0;
        int n = 0;
        // Lines of another form, or with another total, are skipped.
        if (std::sscanf(line.c_str(), "%d/%d", &k, &n) == 2 && n == m_request.frames) {
            m_written = k;
        }
    }
    if (!m_cancelled) {
        m_gauge->SetValue(std::min(m_written, m_request.frames));
        // Names the frame being worked on: 3 written of 36 shows frame 4, and 36 written stays at
        // 36.
        m_text->SetLabel(wxString::Format(
            "Writing frame %d of %d", std::min(m_written + 1, m_request.frames), m_request.frames));
    }
}

void TurntableExport::Ended(int status) {
    // The last output is read while m_process is still set, as ReadOutput returns at once without
    // it. Clearing it afterwards also keeps Abandon from killing a process that has ended.
    ReadOutput();
    m_timer.Stop();
    m_process = nullptr;
    std::string why;
    // Tested before the status, so that a child ended by the cancel's signal is not reported as a
    // failure.
    if (m_cancelled) {
        why = "cancelled";
    } else if (status != 0) {
        // kelotool's one line: its last, without the command's name.
        while (!m_err.empty() && m_err.back() == '\n') {
            m_err.pop_back();
        }
        why = m_err.substr(
            m_err.find_last_of('\n') == std::string::npos ? 0 : m_err.find_last_of('\n') + 1);
        const std::string prefix = "kelotool turntable: ";
        if (why.rfind(prefix, 0) == 0) {
            why.erase(0, prefix.size());
        }
        if (why.empty()) {
            why = "kelotool ended with status " + std::to_string(status);
        }
    }
    Hide();
    if (m_done) {
        // Called last: it may destroy this window.
        const Done done = m_done;
        // The local copy keeps the callable alive if the call destroys this window, and m_done
        // with it.
        done(status == 0 && !m_cancelled, why);
    }
}

void TurntableExport::OnTimer(wxTimerEvent&) {
    ReadOutput();
}

void TurntableExport::OnCancel(wxCommandEvent&) {
    Cancel();
}

void TurntableExport::OnClose(wxCloseEvent& event) {
    // Closed with its title bar's button: as Cancel, and the window stays until it ends.
    if (m_process != nullptr) {
        Cancel();
        event.Veto();
        return;
    }
    event.Skip();
}

}  // namespace kelo
