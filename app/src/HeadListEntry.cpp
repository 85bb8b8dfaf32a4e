/*
 * Builds an entry by moving the given name and path in.
 */
#include "app/HeadListEntry.h"

#include <utility>

namespace kelo {

HeadListEntry::HeadListEntry(std::string name, std::string path)
    : m_strName(std::move(name)), m_strPath(std::move(path)) {}

}  // namespace kelo
