// The viewer on a desktop that scales windows by 2 (GDK_SCALE=2): the back buffer has the
// render area's device pixels and the screen shows them one for one; the scene is the one
// the same desktop without a scale shows at twice the size; the texel under the pointer is
// the one drawn there; the UV layout's zoom and pan keep what is under the pointer under it.
// The run sets GDK_SCALE=2 itself; its pointer moves are the X server's, in device pixels.

#include <gtest/gtest.h>
#include <wx/image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "GuiHarness.h"
#include "ImageFiles.h"
#include "SknFiles.h"
#include "TempDir.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CRenderControl.h"
#include "app/CToolBoxDlg.h"
#include "app/CViewerApp.h"
#include "framework/RenderDevice.h"
#include "scene/CSceneManager.h"

// Last: X11's macros (None, Status) would meet names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

using namespace kelo;

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

// The texture: 8 x 8 texels, each of its own colour, which tells where it lies.
constexpr int kTexels = 8;

uint32_t TexelColour(int x, int y) {
    return static_cast<uint32_t>(40 + 25 * x) << 16 | static_cast<uint32_t>(40 + 25 * y) << 8 |
           0x80;
}

CAppForm& Form() {
    return *wxGetApp().Form();
}
CAppFrameWnd& Frame() {
    return *wxGetApp().MainFrame();
}
CSceneManager& Scene() {
    return wxGetApp().Scene();
}
CRenderControl& Control() {
    return *Form().RenderControl();
}
Display* X() {
    return static_cast<Display*>(wxGetX11Display());
}

double Scale() {
    return Control().ContentScale();
}

// The render area made `logical` pixels in size, and a frame drawn at it.
bool SetArea(wxSize logical) {
    const wxSize now = Control().GetClientSize();
    Frame().SetClientSize(Frame().GetClientSize() + (logical - now));
    return PumpUntil([&] {
        PumpFrames(1);
        const RenderDevice* device = Form().Device();
        const wxSize device_pixels(static_cast<int>(std::lround(logical.x * Scale())),
                                   static_cast<int>(std::lround(logical.y * Scale())));
        return Control().GetClientSize() == logical && device != nullptr &&
               device->Width() == device_pixels.x && device->Height() == device_pixels.y;
    });
}

// The scale every window of the display has, as a desktop setting changes it.
bool SetWindowScale(int scale) {
    gdk_x11_display_set_window_scale(gdk_display_get_default(), scale);
    return PumpUntil([&] {
        PumpFrames(1);
        return Scale() == scale && Form().Device()->PixelScale() == static_cast<float>(scale);
    });
}

// The screen's pixels of `rect` (X server coordinates), top row first.
TestImage GrabScreen(const wxRect& rect) {
    TestImage image;
    XSync(X(), False);
    XImage* pixels =
        XGetImage(X(), DefaultRootWindow(X()), rect.x, rect.y, static_cast<unsigned>(rect.width),
                  static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    if (pixels == nullptr) {
        return image;
    }
    image.width = rect.width;
    image.height = rect.height;
    image.rgba.resize(static_cast<size_t>(rect.width) * rect.height * 4);
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const unsigned long pixel = XGetPixel(pixels, x, y);
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * rect.width + x) * 4];
            p[0] = static_cast<uint8_t>(pixel >> 16);
            p[1] = static_cast<uint8_t>(pixel >> 8);
            p[2] = static_cast<uint8_t>(pixel);
            p[3] = 255;
        }
    }
    XDestroyImage(pixels);
    return image;
}

// Pixels whose colour differs between two images of one size (alpha aside), `inset` pixels
// and more from their edges.
int PixelsThatDiffer(const TestImage& a, const TestImage& b, int inset = 0) {
    if (a.width != b.width || a.height != b.height) {
        return a.width * a.height;
    }
    int differ = 0;
    for (int y = inset; y < a.height - inset; ++y) {
        for (int x = inset; x < a.width - inset; ++x) {
            const size_t at = (static_cast<size_t>(y) * a.width + x) * 4;
            differ += a.rgba[at] != b.rgba[at] || a.rgba[at + 1] != b.rgba[at + 1] ||
                      a.rgba[at + 2] != b.rgba[at + 2];
        }
    }
    return differ;
}

// The render area's top-left corner on the screen in the X server's (device) pixels: where
// the screen shows the back buffer, near where the toolkit's logical place of it puts it
// (the toolkit rounds the window manager's device positions to logical ones). None when the
// screen shows it nowhere near. The theme may round the sunken frame's corners over the area's
// corners: the pixels within kFrameCorner of the edges are left out.
constexpr int kFrameCorner = 4;

