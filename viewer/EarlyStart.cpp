#include "viewer/EarlyStart.h"

#include "base/Detached.h"
#include "viewer/PictureQueue.h"

#include <QImage>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <utility>

namespace viewer {

std::shared_ptr<TEarlyStart> TEarlyStart::Begin(const QString& location, QSize screen)
{
    auto early = std::make_shared<TEarlyStart>();
    early->Location = location;
    early->Screen = screen;
    // The render makes Qt objects on its threads, and Qt takes the first thread that asks for
    // its thread data for the program's main thread: this one must ask first.
    (void)QThread::currentThread();
    const bool started = base::RunDetached([early] {
        TListedLocation listed = ReadLocation(early->Location);
        if (!listed.ListUnreadable && !listed.Images.empty()) {
            const auto index = size_t(std::clamp(listed.CurrentIndex, 0, int(listed.Images.size()) - 1));
            // With the settings every run starts with.
            early->Render.Start(listed.Images[index].FullPath(), decoder::DecodeMode::Fast, true, QImage(),
                                early->Screen);
        }
        const std::lock_guard lock(early->Guard);
        early->Listed = std::move(listed);
        early->Read.notify_all();
    });
    return started ? early : nullptr;
}

std::optional<TListedLocation> TEarlyStart::Take(const QString& location, QSize screen, TPictureQueue& pictures,
                                                 int waitMs)
{
    if (location != Location)
        return std::nullopt;
    std::unique_lock lock(Guard);
    if (!Read.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return Listed.has_value(); }))
        return std::nullopt;
    // A picture for another screen size is dropped with the rest.
    if (screen == Screen)
        pictures.TakeOver(Render);
    return std::exchange(Listed, std::nullopt);
}

}  // namespace viewer
