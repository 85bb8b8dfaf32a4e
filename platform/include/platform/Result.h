#pragma once
// What a fallible call of the layers below the programs returns: success, or a failure with
// its reason in words for people ("cannot open the file: No such file or directory"). The
// framework's calls that callers tell apart by code keep their HRESULT (and take a Result's
// reason beside it where one is given); everything else says why through this one type.

#include <string>
#include <utility>

namespace kelo::platform {

class [[nodiscard]] Result {
public:
    // Success.
    Result() = default;
    [[nodiscard]] static Result Failure(std::string why) {
        Result result;
        result.m_failed = true;
        result.m_why = std::move(why);
        return result;
    }

    [[nodiscard]] bool Ok() const { return !m_failed; }
    explicit operator bool() const { return Ok(); }
    // Empty on success.
    [[nodiscard]] const std::string& Why() const { return m_why; }

private:
    bool m_failed = false;
    std::string m_why;
};

}  // namespace kelo::platform
