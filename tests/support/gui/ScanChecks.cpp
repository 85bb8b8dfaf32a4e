#include "ScanChecks.h"

#include <wx/uiaction.h>

#include "GuiHarness.h"
#include "ImageFiles.h"
#include "SknFiles.h"
#include "app/CAppForm.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/HeadListEntry.h"
#include "scene/CSceneManager.h"

using namespace kelo;

void ReadyViewTest::SetUp() {
    ASSERT_NE(wxGetApp().Form(), nullptr);
    ASSERT_TRUE(PumpUntil([] { return wxGetApp().Form()->IsReady(); }));
    platform::SetMessageBoxHandler(&m_boxes);
}

void ReadyViewTest::TearDown() {
    platform::SetMessageBoxHandler(nullptr);
}

CHeadPage* ShownHeadPage() {
    CToolBoxDlg* box = wxGetApp().Form() != nullptr ? wxGetApp().Form()->ToolBox() : nullptr;
    return box != nullptr ? box->HeadPage() : nullptr;
}

int ShownFaces() {
    const CSceneManager& scene = wxGetApp().Scene();
    if (!scene.MeshLoaded() || !scene.Meshes() || scene.Meshes()->First() == nullptr) {
        return -1;
    }
    return scene.Meshes()->First()->FaceCount();
}

namespace {

class CountedEntry : public HeadListEntry {
public:
    CountedEntry(std::string name, std::string path, std::shared_ptr<size_t> live)
        : HeadListEntry(std::move(name), std::move(path)), m_live(std::move(live)) {
        ++*m_live;
    }
    ~CountedEntry() override { --*m_live; }
    CountedEntry(const CountedEntry&) = delete;
    CountedEntry& operator=(const CountedEntry&) = delete;

private:
    std::shared_ptr<size_t> m_live;
};

}  // namespace

void CountedEntries::Adopt(wxListBox* list) {
    for (unsigned int i = 0; i < list->GetCount(); ++i) {
        const HeadListEntry* entry = CHeadPage::EntryAt(list, static_cast<int>(i));
        ASSERT_NE(entry, nullptr) << "row " << i;
        list->SetClientObject(i, new CountedEntry(entry->Name(), entry->Path(), m_live));
    }
}

std::vector<std::string> EntryNames(const wxListBox* list) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        names.push_back(CHeadPage::EntryAt(list, static_cast<int>(i))->Name());
    }
    return names;
}

std::vector<platform::MessageBoxRequest> BoxesAbout(const platform::MessageBoxCapture& boxes,
                                                    const TempDir& dir) {
    const std::string inside = dir.Path().string() + "/";
    std::vector<platform::MessageBoxRequest> about;
    for (const platform::MessageBoxRequest& box : boxes.Boxes()) {
        if (!box.text.ends_with(" is removed.") || box.text.find(inside) != std::string::npos) {
            about.push_back(box);
        }
    }
    return about;
}

void AddMesh(const TempDir& dir, const std::string& name, int faces) {
    dir.Write(name, SknText(SknMesh::Triangles(faces)));
}

void AddTexture(const TempDir& dir, const std::string& name) {
    WriteFile(dir.File(name), EncodeBmp(TestImage::Pattern(4, 4, {0xC08040, 0x4080C0})));
}

// The middle of row `row` of `list` in its client coordinates, once the list has laid its
// rows out; false if it never shows that row. A row just inserted has no height until the
// list measures it, a little later: a click on where it seems to be then lands on its
// neighbour. A measured row holds at least a line of the list's font.
bool FindRow(wxListBox* list, int row, wxPoint& middle) {
    return PumpUntil([&] {
        const wxSize size = list->GetClientSize();
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < size.y; ++y) {
            if (list->HitTest(wxPoint(size.x / 2, y)) == row) {
                bottom = y;
                top = top < 0 ? y : top;
            }
        }
        middle = wxPoint(size.x / 2, (top + bottom) / 2);
        return top >= 0 && bottom - top + 1 >= list->GetCharHeight();
    });
}

// Clicks row `row` of `list` with the real mouse.
void ClickRow(wxListBox* list, int row) {
    wxPoint middle;
    ASSERT_TRUE(FindRow(list, row, middle)) << "row " << row << " is not shown";
    wxUIActionSimulator mouse;
    mouse.MouseMove(list->ClientToScreen(middle));
    mouse.MouseClick();
}
