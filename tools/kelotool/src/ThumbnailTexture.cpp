/*
 * Answers without looking at the path or the disk, so a missing directory changes nothing.
 */
#include "ThumbnailTexture.h"

std::string FirstHeadTexture(const std::string& /*meshPath*/) {
    return {};
}
