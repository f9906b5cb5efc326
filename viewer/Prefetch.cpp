#include "viewer/Prefetch.h"

#include "decoder/ScreenPicture.h"

#include "base/Detached.h"
#include "base/DiskNames.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace viewer {

namespace {

// The render threads still running, abandoned ones included. Never destroyed: a detached
// thread may end after the program's static objects are gone.
struct RunningRenders {
    std::mutex Guard;
    std::condition_variable Ended;
    int Count = 0;
};

RunningRenders& Renders()
{
    static auto* renders = new RunningRenders;
    return *renders;
}

// Counts a render thread for as long as it runs.
class RenderThreadCount {
public:
    RenderThreadCount()
    {
        const std::lock_guard lock(Renders().Guard);
        ++Renders().Count;
    }
    ~RenderThreadCount()
    {
        const std::lock_guard lock(Renders().Guard);
        --Renders().Count;
        Renders().Ended.notify_all();
    }
    RenderThreadCount(const RenderThreadCount&) = delete;
    RenderThreadCount& operator=(const RenderThreadCount&) = delete;
};

using SteadyClock = std::chrono::steady_clock;

}  // namespace

bool AwaitRunningRenders(int ms)
{
    std::unique_lock lock(Renders().Guard);
    return Renders().Ended.wait_for(lock, std::chrono::milliseconds(ms), [] { return Renders().Count == 0; });
}

struct Prefetcher::Job {
    enum class Check { Unchanged, Looking, Changed };

    std::mutex Guard;
    std::condition_variable Done;
    bool Finished = false;
    SteadyClock::time_point FinishedAt;
    Result Outcome;
    Check FileCheck = Check::Unchanged;
    AbandonFlag Flag = std::make_shared<decoder::CancelFlag>(false);
};

Prefetcher::~Prefetcher()
{
    Abandon();
}

void Prefetcher::Abandon()
{
    DropRunning();
}

QString Prefetcher::DefaultRender(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, const QImage& logo,
                                  QImage& buffer, const decoder::CancelFlag* cancel)
{
    return decoder::RenderScreenPicture(path, mode, zoomToScreen, logo, buffer, cancel);
}

bool Prefetcher::DefaultRun(std::function<void()> work)
{
    return base::RunDetached(std::move(work));
}

void Prefetcher::DropRunning()
{
    if (!Running)
        return;
    // The thread keeps its share of the job and lets go of it whenever it ends.
    *Running->Flag = true;
    Running.reset();
}

bool Prefetcher::Finished() const
{
    if (!Running)
        return false;
    const std::lock_guard lock(Running->Guard);
    return Running->Finished;
}

void Prefetcher::Start(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, const QImage& logo,
                       QSize screen)
{
    const Request request{path, mode, zoomToScreen, screen};
    if (Running && Pending == request)
        return;
    DropRunning();
    Pending = request;
    ++StartedCount;
    Running = std::make_shared<Job>();
    // Without a thread the render never ends, as one stuck on a dead share: the queue gives up on it.
    auto count = std::make_shared<RenderThreadCount>();
    (void)Use.Run([request, image = logo, job = Running, now = Use.Now, render = Use.Render, look = Use.Look,
                   count = std::move(count)]() mutable {
        Result result;
        if (!*job->Flag) {
            // Taken before decoding and again after it: a file that changes meanwhile does not
            // pass for the rendered one.
            result.Stamp = look(request.Path);
            result.Render.Buffer = decoder::NewScreenBuffer(request.Screen);
            if (!result.Render.Buffer.isNull()) {
                result.Render.SizeText = render(request.Path, request.Mode, request.ZoomToScreen, image,
                                                result.Render.Buffer, job->Flag.get());
            }
            // Half drawn, or the logo in place of the picture: never handed over.
            if (*job->Flag || !(result.Stamp == look(request.Path)))
                result.Render = {};
        }
        image = QImage();
        {
            const std::lock_guard lock(job->Guard);
            job->Outcome = std::move(result);
            job->Finished = true;
            job->FinishedAt = now();
            job->Done.notify_all();
        }
        // The last thing the thread does: a program that waits for its renders may end after it.
        job.reset();
        count.reset();
    });
}

