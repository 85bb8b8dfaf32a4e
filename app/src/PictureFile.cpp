#include "app/PictureFile.h"

#include <sys/stat.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <cerrno>
#include <cstring>

#include "app/WxText.h"

namespace kelo {

std::string PicturesFolder() {
    const wxString pictures = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Pictures);
    if (!pictures.empty() && wxFileName::DirExists(pictures)) {
        return FromWx(pictures);
    }
    return FromWx(wxFileName::GetHomeDir());
}

std::string UnusedPictureName(const std::string& folder, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = folder + (folder.empty() || folder.back() == '/' ? "" : "/") +
                             "keloviewer-" + stamp;
    struct stat info {};
    std::string path = base + ".png";
    for (int n = 2; lstat(path.c_str(), &info) == 0; ++n) {
        path = base + "-" + std::to_string(n) + ".png";
    }
    return path;
}

bool WritePicturePng(const wxImage& picture, const std::string& path, std::string& why) {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    // The toolkit's own complaint would come as a box of its own; the caller says why.
    wxLogNull quiet;
    errno = 0;
    if (!picture.SaveFile(ToWx(path), wxBITMAP_TYPE_PNG)) {
        why = errno != 0 ? std::strerror(errno) : "the file could not be written";
        return false;
    }
    return true;
}

}  // namespace kelo
