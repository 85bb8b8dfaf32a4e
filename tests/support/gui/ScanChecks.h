#pragma once
// What the Tool Box and scan tests in the application share: the ready view with its message
// boxes captured, the Tool Box's head lists, the mesh the scene shows and the boxes a scan caused;
// and the head files they put in a directory to scan.

#include <gtest/gtest.h>
#include <wx/listbox.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "app/CHeadPage.h"
#include "platform/MessageBox.h"

// A test on the view once it is ready, its message boxes captured instead of shown.
class ReadyViewTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    kelo::platform::MessageBoxCapture m_boxes;
};

// The head page of the view's Tool Box, or null while there is none.
kelo::CHeadPage* ShownHeadPage();

// Faces of the mesh the scene shows, or -1 for none.
int ShownFaces();

// The middle of row `row` of `list` in its client coordinates, once the list has laid its
// rows out; false if it never shows that row.
bool FindRow(wxListBox* list, int row, wxPoint& middle);
// Clicks row `row` of `list` with the real mouse.
void ClickRow(wxListBox* list, int row);

// Counts the entries of the lists it adopts while they live, so that a test sees a list free
// what it held (the entries themselves keep no count).
class CountedEntries {
public:
    // Stands a counted copy in for each entry of `list`; the list frees the entry it held.
    void Adopt(wxListBox* list);
    [[nodiscard]] size_t Live() const { return *m_live; }

private:
    std::shared_ptr<size_t> m_live = std::make_shared<size_t>(0);
};

// The names of the entries in `list`, top first.
std::vector<std::string> EntryNames(const wxListBox* list);

// The boxes in `boxes` about `dir`. The watcher's notices that files of an earlier test's
// directory are gone (it was removed as that test ended) may arrive at any time and do not count.
std::vector<kelo::platform::MessageBoxRequest> BoxesAbout(
    const kelo::platform::MessageBoxCapture& boxes, const TempDir& dir);

// A head mesh of `faces` separate triangles, and a small head texture, as `name` in `dir`.
void AddMesh(const TempDir& dir, const std::string& name, int faces);
void AddTexture(const TempDir& dir, const std::string& name);
