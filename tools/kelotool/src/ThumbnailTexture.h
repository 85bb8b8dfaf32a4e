#pragma once
#include <string>

// The texture a scan of the mesh's directory would select first, as a path; empty when the
// directory has none.
[[nodiscard]] std::string FirstHeadTexture(const std::string& meshPath);
