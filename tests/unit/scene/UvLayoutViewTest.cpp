// The UV layout view's framing: fitted with the texture's aspect, zoom about a point keeps
// that point where it was, a pan moves the picture by as many pixels.

#include <gtest/gtest.h>

#include "scene/UvLayoutView.h"

using namespace kelo;

TEST(UvLayoutView, FitsTheTextureWithItsAspectInTheMiddle) {
    const struct {
        int w, h, tw, th;
        float width, height;
    } cases[] = {
        {200, 100, 64, 64, 90.0f, 90.0f},   // square texture, wide area: the height decides
        {200, 100, 128, 32, 180.0f, 45.0f},  // wide texture: the width decides
        {100, 200, 0, 0, 90.0f, 90.0f},     // no texture: a square
    };
    for (const auto& c : cases) {
        UvLayoutView view;
        const PixelRect r = view.TextureRect(c.w, c.h, c.tw, c.th);
        EXPECT_NEAR(r.width, c.width, 1e-3f);
        EXPECT_NEAR(r.height, c.height, 1e-3f);
        EXPECT_NEAR(r.x + r.width / 2, c.w / 2.0f, 1e-3f);
        EXPECT_NEAR(r.y + r.height / 2, c.h / 2.0f, 1e-3f);
        const UvPoint topLeft = view.UvAt(r.x, r.y, r);
        EXPECT_NEAR(topLeft.u, 0.0f, 1e-5f);
        EXPECT_NEAR(topLeft.v, 0.0f, 1e-5f);
    }
}

TEST(UvLayoutView, ZoomKeepsThePointUnderThePointerAndHomeFitsAgain) {
    UvLayoutView view;
    const auto uvAt = [&](float x, float y) {
        return view.UvAt(x, y, view.TextureRect(300, 200, 256, 256));
    };
    const UvPoint before = uvAt(40.0f, 150.0f);
    view.ZoomAbout(2.5f, 40.0f, 150.0f, 300, 200);
    const UvPoint after = uvAt(40.0f, 150.0f);
    EXPECT_NEAR(after.u, before.u, 1e-4f);
    EXPECT_NEAR(after.v, before.v, 1e-4f);
    EXPECT_FLOAT_EQ(view.Zoom(), 2.5f);

    const PixelRect zoomed = view.TextureRect(300, 200, 256, 256);
    view.PanBy(10.0f, -5.0f);
    const PixelRect panned = view.TextureRect(300, 200, 256, 256);
    EXPECT_NEAR(panned.x - zoomed.x, 10.0f, 1e-4f);
    EXPECT_NEAR(panned.y - zoomed.y, -5.0f, 1e-4f);

    for (int i = 0; i < 100; ++i) {
        view.ZoomAbout(2.0f, 0.0f, 0.0f, 300, 200);
    }
    EXPECT_FLOAT_EQ(view.Zoom(), UvLayoutView::kMaxZoom);
    view.Fit();
    EXPECT_FLOAT_EQ(view.Zoom(), 1.0f);
    const PixelRect fitted = view.TextureRect(300, 200, 256, 256);
    EXPECT_NEAR(fitted.x + fitted.width / 2, 150.0f, 1e-4f);
}
