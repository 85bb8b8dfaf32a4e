#pragma once
// The process's environment as a value: each program copies it once, at start, and reads its
// options from that copy, so nothing further down looks a variable up at the point of use
// (and a variable set later, by the program or a library, changes nothing).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelo::platform {

class Environment {
public:
    Environment() = default;
    // NAME=VALUE entries; an entry without '=' is left out.
    explicit Environment(const std::vector<std::string>& entries);
    // The process's environment now.
    [[nodiscard]] static Environment OfProcess();

    // The value of `name`, or nothing when it is not set.
    [[nodiscard]] std::optional<std::string> Find(const std::string& name) const;

    // A switch of ours: "1" is on; unset, empty or "0" is off. Any other value is off too,
    // with a line for `warnings` that says so (a typo must not pass for a choice).
    [[nodiscard]] bool Flag(const std::string& name, std::vector<std::string>& warnings) const;

    // A whole number within `lowest`..`highest`, or `fallback` when unset or empty. A value
    // that is not one within the range gives `fallback` too, with a line for `warnings`
    // naming the range and the value used instead.
    [[nodiscard]] uint64_t WholeNumber(const std::string& name, uint64_t lowest, uint64_t highest,
                                       uint64_t fallback, std::vector<std::string>& warnings) const;

private:
    std::map<std::string, std::string> m_values;
};

}  // namespace kelo::platform
