#pragma once
// Every file the programs make (pictures, UV templates, sheets, renders, thumbnails, frames)
// is written whole or not at all: into a temporary file beside the target, flushed, synced and
// checked, then renamed over it. Whatever goes wrong before the rename (a full disk, a size
// limit, a signal, an error in the middle) removes the temporary file and leaves what the
// target held before. A symbolic link in place of the target stays: its target is replaced.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kelo::platform {

// What a signal handler needs to remove an output under way (OutputFile.cpp).
struct PendingOutput;

class OutputFile {
public:
    OutputFile() = default;
    // An output not committed is removed, as Abandon does.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the temporary file for `target`, with the mode of the file it replaces or else
    // 0666 less the umask. A failure, with the system's reason, when it cannot: the target is
    // a directory or not writable, or its directory takes no new file.
    Result Open(const std::string& target);
    // Appends `size` bytes; a failure when they cannot be written, after which only Abandon
    // is left.
    Result Write(const void* bytes, size_t size);
    // Flushes, syncs and checks the file and renames it over the target; a failure when any
    // step fails, and then the temporary file is gone and the target as it was.
    Result Commit();
    // Removes the temporary file; the target keeps what it held.
    void Abandon();

    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    // The file the output replaces once committed: the target with its links followed.
    [[nodiscard]] const std::string& Destination() const { return m_destination; }

private:
    friend class OutputSequence;

    // Commit, keeping what the destination held under `backup` (made beside it) when
    // `backup` is not null; `backup` is left empty when there was nothing to keep.
    Result Land(std::string* backup);
    Result Flush();
    // Marks the output failed; the reason is `what`, or the system's words for `error`.
    Result Fail(const char* what, int error);

    int m_fd = -1;
    std::string m_destination;
    std::string m_temp;
    std::vector<uint8_t> m_buffer;
    uint64_t m_written = 0;
    bool m_failed = false;
    PendingOutput* m_pending = nullptr;
};

// `bytes` written whole to `target`; a failure says why.
Result WriteWholeFile(const std::string& target, std::string_view bytes);

// A numbered sequence of files (the frames of a turntable, say), each written whole as it
// comes. The sequence stands only once finished: a failure, or a sequence dropped or cut
// short by a signal, removes the frames it wrote and puts back what those names held before.
class OutputSequence {
public:
    // `pattern`'s one run of '#' becomes each frame's number, zero-padded to the run's length
    // and counted from `first` ("turn-###.png": turn-000.png, turn-001.png ...).
    explicit OutputSequence(std::string pattern, int first = 0);
    ~OutputSequence();
    OutputSequence(const OutputSequence&) = delete;
    OutputSequence& operator=(const OutputSequence&) = delete;

    // Why `pattern` names no sequence (no run of '#', or more than one), or empty.
    [[nodiscard]] static std::string CheckPattern(const std::string& pattern);
    // The name of frame `index` (0 the first written).
    [[nodiscard]] std::string FramePath(int index) const;

    // The next frame, whole; a failure when it cannot be, and then every frame of the
    // sequence is undone already.
    Result WriteFrame(std::string_view bytes);
    // Keeps every frame written; false when the sequence had failed. Nothing more is written.
    bool Finish();
    // Removes the frames written and puts back what their names held.
    void Abandon();

    [[nodiscard]] int FramesWritten() const { return m_frames; }

private:
    std::string m_pattern;
    int m_first = 0;
    int m_frames = 0;
    bool m_failed = false;
    bool m_finished = false;
    PendingOutput* m_pending = nullptr;
};

// Removes the temporary files of every output under way and undoes every unfinished sequence.
// Safe in a signal handler: for a program whose own handler ends the process (a time limit).
void RemoveUnfinishedOutputs() noexcept;

}  // namespace kelo::platform
