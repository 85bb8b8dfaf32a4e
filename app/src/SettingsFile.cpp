/*
 * Reads a settings file of groups and key=value entries into a list of lines, lets the entries of
 * a group be read or replaced, and writes the list back. Every line keeps its own text beside what
 * was parsed from it, so comments, unreadable lines and other groups' entries survive a rewrite as
 * they stood. Read splits the bytes and passes each line to Parse together with the group in
 * force. After a failed Read the object holds a problem text and no lines, so its Text would not
 * contain what the file held.
 */
#include "app/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/OutputFile.h"

namespace kelo {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The result points into the caller's bytes and is valid only as long as they are. Text made of
// blanks alone becomes empty.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A name (of a group or a key) is readable text: valid UTF-8 without control characters.
bool IsReadableName(std::string_view name) {
    // An empty name passes, so Parse tests for that separately.
    size_t i = 0;
    while (i < name.size()) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one,
        // such as 0x80 to 0xC1. For 0xC3 0xA9 the length is 2, and the second byte passes since
        // 0xA9 & 0xC0 is 0x80.
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || c > 0xF4 || i + length > name.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// A value as the files of earlier versions hold it: quoted when it began with a blank or a
// quote, with \n, \r, \t, \\ and (quoted) \" for those characters. False for anything else.
bool Unescape(std::string_view text, std::string& value) {
    // Characters are appended to value, so it must come in empty; after a false result it may hold
    // part of the text.
    const bool quoted = !text.empty() && text.front() == '"';
    if (quoted) {
        text = Trimmed(text);
    }
    bool closed = false;
    for (size_t i = quoted ? 1 : 0; i < text.size(); ++i) {
        const char c = text[i];
        // Nothing may follow the closing quote: "a" passes, "a"b does not.
        if (closed) {
            return false;
        }
        if (c == '\\') {
            // Steps on to the character after the backslash; a backslash at the very end has none
            // and is refused.
            if (++i == text.size()) {
                return false;
            }
            switch (text[i]) {
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                case '\\':
                case '"':
                    value += text[i];
                    break;
                default:
                    return false;
            }
        } else if (quoted && c == '"') {
            closed = true;
        } else {
            value += c;
        }
    }
    // A quoted value must have met its closing quote.
    return !quoted || closed;
}

// Line ends are escaped because a raw one would split the entry in two when read back. Quotes go
// round a value only if it begins with a blank, which Parse would trim, or with a quote, which
// Unescape would take for an opening one. Inner quotes are escaped only then: a"b stays as it is.
std::string Escape(const std::string& value) {
    const bool quoted = !value.empty() && (IsBlank(value.front()) || value.front() == '"');
    std::string text = quoted ? "\"" : "";
    for (const char c : value) {
        switch (c) {
            case '\n':
                text += "\\n";
                break;
            case '\r':
                text += "\\r";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '"':
                text += quoted ? "\\\"" : "\"";
                break;
            default:
                text += c;
        }
    }
    return quoted ? text + '"' : text;
}

}  // namespace

// Takes one line without its newline and the group in force before it. The kind starts as
// Unreadable and changes only when a branch accepts the whole line, so anything doubtful is kept
// as text but not used.
SettingsFile::Line SettingsFile::Parse(std::string text, const std::string& group) {
    Line line;
    line.group = group;
    std::string_view rest = text;
    // A file edited on another system may end its lines with CR LF.
    if (!rest.empty() && rest.back() == '\r') {
        // Only the view is shortened; the line's text keeps its CR and is written back with it.
        rest.remove_suffix(1);
    }
    rest = Trimmed(rest);
    line.kind = Kind::Unreadable;
    if (rest.find('\0') != std::string_view::npos) {
        // Binary, not text.
    } else if (rest.empty() || rest.front() == ';' || rest.front() == '#') {
        line.kind = Kind::Other;
    } else if (rest.front() == '[') {
        // The first ] ends the name, which is not trimmed. Only a comment may follow: "[a] ; note"
        // is a group, "[a] b" is unreadable, and so is a line with no ].
        const size_t close = rest.find(']');
        const std::string_view after =
            close == std::string_view::npos ? std::string_view() : Trimmed(rest.substr(close + 1));
        const std::string_view name =
            close == std::string_view::npos ? std::string_view() : rest.substr(1, close - 1);
        if (!name.empty() && IsReadableName(name) &&
            (after.empty() || after.front() == ';' || after.front() == '#')) {
            line.kind = Kind::Group;
            line.group = name;
        }
    } else if (const size_t equals = rest.find('='); equals != std::string_view::npos) {
        // The first = divides the line, so a=b=c has key a and value b=c. An empty value is
        // allowed, an empty key is not.
        const std::string_view key = Trimmed(rest.substr(0, equals));
        std::string value;
        if (!key.empty() && IsReadableName(key) &&
            Unescape(Trimmed(rest.substr(equals + 1)), value)) {
            line.kind = Kind::Entry;
            line.key = key;
            line.value = std::move(value);
        }
    }
    // Moved last, since rest and the pieces cut from it point into text.
    line.text = std::move(text);
    return line;
}

SettingsFile SettingsFile::Read(const std::string& path) {
    SettingsFile file;
    // Never blocking: a FIFO put in the file's place must not hold the start back.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist is no problem: the result is simply empty.
        if (errno != ENOENT) {
            file.m_problem = std::strerror(errno);
        }
        return file;
    }
    std::string bytes;
    struct stat info {};
    // Asks about the open descriptor and not the path, so what is checked is what will be read.
    if (fstat(fd, &info) != 0) {
        file.m_problem = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        file.m_problem = "it is a directory";
    } else if (!S_ISREG(info.st_mode)) {
        file.m_problem = "it is not a regular file";
    } else if (static_cast<unsigned long long>(info.st_size) > kMaxFileSize) {
        file.m_problem = "it is too large to be a settings file";
    } else {
        char buffer[16384];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                file.m_problem = std::strerror(errno);
                break;
            }
            if (n == 0) {
                break;
            }
            bytes.append(buffer, static_cast<size_t>(n));
            // Checked again while reading, because the file may grow after fstat.
            if (bytes.size() > kMaxFileSize) {
                file.m_problem = "it is too large to be a settings file";
                break;
            }
        }
    }
    close(fd);
    if (!file.m_problem.empty()) {
        return file;
    }
    // After a group line that cannot be read, entries belong to no group the program knows.
    const std::string noGroup(1, '\0');
    std::string group;
    size_t start = 0;
    // A final newline starts no further line: "a\nb" and "a\nb\n" both give two.
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        Line line = Parse(bytes.substr(start, end - start), group);
        if (line.kind == Kind::Group) {
            group = line.group;
        } else if (line.kind == Kind::Unreadable && Trimmed(line.text).substr(0, 1) == "[") {
            group = noGroup;
        }
        file.m_lines.push_back(std::move(line));
        start = end + 1;
    }
    return file;
}

