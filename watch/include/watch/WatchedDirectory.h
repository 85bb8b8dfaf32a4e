#pragma once
#include <cstdint>
#include <string>

namespace kelo {

// One directory that registered files live in, with the number of them that use it.
struct WatchedDirectory {
    std::string strPath;
    int32_t nUseCount = 1;
};

}  // namespace kelo
