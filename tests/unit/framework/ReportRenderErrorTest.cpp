/*
 * Pins the text RenderErrorMessage gives for each listed code, and the box ReportRenderError
 * builds from that text and a kind number. For the boxes, a capture handler is installed, all rows
 * are reported and the handler is taken out again. The recorded boxes are then compared with the
 * rows by index, so the order of the calls matters.
 */
#include <gtest/gtest.h>

#include "framework/ReportRenderError.h"
#include "platform/MessageBox.h"

using namespace kelo;

namespace {

constexpr const char* kGeneric =
    "Generic application error.\n\nEnable debug output for detailed information.";

struct MessageRow {
    // Unsigned because failure codes have the top bit set; the tests cast it to HRESULT at the
    // call.
    uint32_t code;
    const char* message;
};

// The rows with kGeneric are codes that have no text of their own. Some lie between codes that do,
// such as 0x82000006 and 0x82000007, and zero gets the generic text too.
const MessageRow kMessageRows[] = {
    {0x8007000E, "Not enough memory!"},
    {0x81000002,
     "Enumeration failed. Your system may be in an\nunstable state and need to be rebooted"},
    {0x81000003,
     "Could not find any compatible devices.\n\nTry enabling the reference rasterizer "
     "using\nEnableRefRast.reg."},
    {0x81000004, "Could not find any compatible Direct3D\ndevices."},
    {0x82000000, "Generic initialization error.\n\nEnable debug output for detailed information."},
    {0x82000001, "No DirectDraw"},
    {0x82000002, "Could not set Cooperative Level"},
    {0x82000003, "No Direct3D"},
    {0x82000004, "No 3D Device"},
    {0x82000005, "No ZBuffer"},
    {0x82000008, "No primary"},
    {0x82000009, "No Clipper"},
    {0x8200000A, "Bad display mode"},
    {0x8200000B, "No backbuffer"},
    {0x8200000C, "Non-zero ref count"},
    {0x8200000D, "No render target"},
    {0x8200000E,
     "This sample requires a 16-bit (or higher) display mode\nto run in a window.\n\nPlease "
     "switch your desktop settings accordingly."},
    {0x8876017C, "There was insufficient video memory to use the\nhardware device."},
    {0x82000006, kGeneric},
    {0x82000007, kGeneric},
    {0x8200000F, kGeneric},
    {0x80070057, kGeneric},
    {0x80004005, kGeneric},
    {0x887601C2, kGeneric},
    {0x00000000, kGeneric},
    {0x81000001, kGeneric},
};

TEST(ReportRenderErrorTest, EveryCodeHasItsMessage) {
    for (const MessageRow& row : kMessageRows) {
        EXPECT_EQ(RenderErrorMessage(static_cast<HRESULT>(row.code), 0), row.message)
            << std::hex << row.code;
    }
}

TEST(ReportRenderErrorTest, KindAddsItsTextAndIconInTheBox) {
    struct Row {
        uint32_t code;
        // Kind 1 appends the exit notice and is the only one here with style 0x10. Kinds 2 and 3
        // append their own notices with 0x30. The others, 0, 7 and -1, append nothing and also use
        // 0x30.
        int kind;
        std::string text;
        unsigned style;
    };
    const Row rows[] = {
        {0x82000007, 1, std::string(kGeneric) + "\n\nThis sample will now exit.", 0x10},
        {0x8200000E, 2,
         std::string(RenderErrorMessage(static_cast<HRESULT>(0x8200000Eu), 0)) +
             "\n\nSwitching to software rasterizer.",
         0x30},
        {0x82000004, 3, "No 3D Device\n\nCan't do fullscreen mode.", 0x30},
        {0x82000005, 0, "No ZBuffer", 0x30},
        {0x8007000E, 7, "Not enough memory!", 0x30},
        {0x8007000E, -1, "Not enough memory!", 0x30},
    };
    platform::MessageBoxCapture capture;
    platform::SetMessageBoxHandler(&capture);
    for (const Row& row : rows) {
        EXPECT_EQ(ReportRenderError(static_cast<HRESULT>(row.code), row.kind), platform::IDOK);
    }
    // The handler points at a local, so it is detached before that goes out of scope.
    platform::SetMessageBoxHandler(nullptr);
    const auto boxes = capture.Boxes();
    // Has to hold before the loop, which uses the index of a box to read rows.
    ASSERT_EQ(boxes.size(), std::size(rows));
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].text, rows[i].text) << "row " << i;
        EXPECT_EQ(boxes[i].caption, "KeloViewer");
        EXPECT_EQ(boxes[i].style, rows[i].style) << "row " << i;
        EXPECT_FALSE(boxes[i].ownedByMainWindow);
    }
}

}  // namespace
