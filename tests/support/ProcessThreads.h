#pragma once
// What the running process holds, as /proc shows it: the names of its threads and its inotify
// descriptors. For tests that a part starts (or never starts) a thread of its own.

#include <string>
#include <vector>

// The names of the process's threads (/proc/self/task/*/comm), one per thread.
std::vector<std::string> ThreadNames();
// How many threads carry `name`.
int ThreadsNamed(const std::string& name);
// The process's open inotify descriptors (/proc/self/fd links to anon_inode:inotify).
int InotifyDescriptors();