std::optional<wxPoint> DeviceOrigin() {
    const TestImage back = ViewBackBuffer();
    const wxPoint logical = Control().ClientToScreen(wxPoint(0, 0));
    const wxPoint guess(static_cast<int>(std::lround(logical.x * Scale())),
                        static_cast<int>(std::lround(logical.y * Scale())));
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const wxPoint at = guess + wxPoint(dx, dy);
            if (PixelsThatDiffer(back, GrabScreen(wxRect(at, wxSize(back.width, back.height))),
                                 kFrameCorner) == 0) {
                return at;
            }
        }
    }
    return std::nullopt;
}

TestImage Picture() {
    wxImage picture;
    if (!Form().CapturePicture(picture)) {
        return {};
    }
    TestImage image;
    image.width = picture.GetWidth();
    image.height = picture.GetHeight();
    const unsigned char* rgb = picture.GetData();
    for (int i = 0; i < image.width * image.height; ++i) {
        image.rgba.insert(image.rgba.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255});
    }
    return image;
}

// The pointer to `device` of the render area's back buffer, and frames until the view has
// seen it there; where that is on the screen, none when it could not be put there.
std::optional<wxPoint> PointerAt(wxPoint device) {
    // The picture still, so that the screen can be matched to the back buffer.
    PumpFrames(1);
    const std::optional<wxPoint> origin = DeviceOrigin();
    if (!origin) {
        ADD_FAILURE() << "the screen does not show the back buffer";
        return std::nullopt;
    }
    const wxPoint screen = *origin + device;
    XTestFakeMotionEvent(X(), -1, screen.x, screen.y, CurrentTime);
    XFlush(X());
    // The toolkit rounds the server's position to its logical pixels.
    const auto there = [&] {
        const wxPoint at = wxGetMousePosition();
        return std::abs(at.x * Scale() - screen.x) <= Scale() &&
               std::abs(at.y * Scale() - screen.y) <= Scale();
    };
    if (!PumpUntil(there) || !PumpFrames(2)) {
        return std::nullopt;
    }
    return screen;
}

std::string PointerStatus() {
    return Frame().StatusText(CAppFrameWnd::STATUS_POINTER);
}

class HiDpi : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Scale(), 2.0) << "the run sets GDK_SCALE=2";
        ASSERT_TRUE(Scene().MeshLoaded());
        // The Tool Box may lie over the view on the small screen a scale of 2 leaves.
        if (CToolBoxDlg* toolBox = Form().ToolBox()) {
            toolBox->Hide();
        }
        Frame().Raise();
        Form().SetUvLayout(false);
        Scene().Settings().SetLighting(false);
        Scene().Camera().SetAngles(0.0f, 0.0f);
        Scene().Camera().SetDistance(2.0f);
        ASSERT_TRUE(SetArea(kArea));
    }

    const wxSize kArea{200, 150};
};

}  // namespace

TEST_F(HiDpi, TheBackBufferHasTheDevicePixelsAndTheScreenShowsThemOneForOne) {
    const RenderDevice& device = *Form().Device();
    EXPECT_EQ(device.Width(), 2 * kArea.x);
    EXPECT_EQ(device.Height(), 2 * kArea.y);
    EXPECT_EQ(device.PixelScale(), 2.0f);
    EXPECT_EQ(ViewBackBuffer().width, 2 * kArea.x);
    // The window system may take a moment to show the frame presented last.
    std::optional<wxPoint> origin;
    EXPECT_TRUE(PumpUntil([&] { return (origin = DeviceOrigin()).has_value(); }));
    if (origin) {
        KeepShot(GrabScreen(wxRect(*origin, wxSize(device.Width(), device.Height()))),
                 "hidpi-screen");
    }
}

TEST_F(HiDpi, TheSceneIsTheOneOfTwiceTheSizeWithoutAScale) {
    const TestImage scaled = Picture();
    ASSERT_EQ(scaled.width, 2 * kArea.x);
    ASSERT_EQ(scaled.height, 2 * kArea.y);

    ASSERT_TRUE(SetWindowScale(1));
    ASSERT_TRUE(SetArea(kArea * 2));
    const TestImage plain = Picture();
    ASSERT_EQ(plain.width, scaled.width);
    ASSERT_EQ(plain.height, scaled.height);
    EXPECT_EQ(PixelsThatDiffer(plain, scaled), 0);
    KeepShot(plain, "hidpi-scene-at-1");
    KeepShot(scaled, "hidpi-scene-at-2");

    ASSERT_TRUE(SetWindowScale(2));
    ASSERT_TRUE(SetArea(kArea));
    EXPECT_EQ(PixelsThatDiffer(Picture(), scaled), 0);
}

