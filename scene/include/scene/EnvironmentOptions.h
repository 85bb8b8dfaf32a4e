#pragma once
// What both programs take from the environment for the layers below them. Each program reads
// it once, at start, into its own options (the viewer's CommandLineInfo, kelotool's
// ToolOptions) and hands the values down; nothing below looks a variable up itself.

#include <cstddef>
#include <string>
#include <vector>

#include "framework/DeviceOptions.h"
#include "platform/Environment.h"

namespace kelo {

inline constexpr size_t kDefaultTextureBudgetMb = 512;

struct EnvironmentOptions {
    // KELO_DEBUG=1: the debug traces go to standard error.
    bool debugTraces = false;
    // KELO_MEDIA_PATH: where textures not found under their own name are looked up.
    std::string mediaFolder;
    // KELO_TEXTURE_BUDGET_MB megabytes: the most the scene's decoded images may take.
    size_t textureBudgetBytes = kDefaultTextureBudgetMb << 20;
    // The device seams (KELO_FAIL_WINDOW_DEVICE and the like) and LIBGL_ALWAYS_SOFTWARE.
    DeviceOptions devices;
};

// Reads the variables above from `env`. A value that is not one of the variable's own gives
// its default, and a line in `warnings` that names it: a program must start even when its
// environment was set wrongly (a desktop session's, say), but never take a typo silently.
[[nodiscard]] EnvironmentOptions ReadEnvironmentOptions(const platform::Environment& env,
                                                        std::vector<std::string>& warnings);

}  // namespace kelo
