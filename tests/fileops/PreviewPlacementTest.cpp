#include "fileops/PreviewPlacement.h"

#include <gtest/gtest.h>

TEST(PreviewPlacement, CentresThePictureButNeverPastTheTopLeftEdge)
{
    struct Row {
        QSize Picture;
        QPoint Want;
    };
    // clang-format off
    const Row rows[] = {
        {{200, 100}, {408, 322}},
        {{201, 101}, {407, 321}},   // 815 / 2 and 643 / 2 truncate
        {{1016, 744}, {0, 0}},      // exactly the screen minus the frame
        {{1100, 100}, {0, 322}},    // wider than the screen
        {{200, 2000}, {408, 0}},    // taller than the screen
        {{1, 1}, {507, 371}},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.Picture.width() << " x " << r.Picture.height());
        const QPoint p = fileops::PreviewPlacement(r.Picture, {1024, 768});
        EXPECT_EQ(p.x(), r.Want.x());
        EXPECT_EQ(p.y(), r.Want.y());
    }
}
