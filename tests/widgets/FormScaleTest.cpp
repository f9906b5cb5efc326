#include "widgets/FormScale.h"

#include <gtest/gtest.h>

#include <vector>

using widgets::CaptionRoom;
using widgets::FormScale;
using widgets::Scaled;

TEST(FormScale, StaysAtOneWhileEverythingFits)
{
    const std::vector<CaptionRoom> captions = {{60, 75}, {75, 75}, {0, 0}};
    EXPECT_EQ(FormScale(captions, 13), 1.0);
    EXPECT_EQ(FormScale(captions, 9), 1.0);
    EXPECT_EQ(FormScale({}, 13), 1.0);
}

TEST(FormScale, TakesTheLargestNeed)
{
    struct Case {
        std::vector<CaptionRoom> captions;
        int lineHeight;
        double want;
    };
    // clang-format off
    const Case cases[] = {
        {{{60, 75}}, 26, 2.0},                   // the line height alone
        {{{87, 75}, {60, 75}}, 14, 88.0 / 75},   // a caption plus its spare pixel beats 14 / 13
        {{{87, 75}, {230, 181}}, 14, 231.0 / 181},
        {{{14, 13}}, 20, 20.0 / 13},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_DOUBLE_EQ(FormScale(c.captions, c.lineHeight), c.want);
    }
}

TEST(FormScale, ScaledCaptionsFitWhereverTheControlSits)
{
    // Rounding both edges must never take the spare pixel away from a caption.
    for (int left = 0; left < 300; ++left) {
        for (int needed : {76, 87, 101, 150}) {
            const double scale = FormScale(std::vector<CaptionRoom>{{needed, 75}}, 13);
            const QRect r = Scaled(QRect(left, 0, 75, 21), scale);
            ASSERT_GE(r.width(), needed) << left << " " << needed;
        }
        // And a caption that fitted at 1 still fits at any larger scale.
        for (double scale : {1.01, 1.077, 1.5}) {
            ASSERT_GE(Scaled(QRect(left, 0, 75, 21), scale).width(), 75) << left << " " << scale;
        }
    }
}

TEST(FormScale, ScalesEdgesSoNeighboursStayTouching)
{
    EXPECT_EQ(Scaled(75, 1.5), 113);
    EXPECT_EQ(Scaled(QRect(188, 150, 75, 21), 1.5), QRect(282, 225, 113, 32));
    EXPECT_EQ(Scaled(QRect(188, 150, 75, 21), 1.0), QRect(188, 150, 75, 21));
    // CSuffixLength sits right at the end of ESuffixLength.
    for (double scale : {1.0, 1.077, 1.2, 1.33, 1.5}) {
        SCOPED_TRACE(scale);
        const QRect edit = Scaled(QRect(48, 80, 21, 21), scale);
        const QRect upDown = Scaled(QRect(69, 80, 15, 21), scale);
        EXPECT_EQ(edit.right() + 1, upDown.left());
        EXPECT_EQ(edit.top(), upDown.top());
        EXPECT_EQ(edit.bottom(), upDown.bottom());
    }
}
