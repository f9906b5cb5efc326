/*
 * Pins down with fixed numbers where a picture or the logo lands on a screen, and how the status
 * line and size text are put together and cut. Each test passes literal values to a function and
 * compares the result, with no window. The table tests trace their row, so a failure names its
 * case.
 */
#include "viewer/FitRect.h"
#include "support/QStringPrint.h"
#include "viewer/ScreenPicture.h"
#include "viewer/StatusText.h"

#include <gtest/gtest.h>

using viewer::FitRect;
using viewer::FitRectangle;

// Fractions are dropped: 3000x2000 becomes 1024 wide and 2000 * 1024 / 3000 = 682 high, with (768
// - 682) / 2 = 43 above. Without zoom a small picture keeps its size, and a very flat one may end
// up with height 0.
TEST(FitRect, PlacesPicturesOnA1024x768Screen)
{
    struct Case {
        int w, h;
        bool zoom;
        FitRectangle want;  // left, top, width, height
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
        const FitRectangle r = FitRect(c.w, c.h, 1024, 768, c.zoom);
        EXPECT_EQ(r.Left, c.want.Left);
        EXPECT_EQ(r.Top, c.want.Top);
        EXPECT_EQ(r.Width, c.want.Width);
        EXPECT_EQ(r.Height, c.want.Height);
    }
}

TEST(FitRect, HugePicturesDoNotOverflow)
{
    // 65535 * 65535 is past a signed 32-bit int. The square is limited by the screen's height, so
    // both sides become 4320.
    const FitRectangle r = FitRect(65535, 65535, 7680, 4320, true);
    EXPECT_EQ(r.Width, 4320);
    EXPECT_EQ(r.Height, 4320);
}

TEST(LogoPosition, CentresAndLiftsBy31)
{
    // (1024 - 243) / 2 gives 390, and 768 / 2 - 31 gives 353.
    EXPECT_EQ(viewer::LogoPosition(1024, 768, 243), QPoint(390, 353));
}

TEST(StatusLine, NumberCountMarkFolderNameSize)
{
    const imagelist::ImageEntry marked{"/bilder/", "IMG_0042.JPG", true};
    const imagelist::ImageEntry plain{"/bilder/", "IMG_0042.JPG", false};
    struct Case {
        imagelist::ImageEntry entry;
        bool fullPath;
        QString size;
        QString want;
    };
    // clang-format off
    const Case cases[] = {
        {marked, false, " (1600x1200)", "[7/120] \u2022 IMG_0042.JPG (1600x1200)"},
        {plain, false, " (1600x1200)", "[7/120] IMG_0042.JPG (1600x1200)"},
        {plain, true, "", "[7/120] /bilder/IMG_0042.JPG"},
        {marked, true, "", "[7/120] \u2022 /bilder/IMG_0042.JPG"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.toStdString());
        // The index counts from zero, so 6 shows as 7; the size text brings its own leading space.
        EXPECT_EQ(viewer::StatusLine(c.entry, 6, "/120] ", c.fullPath, c.size), c.want);
    }
}

TEST(StatusLine, LongFolderIsCutBeforeTheName)
{
    const imagelist::ImageEntry entry{QString(400, 'f') + "/", "a.jpg", false};
    const QString line = viewer::StatusLine(entry, 0, "/1] ", true, "");
    // The cut at 255 takes the folder's slash but leaves the five characters of the name whole.
    EXPECT_EQ(line.size(), 255 + 5);
    EXPECT_TRUE(line.endsWith("fa.jpg"));
}

TEST(SizeText, CutToFifteen)
{
    EXPECT_EQ(viewer::SizeText(1600, 1200), u" (1600x1200)"_qs);
    EXPECT_EQ(viewer::SizeText(10000, 1), u" (10000x1)"_qs);
    EXPECT_EQ(viewer::SizeText(65535, 65535), u" (65535x65535)"_qs);
    // The full text would have 16 characters, so the closing bracket is lost.
    EXPECT_EQ(viewer::SizeText(123456, 123456).size(), 15);
}
