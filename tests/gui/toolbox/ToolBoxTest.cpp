// The Tool Box of the real application: placement, tabs, layout, keys, closing.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "GuiHarness.h"
#include "ScanChecks.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CBodyPage.h"
#include "app/CHeadPage.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "app/DirectoryScan.h"
#include "app/HeadListEntry.h"
#include "platform/MessageBox.h"
#include "scan/HeadEntry.h"

using namespace kelo;

using kelo::scan::HeadEntry;

namespace {

wxWindow* MainWindow() {
    return wxGetTopLevelParent(wxGetApp().Form());
}

template <typename T>
T* Child(wxWindow* window, int id) {
    return dynamic_cast<T*>(window->FindWindow(id));
}

// Gives `window` the keyboard focus, its top-level window brought to the front first, as the
// user's click would; false if it never gets it.
bool FocusOn(wxWindow* window) {
    wxGetTopLevelParent(window)->Raise();
    window->SetFocus();
    return PumpUntil([&] { return wxWindow::FindFocus() == window; });
}

// The view's Tool Box, opened again where it starts when an earlier test closed it. Entries of
// made-up paths cannot load; their message boxes end in m_boxes.
class ToolBoxFixture : public ReadyViewTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ReadyViewTest::SetUp());
        if (wxGetApp().Form()->ToolBox() == nullptr) {
            wxGetApp().Form()->OpenToolBox();
        }
        m_pBox = wxGetApp().Form()->ToolBox();
        ASSERT_NE(m_pBox, nullptr);
        m_pBox->m_tabCtrl->SetSelection(0);
        // A reparenting window manager frames it, and says how wide, after it is shown.
        ASSERT_TRUE(PumpUntil([&] {
            return m_pBox->IsShownOnScreen() && m_pBox->GetPosition() == wxPoint(0, 0) &&
                   m_pBox->GetSize() == wxSize(230, 300);
        }));
    }

    // Entries named `names`, with paths under /d, in the given list.
    static void Fill(wxListBox* list, std::initializer_list<const char*> names) {
        std::vector<HeadEntry> entries;
        for (const char* name : names) {
            entries.push_back({name, std::string("/d/") + name});
        }
        CHeadPage::FillList(list, entries);
    }

    CToolBoxDlg* m_pBox = nullptr;
};

TEST_F(ToolBoxFixture, OpensAtTheTopLeftWithHeadAndBodyTabs) {
    EXPECT_EQ(m_pBox->GetTitle(), "Tool Box");
    EXPECT_EQ(m_pBox->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(m_pBox->GetSize(), wxSize(230, 300));
    EXPECT_EQ(m_pBox->GetParent(), MainWindow());
    EXPECT_NE(MainWindow(), nullptr);
    EXPECT_TRUE(m_pBox->HasFlag(wxRESIZE_BORDER));

    wxNotebook* tabs = Child<wxNotebook>(m_pBox, IDC_TOOLBOX_TAB);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs, m_pBox->m_tabCtrl);
    ASSERT_EQ(tabs->GetPageCount(), 2u);
    EXPECT_EQ(tabs->GetPageText(0), "Head");
    EXPECT_EQ(tabs->GetPageText(1), "Body");
    EXPECT_EQ(tabs->GetSelection(), 0);

    CHeadPage* head = m_pBox->HeadPage();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(Child<wxStaticText>(head, IDC_LABEL_MESHES)->GetLabel(), "Head meshes");
    EXPECT_EQ(Child<wxStaticText>(head, IDC_LABEL_TEXTURES)->GetLabel(), "Head textures");
    EXPECT_EQ(Child<wxListBox>(head, IDC_HEAD_MESHES), head->MeshList());
    EXPECT_EQ(Child<wxListBox>(head, IDC_HEAD_TEXTURES), head->TextureList());
    EXPECT_EQ(head->MeshList()->GetCount(), 0u);
    EXPECT_EQ(head->TextureList()->GetCount(), 0u);
    EXPECT_TRUE(head->IsShownOnScreen());
}

