#pragma once
// Names the calling thread as ps -L, top -H, debuggers and /proc/self/task/*/comm show it, so
// that the program's own threads are told apart from those of the libraries it uses. A name
// longer than 15 bytes is cut there.

namespace kelo::platform {

void NameThisThread(const char* name);

}  // namespace kelo::platform
