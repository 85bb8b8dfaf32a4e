#include "scene/EnvironmentOptions.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace kelo {

namespace {

// The budget the scene took before it was checked: any whole number of megabytes that fits
// 32 bits.
constexpr uint64_t kMaxTextureBudgetMb = (uint64_t{1} << 32) - 1;

// As Mesa reads its own switches: "1", "true", "y" or "yes" in any case is on. The variable
// is Mesa's, so a value it takes as off or ignores is no mistake of ours to report.
bool MesaFlag(const std::optional<std::string>& value) {
    if (!value) {
        return false;
    }
    std::string lower = *value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "1" || lower == "true" || lower == "y" || lower == "yes";
}

}  // namespace

EnvironmentOptions ReadEnvironmentOptions(const platform::Environment& env,
                                          std::vector<std::string>& warnings) {
    EnvironmentOptions options;
    options.debugTraces = env.Flag("KELO_DEBUG", warnings);
    options.mediaFolder = env.Find("KELO_MEDIA_PATH").value_or("");
    options.textureBudgetBytes =
        static_cast<size_t>(env.WholeNumber("KELO_TEXTURE_BUDGET_MB", 1, kMaxTextureBudgetMb,
                                            kDefaultTextureBudgetMb, warnings))
        << 20;
    options.devices.failWindowDevice = env.Flag("KELO_FAIL_WINDOW_DEVICE", warnings);
    options.devices.windowDeviceHardware = env.Flag("KELO_WINDOW_DEVICE_HARDWARE", warnings);
    options.devices.windowDeviceFullscreenOnly =
        env.Flag("KELO_WINDOW_DEVICE_FULLSCREEN_ONLY", warnings);
    options.devices.failSoftwareDevice = env.Flag("KELO_FAIL_SOFTWARE_DEVICE", warnings);
    options.devices.mesaSoftwareOnly = MesaFlag(env.Find("LIBGL_ALWAYS_SOFTWARE"));
    return options;
}

}  // namespace kelo
