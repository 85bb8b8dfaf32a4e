#include "platform/ThreadName.h"

#include <pthread.h>

#include <string>

namespace kelo::platform {

void NameThisThread(const char* name) {
    // The kernel keeps 15 bytes and the terminating NUL; a longer name is refused whole.
    const std::string cut = std::string(name).substr(0, 15);
    pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace kelo::platform
