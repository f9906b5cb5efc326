#include "decoder/FitRect.h"
#include "decoder/ScreenPicture.h"
#include "support/QStringPrint.h"

#include <gtest/gtest.h>

using decoder::FitRect;
using decoder::FitRectangle;

TEST(FitRect, PlacesPicturesOnA1024x768Screen)
{
    struct Case {
        int w, h;
        bool zoom;
        decoder::FitRectangle want;  // left, top, width, height
    };
    // clang-format off
    const Case cases[] = {
        {3000, 2000, true, {0, 43, 1024, 682}},
        {3000, 2000, false, {0, 43, 1024, 682}},
        {2000, 3000, true, {256, 0, 512, 768}},
        {640, 480, false, {192, 144, 640, 480}},
        {640, 480, true, {0, 0, 1024, 768}},
        {1023, 767, false, {0, 0, 1023, 767}},
        {10000, 1, true, {0, 384, 1024, 0}},
        {1, 1, true, {128, 0, 768, 768}},
        {1, 1, false, {511, 383, 1, 1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " zoom " << c.zoom);
        const decoder::FitRectangle r = FitRect(c.w, c.h, 1024, 768, c.zoom);
        EXPECT_EQ(r.Left, c.want.Left);
        EXPECT_EQ(r.Top, c.want.Top);
        EXPECT_EQ(r.Width, c.want.Width);
        EXPECT_EQ(r.Height, c.want.Height);
    }
}

TEST(FitRect, HugePicturesDoNotOverflow)
{
    const decoder::FitRectangle r = FitRect(65535, 65535, 7680, 4320, true);
    EXPECT_EQ(r.Width, 4320);
    EXPECT_EQ(r.Height, 4320);
}

TEST(LogoPosition, CentresAndLiftsBy31)
{
    EXPECT_EQ(decoder::LogoPosition(1024, 768, 243), QPoint(390, 353));
}

TEST(SizeText, CutToFifteen)
{
    EXPECT_EQ(decoder::SizeText(1600, 1200), u" (1600x1200)"_qs);
    EXPECT_EQ(decoder::SizeText(10000, 1), u" (10000x1)"_qs);
    EXPECT_EQ(decoder::SizeText(65535, 65535), u" (65535x65535)"_qs);
    EXPECT_EQ(decoder::SizeText(123456, 123456).size(), 15);
}