// Numbers count from 1, as editors show them.
std::vector<size_t> SettingsFile::UnreadableLines() const {
    std::vector<size_t> numbers;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Unreadable) {
            numbers.push_back(i + 1);
        }
    }
    return numbers;
}

// Entries come in file order, and a key that occurs twice is given twice.
std::vector<SettingsFile::Entry> SettingsFile::Entries(std::string_view group) const {
    std::vector<Entry> entries;
    for (const Line& line : m_lines) {
        if (line.kind == Kind::Entry && line.group == group) {
            entries.emplace_back(line.key, line.value);
        }
    }
    return entries;
}

// Removes the group's entries whose keys own accepts and puts the new ones in one block where the
// first of them stood. Keys are written unescaped, so they must be ones Parse would read back: not
// empty and without =.
void SettingsFile::ReplaceEntries(std::string_view group,
                                  const std::function<bool(std::string_view)>& own,
                                  const std::vector<Entry>& entries) {
    std::vector<Line> kept;
    kept.reserve(m_lines.size() + entries.size() + 1);
    size_t at = std::string::npos;
    for (Line& line : m_lines) {
        if (line.kind == Kind::Entry && line.group == group && own(line.key)) {
            if (at == std::string::npos) {
                // The position counts kept lines, not the old ones. With [g], a=1, a comment and
                // b=2, both entries owned, it is 1, so the new block goes between the header and
                // the comment.
                at = kept.size();
            }
            continue;
        }
        kept.push_back(std::move(line));
    }
    if (at == std::string::npos) {
        // With nothing removed, the block goes after the group's last entry or header, ahead of
        // any blank lines and comments that follow.
        for (size_t i = kept.size(); i-- > 0;) {
            if (kept[i].group == group &&
                (kept[i].kind == Kind::Entry || kept[i].kind == Kind::Group)) {
                at = i + 1;
                break;
            }
        }
    }
    if (at == std::string::npos) {
        // The group is not in the file yet, so it is started at the end.
        Line header;
        header.text = "[" + std::string(group) + "]";
        header.kind = Kind::Group;
        header.group = group;
        kept.push_back(std::move(header));
        at = kept.size();
    }
    std::vector<Line> added;
    for (const Entry& entry : entries) {
        Line line;
        line.text = entry.first + "=" + Escape(entry.second);
        line.kind = Kind::Entry;
        line.group = group;
        line.key = entry.first;
        line.value = entry.second;
        added.push_back(std::move(line));
    }
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    m_lines = std::move(kept);
}

// Every line gets a newline, so a file whose last line had none gains one.
std::string SettingsFile::Text() const {
    std::string text;
    for (const Line& line : m_lines) {
        text += line.text;
        text += '\n';
    }
    return text;
}

platform::Result SettingsFile::Write(const std::string& path) const {
    return platform::WriteWholeFile(path, Text());
}

// Creates each folder above the file, outermost first: for /a/b/f it makes /a, then /a/b. The path
// must contain a slash. The search starts at 1 to pass over the leading one, and for a file
// directly under / the folder is empty and nothing is made.
void MakeSettingsFolder(const std::string& path) {
    const std::string folder = path.substr(0, path.find_last_of('/'));
    for (size_t slash = folder.find('/', 1); !folder.empty(); slash = folder.find('/', slash + 1)) {
        // The result is ignored because most calls would find the folder there already; an
        // existing folder keeps its mode, a new one is open to its owner only.
        mkdir(folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) {
            break;
        }
    }
}

}  // namespace kelo
