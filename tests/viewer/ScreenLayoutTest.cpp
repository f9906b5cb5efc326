#include "viewer/ScreenLayout.h"

#include <gtest/gtest.h>

using viewer::LayoutFor;
using viewer::ScreenLayout;

TEST(ScreenLayout, FollowsTheScreensSizeAndScale)
{
    struct Case {
        QSize logical;
        qreal ratio;
        int lineHeight;
        ScreenLayout want;
    };
    // A logo 300 pixels wide.
    const Case cases[] = {
        {{1024, 768}, 1.0, 13, {{1024, 768}, 1.0, {362, 353}, 750}},
        {{1024, 600}, 1.0, 14, {{1024, 600}, 1.0, {362, 269}, 581}},
        {{640, 480}, 2.0, 14, {{1280, 960}, 2.0, {490, 449}, 461}},
        // 150 %: 683 x 1.5 = 1024.5 rounds up, as the window is one pixel wider than the screen.
        {{683, 512}, 1.5, 14, {{1025, 768}, 1.5, {362, 353}, 493}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.logical.width() << "x" << c.logical.height() << " at " << c.ratio);
        const ScreenLayout got = LayoutFor(c.logical, c.ratio, 300, c.lineHeight);
        EXPECT_EQ(got.Picture, c.want.Picture);
        EXPECT_EQ(got.PixelRatio, c.want.PixelRatio);
        EXPECT_EQ(got.LogoAt, c.want.LogoAt);
        EXPECT_EQ(got.MessageTop, c.want.MessageTop);
    }
    // The same device pixels at another scale still move the texts.
    EXPECT_EQ(LayoutFor({1024, 768}, 1.0, 300, 14), LayoutFor({1024, 768}, 1.0, 300, 14));
    EXPECT_NE(LayoutFor({512, 384}, 2.0, 300, 14), LayoutFor({1024, 768}, 1.0, 300, 14));
}
