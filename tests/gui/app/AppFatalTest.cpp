// No device can be opened: the warning of the hardware try, the fatal report of the
// software try, and the main window closes.

#include <gtest/gtest.h>

#include "GuiHarness.h"
#include "app/CAppForm.h"
#include "app/CViewerApp.h"

using namespace kelo;

TEST(FatalStart, ReportsThenClosesTheMainWindow) {
    ASSERT_TRUE(PumpUntil([] { return wxGetApp().MainFrame() == nullptr; }));
    const std::vector<SeenDialog> seen = DialogAnswers::Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, EXPECTED_FIRST);
    EXPECT_TRUE(seen[0].style & wxICON_WARNING);
    EXPECT_EQ(seen[1].message, EXPECTED_SECOND);
    EXPECT_TRUE(seen[1].style & wxICON_ERROR);
    EXPECT_EQ(seen[1].title, "KeloViewer");
    EXPECT_EQ(wxGetApp().Form(), nullptr);
}

int main(int argc, char** argv) {
    GuiRunOptions options;
    options.display = OWN_DEPTH8_DISPLAY ? OwnDisplay::Depth8 : OwnDisplay::WindowManager;
    return RunGuiTests(argc, argv, options);
}
