#pragma once

#include <QtGlobal>

// How the search walk paces what it hands over to the window.
namespace search {

// Rows show in the window at least this often while a search runs.
constexpr qint64 HandOverIntervalMs = 40;
// The most rows one hand-over appends, so appending them keeps the window busy for well under
// a frame; a walk that gets that far ahead of the window waits for it.
constexpr int HandOverMaxRows = 2500;

enum class HandOver {
    NotYet,       // keep collecting
    Post,         // hand over and walk on while the window takes the rows
    PostAndWait,  // hand over and wait until the window has taken them
};

// When the walk hands what it collected over to the window. The first folder goes at once and
// the walk waits for it, so the window shows that the search runs before anything is found
// and a stop asked for at once ends the walk at its first entry. Later hand-overs come every
// HandOverIntervalMs while the window has taken the one before; they wait only when
// HandOverMaxRows rows pile up behind a hand-over the window has not taken yet.
// (false, true, 0, 0, false) -> PostAndWait; (true, true, 5, 40, false) -> Post;
// (true, true, 5, 40, true) -> NotYet; (true, true, 5000, 1, true) -> PostAndWait.
[[nodiscard]] HandOver HandOverDue(bool handedOverBefore, bool anythingWaiting, int rowsWaiting, qint64 msSinceLast,
                                   bool previousPending);

}  // namespace search