void Prefetcher::TakeOver(Prefetcher& other)
{
    if (&other == this || !other.Running)
        return;
    DropRunning();
    Pending = std::move(other.Pending);
    Running = std::move(other.Running);
    ++StartedCount;
}

bool Prefetcher::Rendered(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, QSize screen) const
{
    return Running && Pending == Request{path, mode, zoomToScreen, screen} && Finished();
}

bool Prefetcher::Ready(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, QSize screen) const
{
    if (!Running || !(Pending == Request{path, mode, zoomToScreen, screen}))
        return false;
    const std::lock_guard lock(Running->Guard);
    return Running->Finished && Running->FileCheck == Job::Check::Unchanged;
}

void Prefetcher::Recheck(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, QSize screen)
{
    if (!Running || !(Pending == Request{path, mode, zoomToScreen, screen}))
        return;
    {
        const std::lock_guard lock(Running->Guard);
        if (!Running->Finished || Running->FileCheck == Job::Check::Looking)
            return;
        // The render looked at its file when it ended: just now, that look is as good as a new one.
        if (Running->FileCheck == Job::Check::Unchanged
            && Use.Now() - Running->FinishedAt < std::chrono::milliseconds(FreshMs))
            return;
        Running->FileCheck = Job::Check::Looking;
    }
    const bool started = Use.Run([path, job = Running, look = Use.Look, count = std::make_shared<RenderThreadCount>()] {
        FileStamp stamp;
        {
            const std::lock_guard lock(job->Guard);
            stamp = job->Outcome.Stamp;
        }
        const bool same = stamp == look(path);
        const std::lock_guard lock(job->Guard);
        job->FileCheck = same ? Job::Check::Unchanged : Job::Check::Changed;
        job->Done.notify_all();
    });
    if (!started) {
        // No look without a thread: the render's own look when it ended stands.
        const std::lock_guard lock(Running->Guard);
        Running->FileCheck = Job::Check::Unchanged;
    }
}

bool Prefetcher::AwaitReady(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, QSize screen, int ms)
{
    if (!Running || !(Pending == Request{path, mode, zoomToScreen, screen}))
        return false;
    const std::shared_ptr<Job> job = Running;
    std::unique_lock lock(job->Guard);
    job->Done.wait_for(lock, std::chrono::milliseconds(ms),
                       [&job] { return job->Finished && job->FileCheck != Job::Check::Looking; });
    return job->Finished && job->FileCheck == Job::Check::Unchanged;
}

bool Prefetcher::Poll()
{
    if (!Running)
        return false;
    const std::lock_guard lock(Running->Guard);
    if (Running->FileCheck == Job::Check::Changed) {
        // Nothing to hand over any more: the next Start renders the file as it is now.
        *Running->Flag = true;
        Running.reset();
        return false;
    }
    return !Running->Finished || Running->FileCheck == Job::Check::Looking;
}

std::optional<ScreenRender> Prefetcher::Hand(const QString& path, decoder::DecodeMode mode, bool zoomToScreen,
                                             QSize screen)
{
    if (!Ready(path, mode, zoomToScreen, screen))
        return std::nullopt;
    Result result;
    {
        const std::lock_guard lock(Running->Guard);
        result = std::move(Running->Outcome);
    }
    Running.reset();
    if (result.Render.Buffer.isNull())
        return std::nullopt;
    return std::move(result.Render);
}

std::optional<ScreenRender> Prefetcher::Take(const QString& path, decoder::DecodeMode mode, bool zoomToScreen,
                                             QSize screen)
{
    if (!Running || !(Pending == Request{path, mode, zoomToScreen, screen}))
        return std::nullopt;
    Result result;
    {
        std::unique_lock lock(Running->Guard);
        Running->Done.wait(lock, [this] { return Running->Finished; });
        result = std::move(Running->Outcome);
    }
    Running.reset();
    if (result.Render.Buffer.isNull() || !(result.Stamp == Use.Look(path)))
        return std::nullopt;
    return std::move(result.Render);
}

}  // namespace viewer
