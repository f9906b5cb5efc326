#include "viewer/Prefetch.h"

#include "viewer/ScreenPicture.h"

#include <QFileInfo>

#include <chrono>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace viewer {

namespace {

long CurrentThreadId()
{
#ifdef Q_OS_LINUX
    return long(syscall(SYS_gettid));
#else
    return 0;
#endif
}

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
    Waiting = false;
    if (Running.valid()) {
        Drop(*Flag);
        Dropped.push_back({std::move(Running), std::move(Flag)});
    }
    for (Abandoned& job : Dropped)
        job.Running.wait();
    Dropped.clear();
}

Prefetcher::FileStamp Prefetcher::StampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified()};
}

void Prefetcher::Start(const QString& path, DecodeMode mode, bool zoomToScreen, const QImage& logo, QSize screen)
{
    const Request request{path, mode, zoomToScreen, screen};
    if ((Running.valid() || Waiting) && Pending == request)
        return;
    if (Running.valid()) {
        Drop(*Flag);
        Dropped.push_back({std::move(Running), std::move(Flag)});
    }
    Pending = request;
    PendingLogo = logo;
    Waiting = true;
    Reap();
    if (SlotFree())
        Launch();
}

void Prefetcher::Drop(JobState& job)
{
    job.Abandoned = true;
    // Linux gives every thread its own nice value: the abandoned decode yields to the others.
#ifdef Q_OS_LINUX
    if (const long thread = job.Thread)
        setpriority(PRIO_PROCESS, id_t(thread), 19);
#endif
}

void Prefetcher::Launch()
{
    Waiting = false;
    ++StartedCount;
    Flag = std::make_shared<JobState>();
    Running = std::async(std::launch::async, [request = Pending, logo = PendingLogo, flag = Flag] {
        Result result;
        // Either the requester sees the id and lowers the priority, or this sees the flag.
        flag->Thread = CurrentThreadId();
        if (flag->Abandoned)
            return result;
        // Taken before decoding: a file that changes meanwhile no longer matches afterwards.
        result.Stamp = StampOf(request.Path);
        result.Render.Buffer = QImage(request.Screen, QImage::Format_RGB32);
        if (result.Render.Buffer.isNull())
            return result;
        result.Render.SizeText = RenderScreenPicture(request.Path, request.Mode, request.ZoomToScreen, logo,
                                                     result.Render.Buffer, &flag->Abandoned);
        if (flag->Abandoned)
            result.Render.Buffer = QImage();  // half drawn, or the logo in place of the picture
        return result;
    });
    PendingLogo = QImage();
}

void Prefetcher::Reap()
{
    std::erase_if(Dropped, [](const Abandoned& job) { return Finished(job.Running); });
}

bool Prefetcher::SlotFree() const
{
    return std::ssize(Dropped) + (Running.valid() ? 1 : 0) < MaxRunning;
}

bool Prefetcher::Ready(const QString& path, DecodeMode mode, bool zoomToScreen, QSize screen) const
{
    return Running.valid() && Pending == Request{path, mode, zoomToScreen, screen} && Finished(Running);
}

bool Prefetcher::Poll()
{
    Reap();
    if (Waiting && SlotFree())
        Launch();
    return Waiting || (Running.valid() && !Finished(Running));
}

std::optional<ScreenRender> Prefetcher::Take(const QString& path, DecodeMode mode, bool zoomToScreen, QSize screen)
{
    if (!(Pending == Request{path, mode, zoomToScreen, screen}))
        return std::nullopt;
    // The caller renders it itself now.
    Waiting = false;
    if (!Running.valid())
        return std::nullopt;
    Result result = Running.get();
    if (result.Render.Buffer.isNull() || !(result.Stamp == StampOf(path)))
        return std::nullopt;
    return std::move(result.Render);
}

}  // namespace viewer
