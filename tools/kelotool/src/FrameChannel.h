#pragma once
// Frames and requests across a pipe or socket between kelotool and a renderer child of its
// own, and the one line that says how such a child ended.

#include <cstddef>
#include <string>
#include <vector>

#include "SceneFrame.h"

// Whole writes and reads, past interruptions; false at the end of the stream or on an error.
// A write to a reader that is gone fails with EPIPE rather than raising SIGPIPE when `fd` is
// a socket.
bool WriteAll(int fd, const void* data, size_t size);
bool ReadAll(int fd, void* data, size_t size);

// A frame: its failure, size, texts and pixels. ReceiveFrame refuses (false) a frame of more
// than `maxRgbaBytes` pixels or texts longer than a line can sensibly be, as it refuses a
// stream cut short; the texts it gives are one line each.
bool SendFrame(int fd, const SceneFrame& frame);
bool ReceiveFrame(int fd, SceneFrame& frame, size_t maxRgbaBytes);

// A list of names (a mesh and its textures). ReceiveNames gives false at the end of the
// stream, or for a list that is not one.
bool SendNames(int fd, const std::vector<std::string>& names);
bool ReceiveNames(int fd, std::vector<std::string>& names);

// How a child ended, from its wait status: "the renderer ended by SIGSEGV", with the likely
// cause where this process runs under a limit that gives such an end.
std::string HowTheRendererEnded(int status);
