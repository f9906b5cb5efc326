#pragma once

#include "viewer/Location.h"
#include "viewer/Prefetch.h"

#include <QSize>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace viewer {

class TPictureQueue;

// What creating the main window does first, begun before any window (and perhaps the
// QApplication) exists: reading a location and rendering its current picture for a screen of
// a given size, on a worker. The main window made for that location takes the list over, and
// the picture when its screen has that size; otherwise both are dropped.
class TEarlyStart {
public:
    // Begins it for `location` and a screen of `screen` device pixels; nothing when no thread
    // can be had.
    [[nodiscard]] static std::shared_ptr<TEarlyStart> Begin(const QString& location, QSize screen);

    // The list read for `location`, once read (waiting at most `waitMs`); its picture goes to
    // `pictures` when it was rendered for a screen of `screen`. Nothing for another location or
    // a read that outlasts the wait. Taken once.
    [[nodiscard]] std::optional<TListedLocation> Take(const QString& location, QSize screen, TPictureQueue& pictures,
                                                      int waitMs);

private:
    QString Location;
    QSize Screen;
    std::mutex Guard;
    std::condition_variable Read;
    std::optional<TListedLocation> Listed;
    // The worker's until Listed is set, then the taker's.
    Prefetcher Render;
};

}  // namespace viewer
