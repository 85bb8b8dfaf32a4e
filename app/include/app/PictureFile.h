#pragma once
// Where F12 puts a picture of the view: keloviewer-YYYYmmdd-HHMMSS.png in the user's pictures
// folder (~/Pictures when no user-dirs.dirs names one, the home folder when there is none), "-2",
// "-3" added for more in one second.

#include <ctime>
#include <string>

#include "platform/Result.h"

class wxImage;

namespace kelo {

// The user's pictures folder when it exists, else ~/Pictures when it exists, else the home
// folder.
[[nodiscard]] std::string PicturesFolder();

// A path in `folder` for a picture taken at `when` (local time) that names no file yet.
[[nodiscard]] std::string UnusedPictureName(const std::string& folder, std::time_t when);

// Writes `picture` as a PNG to `path`, whole or not at all; a failure says why it cannot
// be, and then `path` holds what it held before.
platform::Result WritePicturePng(const wxImage& picture, const std::string& path);

}  // namespace kelo
