// A program that uses the shared part threads and then ends in the way its argument names.
// A handler registered before the pool's first use runs after the pool's own exit step and
// ends the process with status 3 when a part thread other than the one calling exit is still
// alive; else the exit goes on (a sanitizer's checks included) with the status asked for.

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ParallelFor.h"

namespace {

std::atomic<bool> g_exiting{false};

std::string OwnThreadName(const std::string& task) {
    std::ifstream comm("/proc/self/task/" + task + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Part threads alive now, the calling thread left out.
int OtherPartThreads() {
    const std::string self = std::to_string(gettid());
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (const dirent* entry = readdir(tasks)) {
        const std::string task = entry->d_name;
        if (task != "." && task != ".." && task != self && OwnThreadName(task) == "kelo-parts") {
            ++count;
        }
    }
    closedir(tasks);
    return count;
}

void CheckAtExit() {
    if (OtherPartThreads() != 0) {
        _exit(3);
    }
}

// Parts that take a while, so that the threads hold parts when the exit comes.
void Busy(unsigned) {
    volatile unsigned sum = 0;
    for (unsigned i = 0; i < 200000; ++i) {
        sum = sum + i;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::atexit(CheckAtExit);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "unused") {
        return 0;
    }
    if (mode == "returns") {
        kelo::platform::ParallelFor(256, Busy);
        return 0;
    }
    if (mode == "exit-in-part") {
        // One part calls exit on a part thread while the calling thread waits for it; the
        // other parts return, the caller's ones once the exit has begun.
        const auto main = std::this_thread::get_id();
        kelo::platform::ParallelFor(64, [&](unsigned) {
            if (std::this_thread::get_id() != main) {
                if (!g_exiting.exchange(true)) {
                    std::exit(0);
                }
                return;
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!g_exiting.load() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
        });
        return 4;  // no part thread ran a part
    }
    if (mode == "exit-while-busy") {
        // A call under way on another thread when the main thread exits: the exit must not
        // wait for that call, nor the call hang because the threads went.
        std::atomic<bool> started{false};
        std::thread caller([&] {
            for (;;) {
                kelo::platform::ParallelFor(256, [&](unsigned k) {
                    started = true;
                    Busy(k);
                });
            }
        });
        caller.detach();
        while (!started.load()) {
            std::this_thread::yield();
        }
        std::exit(0);
    }
    return 5;
}
