// Pictures of the view: the scene drawn anew without the overlay texts and saved as a PNG.

#include <strings.h>
#include <sys/stat.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include <ctime>

#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CommandIds.h"
#include "app/PictureFile.h"
#include "app/WxText.h"
#include "framework/RenderFramework.h"
#include "platform/ShownName.h"
#include "scene/CSceneManager.h"

namespace kelo {

void CAppForm::BindPictureCommands() {
    Bind(wxEVT_MENU, &CAppForm::OnQuickSavePicture, this, WxId(ID_FILE_QUICK_SAVE_PICTURE));
    Bind(wxEVT_MENU, &CAppForm::OnSavePicture, this, WxId(ID_FILE_SAVE_PICTURE));
}

// Returns false, with the picture untouched, when the view is not ready or the read back fails or
// gives no pixels; SavePictureAs turns that into its message.
bool CAppForm::CapturePicture(wxImage& picture) {
    if (!m_bReady || m_pFramework == nullptr) {
        return false;
    }
    FollowRenderControlSize();
    // Drawn right before the read, so that the back buffer holds the scene as it is now.
    m_scene.DrawScene(m_renderDevice);
    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;
    if (Failed(m_pFramework->ReadBackBuffer(rgba, w, h)) || w <= 0 || h <= 0) {
        return false;
    }
    // The false skips clearing the new image: the loop below writes all of its bytes.
    picture.Create(w, h, false);
    unsigned char* rgb = picture.GetData();
    // Four bytes a pixel go to three, the alpha left out: pixel 5 is read from bytes 20 to 22 and
    // written to 15 to 17. The sizes are widened before they are multiplied, so the product is not
    // made in int.
    for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) {
        rgb[3 * i] = rgba[4 * i];
        rgb[3 * i + 1] = rgba[4 * i + 1];
        rgb[3 * i + 2] = rgba[4 * i + 2];
    }
    return true;
}

// Both picture commands end here. The outcome goes to the status field, a failure with its reason;
// without a CAppFrameWnd above the view the picture is still saved, but nothing is told.
bool CAppForm::SavePictureAs(const std::string& path) {
    auto* frame = dynamic_cast<CAppFrameWnd*>(wxGetTopLevelParent(this));
    wxImage picture;
    std::string why;
    bool saved = false;
    if (!CapturePicture(picture)) {
        why = "there is no picture to save";
    } else if (const platform::Result written = WritePicturePng(picture, path); written) {
        saved = true;
    } else {
        why = written.Why() + " (" + path + ")";
    }
    if (frame != nullptr) {
        frame->SetStatusEvent(saved ? "Picture saved to " + path
                                    : "The picture was not saved: " + why);
    }
    return saved;
}

void CAppForm::OnQuickSavePicture(wxCommandEvent&) {
    // The result can be dropped, as SavePictureAs has reported it already.
    SavePictureAs(UnusedPictureName(PicturesFolder(), std::time(nullptr)));
}

void CAppForm::OnSavePicture(wxCommandEvent&) {
    const std::string suggested = UnusedPictureName(PicturesFolder(), std::time(nullptr));
    const size_t slash = suggested.find_last_of('/');
    wxFileDialog dialog(wxGetTopLevelParent(this), "Save Picture", ToWx(suggested.substr(0, slash)),
                        ToWx(suggested.substr(slash + 1)), "PNG pictures (*.png)|*.png",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    std::string path(dialog.GetPath().fn_str());
    // The length is tested first, so that the pointer cannot start before the text. "a.PNG" stays
    // as it is, "a.jpg" becomes "a.jpg.png".
    if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".png") != 0) {
        path += ".png";
        // The name the user confirmed was another: a file under the completed name is
        // not replaced without asking.
        struct stat info {};
        // lstat does not follow links, so a link whose target is gone counts as an existing file
        // too. Any answer but Yes gives up the save.
        if (lstat(path.c_str(), &info) == 0 &&
            wxMessageBox(ToWx(platform::ShownName(path) + " exists already. Replace it?"),
                         "Save Picture", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                         this) != wxYES) {
            return;
        }
    }
    SavePictureAs(path);
}

}  // namespace kelo