// Each list takes half the page less its label; an odd pixel is left over at the bottom.
TEST_F(ToolBoxFixture, LaysTheHeadPageOutByHalves) {
    struct LayoutCase {
        int height;
        int listHeight;
        int textureLabelY;
        int textureListY;
    };
    const LayoutCase cases[] = {{100, 35, 50, 65}, {101, 35, 50, 65}, {160, 65, 80, 95}};
    // A page of its own, so that the Tool Box's page keeps the place its window gives it.
    wxFrame scratch(nullptr, wxID_ANY, "scratch", wxPoint(400, 0), wxSize(300, 300));
    auto* head = new CHeadPage(wxGetApp().Scene());
    ASSERT_TRUE(head->Create(&scratch));
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.height);
        head->PlaceInRect(wxRect(10, 10, 120, c.height), true);
        EXPECT_EQ(head->GetRect(), wxRect(10, 10, 120, c.height));
        EXPECT_EQ(Child<wxWindow>(head, IDC_LABEL_MESHES)->GetRect(), wxRect(0, 0, 120, 15));
        EXPECT_EQ(head->MeshList()->GetRect(), wxRect(0, 15, 120, c.listHeight));
        EXPECT_EQ(Child<wxWindow>(head, IDC_LABEL_TEXTURES)->GetRect(),
                  wxRect(0, c.textureLabelY, 120, 15));
        EXPECT_EQ(head->TextureList()->GetRect(), wxRect(0, c.textureListY, 120, c.listHeight));
    }
}

// Whatever changes the Tool Box's size, the tab control fills it and the page sits inside
// the tab's sheet with a margin all round.
TEST_F(ToolBoxFixture, FollowsEveryChangeOfSize) {
    const wxSize sizes[] = {wxSize(230, 300), wxSize(400, 520), wxSize(180, 200)};
    CHeadPage* head = m_pBox->HeadPage();
    wxWindow* sheet = head->GetParent();
    for (const wxSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.x << 'x' << size.y);
        m_pBox->SetSize(wxRect(wxPoint(0, 0), size));
        const auto settled = [&] {
            const wxRect inner = wxRect(sheet->GetClientSize()).Deflate(CToolBoxDlg::kPageMargin);
            return m_pBox->m_tabCtrl->GetSize() == m_pBox->GetClientSize() &&
                   sheet->GetClientSize().y > 0 && head->GetRect() == inner &&
                   head->TextureList()->GetRect().GetBottom() <= inner.height - 1;
        };
        EXPECT_TRUE(PumpUntil(settled));
        const int half = head->GetClientSize().y / 2;
        EXPECT_EQ(head->MeshList()->GetSize(), wxSize(head->GetClientSize().x, half - 15));
        EXPECT_EQ(head->TextureList()->GetPosition(), wxPoint(0, half + 15));
    }
    m_pBox->SetSize(0, 0, 230, 300);
}

TEST_F(ToolBoxFixture, ShowsEachTabsOwnPage) {
    CHeadPage* head = m_pBox->HeadPage();
    ASSERT_EQ(m_pBox->m_pages.size(), 2u);
    auto* body = dynamic_cast<CBodyPage*>(m_pBox->m_pages[1]);
    ASSERT_NE(body, nullptr);
    EXPECT_NE(Child<wxListBox>(body, IDC_BODY_LIST1), nullptr);
    EXPECT_NE(Child<wxListBox>(body, IDC_BODY_LIST2), nullptr);
    Fill(head->MeshList(), {"m-a-HEAD-1.skn"});

    for (int tab : {1, 0, 1, 0}) {
        m_pBox->m_tabCtrl->SetSelection(tab);
        EXPECT_TRUE(PumpUntil([&] {
            return body->IsShownOnScreen() == (tab == 1) && head->IsShownOnScreen() == (tab == 0);
        })) << "tab "
            << tab;
    }
    EXPECT_EQ(Child<wxListBox>(body, IDC_BODY_LIST1)->GetCount(), 0u);
    EXPECT_EQ(head->MeshList()->GetCount(), 1u);
}

