/*
 * Checks when a search hands its collected rows to the window, and when it must also wait. The
 * decision takes all it needs as arguments, elapsed time included, so a plain table of cases
 * covers it without a clock, thread or window.
 */
#include "search/HandOver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using search::HandOver;
using search::HandOverIntervalMs;
using search::HandOverMaxRows;

TEST(HandOverDue, PacesTheBatchesByTimeAndByTheWindowsProgress)
{
    // The limits come from the header, and the cases sit on their edges: one millisecond short of
    // the interval gives NotYet, the interval itself gives Post.
    struct Case {
        const char* what;
        bool before;
        bool waiting;
        int rows;
        qint64 ms;
        bool pending;
        HandOver want;
    };
    // clang-format off
    const Case cases[] = {
        {"the start folder goes at once and the walk waits for it", false, true, 0, 0, false, HandOver::PostAndWait},
        {"nothing collected", true, false, 0, 1000, false, HandOver::NotYet},
        {"too soon", true, true, 10, HandOverIntervalMs - 1, false, HandOver::NotYet},
        {"time is up", true, true, 10, HandOverIntervalMs, false, HandOver::Post},
        {"time is up, the window still busy", true, true, 10, HandOverIntervalMs, true, HandOver::NotYet},
        {"a full batch goes early", true, true, HandOverMaxRows, 0, false, HandOver::Post},
        {"a full batch behind a busy window waits", true, true, HandOverMaxRows, 0, true, HandOver::PostAndWait},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(search::HandOverDue(c.before, c.waiting, c.rows, c.ms, c.pending), c.want);
    }
}

}  // namespace
