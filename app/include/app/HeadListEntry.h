#pragma once
// What a Head page list entry owns: the file's name and full path exactly as the file system
// gave them. The list box deletes the entry when the item goes (emptied lists, destroyed page).

#include <wx/clntdata.h>

#include <string>

namespace kelo {

class HeadListEntry : public wxClientData {
public:
    HeadListEntry(std::string name, std::string path);
    HeadListEntry(const HeadListEntry&) = delete;
    HeadListEntry& operator=(const HeadListEntry&) = delete;

    [[nodiscard]] const std::string& Name() const { return m_strName; }
    [[nodiscard]] const std::string& Path() const { return m_strPath; }

private:
    std::string m_strName;
    std::string m_strPath;
};

}  // namespace kelo