TEST_F(ToolBoxFixture, KeepsListsInByteOrderAndFreesEntriesWhenEmptied) {
    CHeadPage* head = m_pBox->HeadPage();
    head->EmptyLists();
    Fill(head->MeshList(), {"m-b-HEAD-1.skn", "m-a-HEAD-1.skn", "M-c-HEAD-1.skn"});
    Fill(head->TextureList(), {"cb.bmp", "Cb.bmp", "ca.bmp", "c\xE9.bmp"});
    CountedEntries counted;
    counted.Adopt(head->MeshList());
    counted.Adopt(head->TextureList());
    EXPECT_EQ(counted.Live(), 7u);

    const char* meshes[] = {"M-c-HEAD-1.skn", "m-a-HEAD-1.skn", "m-b-HEAD-1.skn"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CHeadPage::EntryAt(head->MeshList(), i)->Name(), meshes[i]);
        EXPECT_EQ(head->MeshList()->GetString(i), meshes[i]);
    }
    const char* textures[] = {"Cb.bmp", "ca.bmp", "cb.bmp", "c\xE9.bmp"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CHeadPage::EntryAt(head->TextureList(), i)->Name(), textures[i]);
        EXPECT_EQ(CHeadPage::EntryAt(head->TextureList(), i)->Path(),
                  std::string("/d/") + textures[i]);
    }
    EXPECT_EQ(head->TextureList()->GetString(3), wxString::FromUTF8("c\xEF\xBF\xBD.bmp"));
    EXPECT_EQ(CHeadPage::EntryAt(head->TextureList(), 4), nullptr);
    EXPECT_EQ(CHeadPage::EntryAt(head->TextureList(), -1), nullptr);

    // Filling a list again frees what it held; the other list keeps its entries.
    Fill(head->TextureList(), {"Cz.bmp"});
    EXPECT_EQ(counted.Live(), 3u);
    EXPECT_EQ(head->TextureList()->GetCount(), 1u);
    head->EmptyLists();
    EXPECT_EQ(head->MeshList()->GetCount(), 0u);
    EXPECT_EQ(head->TextureList()->GetCount(), 0u);
    EXPECT_EQ(counted.Live(), 0u);
}

// Every way of closing destroys the window, frees what its lists held, and tells the view at
// once, so that nothing reaches the window as it goes.
TEST_F(ToolBoxFixture, EveryWayOfClosingDestroysFreesAndTellsTheView) {
    struct CloseCase {
        const char* what;
        void (*close)(CToolBoxDlg* box);
    };
    const CloseCase cases[] = {
        {"close box", [](CToolBoxDlg* box) { box->Close(); }},
        {"posted close request",
         [](CToolBoxDlg* box) {
             wxQueueEvent(box, new wxCommandEvent(EVT_MODELESS_CLOSE_REQUEST));
         }},
        {"Esc in the mesh list",
         [](CToolBoxDlg* box) {
             ASSERT_TRUE(FocusOn(box->HeadPage()->MeshList()));
             wxUIActionSimulator().Char(WXK_ESCAPE);
         }},
        {"Enter on the tabs",
         [](CToolBoxDlg* box) {
             ASSERT_TRUE(FocusOn(box->m_tabCtrl));
             wxUIActionSimulator().Char(WXK_RETURN);
         }},
    };
    TempDir dir;
    AddMesh(dir, "m-a-HEAD-1.skn", 1);
    AddTexture(dir, "Ca.bmp");
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScanDirectory(*wxGetApp().Form(), dir.Path());
        CToolBoxDlg* box = wxGetApp().Form()->ToolBox();
        ASSERT_NE(box, nullptr);
        wxWeakRef<CToolBoxDlg> watch(box);
        ASSERT_TRUE(PumpUntil([&] { return box->IsShownOnScreen(); }));
        ASSERT_EQ(box->HeadPage()->MeshList()->GetCount(), 1u);
        CountedEntries counted;
        counted.Adopt(box->HeadPage()->MeshList());
        counted.Adopt(box->HeadPage()->TextureList());
        ASSERT_EQ(counted.Live(), 2u);

        c.close(box);
        EXPECT_TRUE(PumpUntil([&] { return wxGetApp().Form()->ToolBox() == nullptr; }));
        EXPECT_TRUE(PumpUntil([&] { return !watch; }));
        EXPECT_EQ(counted.Live(), 0u);
        if (watch) {
            watch->Destroy();
            PumpUntil([&] { return !watch; });
        }
    }
}

// Enter in a list is the list's own key: the Tool Box stays open and the page stays shown.
TEST_F(ToolBoxFixture, KeepsThePageWhenEnterIsPressedInAList) {
    CHeadPage* head = m_pBox->HeadPage();
    Fill(head->MeshList(), {"m-a-HEAD-1.skn", "m-b-HEAD-1.skn"});
    head->MeshList()->SetSelection(0);
    ASSERT_TRUE(FocusOn(head->MeshList()));
    wxUIActionSimulator keys;
    keys.Char(WXK_RETURN);
    keys.Char(WXK_DOWN);  // handled after Enter, so its effect shows that Enter was handled
    EXPECT_TRUE(PumpUntil([&] { return head->MeshList()->GetSelection() == 1; }));
    ASSERT_EQ(wxGetApp().Form()->ToolBox(), m_pBox);
    EXPECT_TRUE(m_pBox->IsShownOnScreen());
    EXPECT_TRUE(head->IsShownOnScreen());
}

}  // namespace

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv, {});
}
