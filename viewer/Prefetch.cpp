#include "viewer/Prefetch.h"

#include "viewer/ScreenPicture.h"

#include "imagelist/DiskNames.h"

#include <chrono>

namespace viewer {

namespace {

template <typename T>
bool Finished(const std::future<T>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

Prefetcher::~Prefetcher()
{
    Abandon();
}

void Prefetcher::Abandon()
{
    DropRunning();
    for (Abandoned& job : Dropped)
        job.Running.wait();
    Dropped.clear();
}

Prefetcher::FileStamp Prefetcher::StampOf(const QString& path)
{
    return imagelist::StatOnDisk(path);
}

void Prefetcher::DropRunning()
{
    if (!Running.valid())
        return;
    *Flag = true;
    Dropped.push_back({std::move(Running), std::move(Flag)});
}

void Prefetcher::Start(const QString& path, DecodeMode mode, bool zoomToScreen, const QImage& logo, QSize screen)
{
    const Request request{path, mode, zoomToScreen, screen};
    if (Running.valid() && Pending == request)
        return;
    DropRunning();
    Reap();
    Pending = request;
    ++StartedCount;
    Flag = std::make_shared<CancelFlag>(false);
    Running = std::async(std::launch::async, [request, logo, flag = Flag] {
        Result result;
        if (*flag)
            return result;
        // Taken before decoding: a file that changes meanwhile no longer matches afterwards.
        result.Stamp = StampOf(request.Path);
        result.Render.Buffer = QImage(request.Screen, QImage::Format_RGB32);
        if (result.Render.Buffer.isNull())
            return result;
        result.Render.SizeText = RenderScreenPicture(request.Path, request.Mode, request.ZoomToScreen, logo,
                                                     result.Render.Buffer, flag.get());
        // Half drawn, or the logo in place of the picture: never handed over.
        if (*flag)
            result.Render = {};
        return result;
    });
}

void Prefetcher::Reap()
{
    std::erase_if(Dropped, [](const Abandoned& job) { return Finished(job.Running); });
}

bool Prefetcher::Ready(const QString& path, DecodeMode mode, bool zoomToScreen, QSize screen) const
{
    return Running.valid() && Pending == Request{path, mode, zoomToScreen, screen} && Finished(Running);
}

bool Prefetcher::Poll()
{
    Reap();
    return Running.valid() && !Finished(Running);
}

std::optional<ScreenRender> Prefetcher::Take(const QString& path, DecodeMode mode, bool zoomToScreen, QSize screen)
{
    if (!Running.valid() || !(Pending == Request{path, mode, zoomToScreen, screen}))
        return std::nullopt;
    Result result = Running.get();
    if (result.Render.Buffer.isNull() || !(result.Stamp == StampOf(path)))
        return std::nullopt;
    return std::move(result.Render);
}

}  // namespace viewer
