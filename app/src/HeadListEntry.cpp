#include "app/HeadListEntry.h"

#include <utility>

namespace kelo {

namespace {
// Entries are made and freed by list boxes, so only on the UI thread.
size_t g_nLiveEntries = 0;
}  // namespace

HeadListEntry::HeadListEntry(std::string name, std::string path)
    : m_strName(std::move(name)), m_strPath(std::move(path)) {
    ++g_nLiveEntries;
}

HeadListEntry::~HeadListEntry() {
    --g_nLiveEntries;
}

size_t HeadListEntry::LiveCount() {
    return g_nLiveEntries;
}

}  // namespace kelo
