#pragma once
// The viewer inside a benchmark's child process: started as the program starts itself, with
// the software-fallback warning answered, and its result told to the parent as one line on
// standard output.

#include <wx/app.h>
#include <wx/modalhook.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/CViewerApp.h"
#include "app/CommandLine.h"

// One line for the parent (ChildRun.h reads the first).
inline void Report(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Starts the application on `argv` with the environment keloviewer sets for itself; false
// when it did not come up with a view. Every modal box the viewer raises meanwhile (the
// warning it shows when its window device is refused) is answered OK.
// When StartViewerChild had the toolkit up (wxEntryStart done) and the application's
// OnInit done, for a benchmark that times the pieces of the start.
inline std::chrono::steady_clock::time_point g_toolkitStarted;
inline std::chrono::steady_clock::time_point g_initDone;

inline bool StartViewerChild(int argc, char** argv) {
    class AnswerOk : public wxModalDialogHook {
    protected:
        int Enter(wxDialog*) override { return wxID_OK; }
    };
    static AnswerOk hook;
    hook.Register();
    kelo::PrepareEnvironment();
    if (!wxEntryStart(argc, argv)) {
        return false;
    }
    g_toolkitStarted = std::chrono::steady_clock::now();
    const bool started = wxTheApp->CallOnInit();
    g_initDone = std::chrono::steady_clock::now();
    return started && wxGetApp().Form() != nullptr;
}
