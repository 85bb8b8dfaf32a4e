#pragma once
// Debug traces: the exact text goes to standard error when the program was asked for traces
// (KELO_DEBUG=1, read with the program's options at start), where a developer reads it as a
// debugger would, and nowhere otherwise: a user's terminal is not a debugger's output window.
// Tests capture it instead.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kelo::platform {

// Whether traces reach standard error; off until a program turns it on from its options.
void SetDebugTraces(bool toStandardError);

// Writes `text` as it is (no newline added) to the current sink: a capture when one is alive,
// else standard error while traces are on. Thread-safe.
void OutputDebugText(std::string_view text);

// An error the user must be able to read, traces on or off: always written to standard error,
// and recorded by a capture as a trace is. With traces on, that one line on standard error is
// the trace too, so it is not written twice.
void ReportError(std::string_view text);

// While alive, every trace is recorded here instead of going to standard error.
// One capture at a time; captures do not nest.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Every trace so far, one entry per call, in call order.
    [[nodiscard]] std::vector<std::string> Texts() const;
    // How many recorded traces equal `text` exactly.
    [[nodiscard]] int Count(std::string_view text) const;
    void Clear();

    void Record(std::string_view text);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

}  // namespace kelo::platform
