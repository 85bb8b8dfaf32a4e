// A texture on screen that another program saves again shows its new content within the next
// frames, whether the program writes the file in place or writes a new one and renames it over.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "GuiHarness.h"
#include "ImageFiles.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CRenderControl.h"
#include "app/CViewerApp.h"
#include "platform/MessageBox.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

// A 4 x 4 24-bit bitmap of one colour.
std::string SolidBmp(uint8_t r, uint8_t g, uint8_t b) {
    const std::vector<uint8_t> bytes =
        EncodeBmp(TestImage::Pattern(4, 4, {static_cast<uint32_t>(r << 16 | g << 8 | b)}));
    return std::string(bytes.begin(), bytes.end());
}

// The centre of the picture, on the lit front of the head.
unsigned long CentrePixel() {
    const wxRect rect = wxGetApp().Form()->RenderControl()->GetScreenRect();
    return ScreenPixel(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

bool Dominant(unsigned long rgb, int channel) {
    const int c[3] = {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>(rgb & 0xFF)};
    return c[channel] > 200 && c[(channel + 1) % 3] < 60 && c[(channel + 2) % 3] < 60;
}

// Runs a shell command as the other program would.
void OtherProgram(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace

TEST(LiveReload, ASavedTextureShowsWithinTheNextFramesAndNoBoxAppears) {
    const std::string shown = (g_dir / "Cskin.bmp").string();
    ASSERT_EQ(wxGetApp().Scene().CurrentTexture(), shown);
    ASSERT_TRUE(PumpFrames(3));
    DialogAnswers::Clear();

    // Written to a new file and renamed over the old one, as painters and editors save.
    std::ofstream(g_dir / "red.tmp", std::ios::binary) << SolidBmp(255, 0, 0);
    OtherProgram("mv '" + (g_dir / "red.tmp").string() + "' '" + shown + "'");
    EXPECT_TRUE(PumpUntil([] { return Dominant(CentrePixel(), 0); }, 10000))
        << std::hex << CentrePixel();

    // Written in place.
    std::ofstream(g_dir / "green.tmp", std::ios::binary) << SolidBmp(0, 255, 0);
    OtherProgram("cat '" + (g_dir / "green.tmp").string() + "' > '" + shown + "'");
    EXPECT_TRUE(PumpUntil([] { return Dominant(CentrePixel(), 1); }, 10000))
        << std::hex << CentrePixel();

    EXPECT_TRUE(DialogAnswers::Seen().empty()) << "a save is not a removal";
}

int main(int argc, char** argv) {
    const TempDir dir;
    g_dir = dir.Path();
    for (const char* name : {"m-kelo-HEAD-01.skn", "Cskin.bmp"}) {
        fs::copy_file(fs::path(KELO_SAMPLES_DIR) / name, g_dir / name);
    }
    GuiRunOptions options;
    options.appArgs = {"--dir", g_dir.string()};
    return RunGuiTests(argc, argv, options);
}
