// Turntables of the view: File > Save Turntable... runs kelotool turntable for the view as it
// is, while the viewer goes on (TurntableExport).

#include <strings.h>
#include <sys/stat.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <ctime>

#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CommandIds.h"
#include "app/PictureFile.h"
#include "app/TurntableExport.h"
#include "app/WxText.h"
#include "framework/RenderDevice.h"
#include "platform/ShownName.h"
#include "scene/CSceneManager.h"

namespace kelo {

namespace {

// keloviewer-turntable-YYYYmmdd-HHMMSS.webp in `folder`; "-2", "-3" for more in one second.
std::string UnusedTurntableName(const std::string& folder, std::time_t when) {
    // The stamp takes fifteen characters and the closing zero for a year of four digits.
    char stamp[32];
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = folder + "/keloviewer-turntable-" + stamp;
    std::string name = base + ".webp";
    struct stat info {};
    // The plain name is tried first, then "-2", "-3" and on, until lstat finds nothing under the
    // name. A link counts as taken even when its target is gone.
    for (int n = 2; lstat(name.c_str(), &info) == 0; ++n) {
        name = base + "-" + std::to_string(n) + ".webp";
    }
    return name;
}

bool EndsWith(const std::string& text, const char* end) {
    const size_t n = std::char_traits<char>::length(end);
    // Compares without regard to case, so ".WEBP" ends in ".webp". A text shorter than the ending
    // is refused before the subtraction could wrap below zero.
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

}  // namespace

void CAppForm::BindTurntableCommands() {
    Bind(wxEVT_MENU, &CAppForm::OnSaveTurntable, this, WxId(ID_FILE_SAVE_TURNTABLE));
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
            // Greyed out while an export runs or while there is no loaded mesh with a path.
            // SaveTurntableAs tests the same again, since it does not depend on the menu's state.
            event.Enable(m_bReady && m_scene.MeshLoaded() && !m_scene.MeshPath().empty() &&
                         !m_turntable);
        },
        WxId(ID_FILE_SAVE_TURNTABLE));
}

// True means that the export has started, not that the file is written: the outcome comes later,
// through the callback given to TurntableExport.
bool CAppForm::SaveTurntableAs(const std::string& path) {
    auto* frame = dynamic_cast<CAppFrameWnd*>(wxGetTopLevelParent(this));
    // The callback below keeps a copy of this lambda after the function has returned, so the frame
    // pointer is captured by value.
    const auto say = [frame](const std::string& text) {
        if (frame != nullptr) {
            frame->SetStatusEvent(text);
        }
    };
    // One export at a time: m_turntable is set from a successful start until the callback clears
    // it.
    if (m_turntable) {
        say("The turntable was not saved: another one is being written");
        return false;
    }
    if (!m_bReady || m_renderDevice == nullptr || !m_scene.MeshLoaded() ||
        m_scene.MeshPath().empty()) {
        say("The turntable was not saved: there is no mesh to turn");
        return false;
    }
    // Filled once, before the start: the angles, the distance and the settings are those of the
    // view at this moment.
    TurntableRequest request;
    request.mesh = m_scene.MeshPath();
    request.texture = m_scene.CurrentTexture();
    request.out = path;
    request.kelotool = m_kelotool;
    // The back buffer's size: the view's own pixels.
    request.width = m_renderDevice->Width();
    request.height = m_renderDevice->Height();
    const ViewSettings& settings = m_scene.Settings();
    request.background = settings.Background();
    request.flat = settings.Flat();
    request.texturing = settings.Texturing();
    request.wire = settings.WireOverlay();
    request.seams = settings.Seams();
    request.orthographic = settings.Orthographic();
    request.angleX = m_scene.Camera().AngleX();
    request.angleY = m_scene.Camera().AngleY();
    request.distance = m_scene.Camera().Distance();
    auto* exporter = new TurntableExport(
        wxGetTopLevelParent(this), request,
        [this, say, path](bool written, const std::string& why) {
            // The path is captured by value as well, as the caller's string may be gone by the
            // time this message is made.
            say(written ? "Turntable saved to " + path : "The turntable was not saved: " + why);
            // m_turntable is set only after Start has succeeded, so a call before that finds
            // nothing here to destroy. Clearing it lets the next export begin and enables the menu
            // item again.
            if (m_turntable) {
                m_turntable->Destroy();
            }
            m_turntable = nullptr;
        });
    std::string why;
    if (!exporter->Start(why)) {
        // m_turntable does not hold this exporter yet, so it must be destroyed here; the reason
        // Start left in why is what the user is told.
        exporter->Destroy();
        say("The turntable was not saved: " + why);
        return false;
    }
    m_turntable = exporter;
    exporter->Show();
    say("Writing the turntable to " + path + "...");
    return true;
}

void CAppForm::OnSaveTurntable(wxCommandEvent&) {
    const std::string suggested = UnusedTurntableName(PicturesFolder(), std::time(nullptr));
    // Splits the suggestion for the dialog: "/a/b.webp" gives the folder "/a" and the name
    // "b.webp".
    const size_t slash = suggested.find_last_of('/');
    wxFileDialog dialog(wxGetTopLevelParent(this), "Save Turntable",
                        ToWx(suggested.substr(0, slash)), ToWx(suggested.substr(slash + 1)),
                        "Animated WebP (*.webp)|*.webp", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    std::string path(dialog.GetPath().fn_str());
    // A name that ends in %03d.png asks for one PNG a frame, as kelotool takes it.
    if (!EndsWith(path, ".webp") && !EndsWith(path, "%03d.png")) {
        path += ".webp";
        // The name the user confirmed was another: a file under the completed name is
        // not replaced without asking.
        struct stat info {};
        // Closing the box or answering No leaves without starting an export; Yes goes on to
        // SaveTurntableAs with the completed name.
        if (lstat(path.c_str(), &info) == 0 &&
            wxMessageBox(ToWx(platform::ShownName(path) + " exists already. Replace it?"),
                         "Save Turntable", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                         this) != wxYES) {
            return;
        }
    }
    SaveTurntableAs(path);
}

}  // namespace kelo
