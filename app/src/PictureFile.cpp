#include "app/PictureFile.h"

#include <sys/stat.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>

#include <string_view>

#include "app/WxText.h"
#include "platform/OutputFile.h"

namespace kelo {

std::string PicturesFolder() {
    const wxString home = wxFileName::GetHomeDir();
    // With no user-dirs.dirs entry the toolkit answers the home folder itself; a Pictures
    // folder there is what the user would look in.
    const wxString named = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Pictures);
    if (!named.empty() && wxFileName::DirExists(named) &&
        !wxFileName::DirName(named).SameAs(wxFileName::DirName(home))) {
        return FromWx(named);
    }
    const wxString pictures = wxFileName(home, "Pictures").GetFullPath();
    if (wxFileName::DirExists(pictures)) {
        return FromWx(pictures);
    }
    return FromWx(home);
}

std::string UnusedPictureName(const std::string& folder, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base =
        folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "keloviewer-" + stamp;
    struct stat info {};
    std::string path = base + ".png";
    for (int n = 2; lstat(path.c_str(), &info) == 0; ++n) {
        path = base + "-" + std::to_string(n) + ".png";
    }
    return path;
}

platform::Result WritePicturePng(const wxImage& picture, const std::string& path) {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    // The toolkit's own complaint would come as a box of its own; the caller says why.
    wxLogNull quiet;
    // Encoded in memory and written whole, so that a full disk or a stop on the way never
    // leaves part of a picture under the name.
    wxMemoryOutputStream png;
    if (!picture.SaveFile(png, wxBITMAP_TYPE_PNG)) {
        return platform::Result::Failure("the picture could not be encoded");
    }
    const wxStreamBuffer* bytes = png.GetOutputStreamBuffer();
    return platform::WriteWholeFile(
        path, std::string_view(static_cast<const char*>(bytes->GetBufferStart()), png.GetLength()));
}

}  // namespace kelo