TEST_F(HiDpi, TheTexelUnderThePointerIsTheOneDrawnThere) {
    // Where each texel shows: the middle of its pixels in the back buffer.
    const TestImage back = Picture();
    std::map<uint32_t, std::pair<long, long>> sums;
    std::map<uint32_t, int> counts;
    for (int y = 0; y < back.height; ++y) {
        for (int x = 0; x < back.width; ++x) {
            const uint8_t* p = &back.rgba[(static_cast<size_t>(y) * back.width + x) * 4];
            const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
            sums[rgb].first += x;
            sums[rgb].second += y;
            ++counts[rgb];
        }
    }
    int checked = 0;
    for (int ty = 0; ty < kTexels; ty += 3) {
        for (int tx = 0; tx < kTexels; tx += 3) {
            const uint32_t colour = TexelColour(tx, ty);
            if (counts[colour] < 64) {
                continue;
            }
            SCOPED_TRACE("texel " + std::to_string(tx) + ", " + std::to_string(ty));
            const wxPoint middle(static_cast<int>(sums[colour].first / counts[colour]),
                                 static_cast<int>(sums[colour].second / counts[colour]));
            ASSERT_TRUE(PointerAt(middle).has_value());
            const std::string status = PointerStatus();
            const std::string::size_type at = status.find("texel (");
            ASSERT_NE(at, std::string::npos) << status;
            int x = -1;
            int y = -1;
            ASSERT_EQ(std::sscanf(status.c_str() + at, "texel (%d, %d)", &x, &y), 2) << status;
            EXPECT_EQ(x, tx) << status;
            EXPECT_EQ(y, ty) << status;
            ++checked;
        }
    }
    EXPECT_GE(checked, 4) << "the square shows too few texels";
}

TEST_F(HiDpi, TheUvLayoutsZoomAndPanKeepWhatIsUnderThePointer) {
    Form().SetUvLayout(true);
    ASSERT_TRUE(PumpFrames(2));
    const auto uvAtPointer = [] {
        float u = -1.0f;
        float v = -1.0f;
        std::sscanf(PointerStatus().c_str(), "u %f v %f", &u, &v);
        return std::pair{u, v};
    };
    // A texel of the fitted layout is some 30 device pixels: a tenth of one is near enough.
    const wxPoint device(2 * kArea.x / 3, 2 * kArea.y / 3);
    const std::optional<wxPoint> from = PointerAt(device);
    ASSERT_TRUE(from.has_value());
    const auto [u0, v0] = uvAtPointer();
    ASSERT_GT(u0, 0.0f) << PointerStatus();
    const float near = 0.1f / kTexels;

    WheelNotch(true);
    ASSERT_TRUE(PumpUntil([] { return Form().UvLayout().Zoom() > 1.0f; }));
    ASSERT_TRUE(PumpFrames(2));
    const auto [u1, v1] = uvAtPointer();
    EXPECT_NEAR(u1, u0, near);
    EXPECT_NEAR(v1, v0, near);

    // A drag of 40 x 30 logical pixels takes the picture with the pointer.
    DragPointer(*from, *from + wxPoint(80, 60));
    ASSERT_TRUE(PumpUntil([] { return !Form().PanningUvLayout(); }));
    ASSERT_TRUE(PumpFrames(2));
    const auto [u2, v2] = uvAtPointer();
    EXPECT_NEAR(u2, u0, near);
    EXPECT_NEAR(v2, v0, near);
    Form().UvLayout().Fit();
    Form().SetUvLayout(false);
}

int main(int argc, char** argv) {
    setenv("GDK_SCALE", "2", 1);
    const TempDir dir;
    g_dir = dir.Path();
    // A square that fills most of the view, facing it.
    SknMesh square = SknMesh::Square();
    for (auto& v : square.vertices) {
        v.x *= 1.2f;
        v.y *= 1.2f;
    }
    const std::string text = SknText(square);
    WriteFile(g_dir / "m-kelo-HEAD-01.skn", std::vector<uint8_t>(text.begin(), text.end()));
    std::vector<uint32_t> colours;
    for (int y = 0; y < kTexels; ++y) {
        for (int x = 0; x < kTexels; ++x) {
            colours.push_back(TexelColour(x, y));
        }
    }
    WriteFile(g_dir / "Ctexels.bmp", EncodeBmp(TestImage::Pattern(kTexels, kTexels, colours)));
    GuiRunOptions options;
    options.appArgs = {"--dir", g_dir.string()};
    return RunGuiTests(argc, argv, options);
}
