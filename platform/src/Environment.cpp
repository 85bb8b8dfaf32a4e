/*
 * Holds a copy of NAME=value strings and reads options from it. OfProcess copies the process's
 * environment at the call, so later changes to that are not seen. Flag and WholeNumber look names
 * up through Find, treat unset and empty alike, and answer a malformed value with a default and a
 * line added to the caller's warnings.
 */
#include "platform/Environment.h"

#include <charconv>

#include "platform/ShownName.h"

extern char** environ;

namespace kelo::platform {

Environment::Environment(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        // Splits at the first '=', so "A=b=c" gives A the value "b=c"; an entry without one is
        // skipped.
        const size_t equals = entry.find('=');
        if (equals != std::string::npos) {
            m_values.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        }
    }
}

Environment Environment::OfProcess() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return Environment(entries);
}

std::optional<std::string> Environment::Find(const std::string& name) const {
    const auto found = m_values.find(name);
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool Environment::Flag(const std::string& name, std::vector<std::string>& warnings) const {
    const std::optional<std::string> value = Find(name);
    if (!value || value->empty() || *value == "0") {
        return false;
    }
    if (*value == "1") {
        return true;
    }
    // ShownName keeps the warning on one line whatever bytes the value holds.
    warnings.push_back(name + "=" + ShownName(*value) + " is neither 1 (on) nor 0 (off): off");
    return false;
}

uint64_t Environment::WholeNumber(const std::string& name, uint64_t lowest, uint64_t highest,
                                  uint64_t fallback, std::vector<std::string>& warnings) const {
    const std::optional<std::string> value = Find(name);
    if (!value || value->empty()) {
        return fallback;
    }
    uint64_t number = 0;
    const char* end = value->data() + value->size();
    const auto [last, ec] = std::from_chars(value->data(), end, number);
    // The whole value must be digits: for 1 to 8, "8" passes, while "9", "8x" and "-1" fall
    // through to the warning, as does a number too large for 64 bits.
    if (ec == std::errc() && last == end && number >= lowest && number <= highest) {
        return number;
    }
    warnings.push_back(name + "=" + ShownName(*value) + " is not a whole number from " +
                       std::to_string(lowest) + " to " + std::to_string(highest) + ": " +
                       std::to_string(fallback) + " is used");
    return fallback;
}

}  // namespace kelo::platform
