#pragma once
// The directories opened last (by the dialog, --dir, a path argument, a drop), newest first,
// kept in the user's settings file: $XDG_CONFIG_HOME/keloviewer.conf, else
// ~/.config/keloviewer.conf. Written as soon as a directory is opened, so a second viewer
// started meanwhile sees it. Each is kept absolute and normalised, so that it names the same
// directory whatever the working directory of a later run.

#include <string>
#include <utility>
#include <vector>

namespace kelo {

class RecentDirectories {
public:
    static constexpr size_t kMaxEntries = 9;

    // Reads the list from the settings file (none: empty), replacing what it held. Entries
    // that are not absolute (earlier versions stored them as typed) are dropped quietly.
    void Load();

    [[nodiscard]] const std::vector<std::string>& List() const { return m_list; }
    // Puts `directory` (relative to the working directory, or absolute) first, taking it out
    // from further down, and writes the file.
    void Add(const std::string& directory);
    // Takes `directory` off the list and writes the file.
    void Remove(const std::string& directory);
    // Moves with every change, so that menus showing the list know to follow.
    [[nodiscard]] unsigned Serial() const { return m_serial; }
    // While held, Add and Remove change the list at once but leave the file to ReleaseSaves,
    // which writes it when anything changed meanwhile: at start the write, which waits for
    // the disk, comes after the first frame.
    void HoldSaves() { m_held = true; }
    void ReleaseSaves();
    [[nodiscard]] bool SavesHeld() const { return m_held; }

    // What the user is told about the settings file: lines that cannot be read, a file that
    // cannot be read or written. Each kind is told once a run; `serial` moves when it is.
    struct Notice {
        unsigned serial = 0;
        std::string text;
    };
    [[nodiscard]] const Notice& LastNotice() const { return m_notice; }

    // The settings file's path, from the program's options; set before Load.
    void SetConfigPath(std::string path) { m_configPath = std::move(path); }
    [[nodiscard]] const std::string& ConfigPath() const { return m_configPath; }
    // `directory` made absolute against the working directory, without "." or ".." parts,
    // doubled separators or a separator at its end; empty when the working directory cannot
    // be known.
    [[nodiscard]] static std::string AbsoluteDirectory(const std::string& directory);

private:
    void Save();
    void Tell(std::string text);

    std::string m_configPath;
    std::vector<std::string> m_list;
    unsigned m_serial = 0;
    Notice m_notice;
    // The user has heard that the settings are not saved.
    bool m_toldNotSaved = false;
    bool m_held = false;
    // A change was made while saves were held.
    bool m_unsaved = false;
};

}  // namespace kelo
