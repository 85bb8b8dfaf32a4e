#pragma once
// The directories opened last (by the dialog, --dir, a path argument, a drop), newest first,
// kept in the user's configuration file: $XDG_CONFIG_HOME/keloviewer.conf, else
// ~/.config/keloviewer.conf. Written as soon as a directory is opened, so a second viewer
// started meanwhile sees it.

#include <string>
#include <vector>

namespace kelo {

class RecentDirectories {
public:
    static constexpr size_t kMaxEntries = 9;

    // Reads the list from the configuration file (none: empty), replacing what it held.
    void Load();

    [[nodiscard]] const std::vector<std::string>& List() const { return m_list; }
    // Puts `directory` first (taking it out from further down) and writes the file.
    void Add(const std::string& directory);
    // Takes `directory` off the list and writes the file.
    void Remove(const std::string& directory);
    // Moves with every change, so that menus showing the list know to follow.
    [[nodiscard]] unsigned Serial() const { return m_serial; }

    // The configuration file's path.
    [[nodiscard]] static std::string ConfigPath();

private:
    void Save() const;

    std::vector<std::string> m_list;
    unsigned m_serial = 0;
};

}  // namespace kelo
