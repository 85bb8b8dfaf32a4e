#include "app/RecentDirectories.h"

#include <wx/filename.h>
#include <wx/fileconf.h>

#include <algorithm>
#include <cstdlib>

#include "app/WxText.h"

namespace kelo {

namespace {

wxString EntryKey(size_t index) {
    return wxString::Format("/RecentDirectories/Directory%zu", index + 1);
}

}  // namespace

std::string RecentDirectories::ConfigPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/keloviewer.conf";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/keloviewer.conf";
}

void RecentDirectories::Load() {
    m_list.clear();
    ++m_serial;
    const wxString path = ToWx(ConfigPath());
    if (!wxFileName::FileExists(path)) {
        return;
    }
    wxFileConfig config(wxEmptyString, wxEmptyString, path, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    for (size_t i = 0; i < kMaxEntries; ++i) {
        wxString value;
        if (config.Read(EntryKey(i), &value) && !value.empty()) {
            const std::string directory = FromWx(value);
            if (std::find(m_list.begin(), m_list.end(), directory) == m_list.end()) {
                m_list.push_back(directory);
            }
        }
    }
}

void RecentDirectories::Add(const std::string& directory) {
    // One spelling a directory: without the trailing separator, unless it is the root.
    std::string name = directory;
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    m_list.erase(std::remove(m_list.begin(), m_list.end(), name), m_list.end());
    m_list.insert(m_list.begin(), name);
    if (m_list.size() > kMaxEntries) {
        m_list.resize(kMaxEntries);
    }
    ++m_serial;
    Save();
}

void RecentDirectories::Remove(const std::string& directory) {
    m_list.erase(std::remove(m_list.begin(), m_list.end(), directory), m_list.end());
    ++m_serial;
    Save();
}

void RecentDirectories::Save() const {
    const wxFileName file(ToWx(ConfigPath()));
    // The configuration folder may not exist yet on a fresh account.
    if (!file.DirExists() && !wxFileName::Mkdir(file.GetPath(), 0700, wxPATH_MKDIR_FULL)) {
        return;
    }
    wxFileConfig config(wxEmptyString, wxEmptyString, file.GetFullPath(), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE);
    config.DeleteGroup("/RecentDirectories");
    for (size_t i = 0; i < m_list.size(); ++i) {
        config.Write(EntryKey(i), ToWx(m_list[i]));
    }
    config.Flush();
}

}  // namespace kelo
