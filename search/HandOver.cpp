/*
 * Picks the pace from its arguments alone, keeping no state; the first test that matches decides.
 */
#include "search/HandOver.h"

namespace search {

HandOver HandOverDue(bool handedOverBefore, bool anythingWaiting, int rowsWaiting, qint64 msSinceLast,
                     bool previousPending)
{
    if (!anythingWaiting)
        return HandOver::NotYet;
    if (!handedOverBefore)
        return HandOver::PostAndWait;
    // Tested before the interval, so 2500 rows go out even after 1 ms.
    if (rowsWaiting >= HandOverMaxRows)
        return previousPending ? HandOver::PostAndWait : HandOver::Post;
    if (msSinceLast >= HandOverIntervalMs && !previousPending)
        return HandOver::Post;
    return HandOver::NotYet;
}

}  // namespace search
