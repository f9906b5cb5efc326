#pragma once

#include "base/DiskNames.h"
#include "decoder/JpegDecoder.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace viewer {

// The screen picture of one file, as RenderScreenPicture draws it.
struct ScreenRender {
    QImage Buffer;
    QString SizeText;
};

// Renders pictures in the background: the one the user will most likely look at next while
// the current one is on screen, and the one a burst of keys ends on while the keys are still
// coming. Its result is used only for exactly the same file, settings and screen, and only
// while the file is unchanged.
//
// A new request abandons a render for other arguments that still runs: its decode is told to
// stop and ends within a row of blocks, and its picture is dropped. That is cheap enough that a
// burst of requests needs neither a limit on running renders nor a lower priority for the
// abandoned ones: each request starts at once.
//
// Renders run on detached threads and nobody ever waits for one that was abandoned: a read
// from a share whose server went away never returns, and the program must still be able to
// go on and to quit.
class Prefetcher {
public:
    // When a render ended and how long ago that is; tests give their own clock. Called on the
    // render threads as well.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Draws the picture of `path` into the screen-sized `buffer` and says its size text (empty
    // for the logo), as decoder::RenderScreenPicture does; on a worker.
    using Renderer = std::function<QString(const QString& path, decoder::DecodeMode mode, bool zoomToScreen,
                                           const QImage& logo, QImage& buffer, const decoder::CancelFlag* cancel)>;
    // Which file a path leads to and how it is: compared before and after a render, and again
    // by Recheck; on a worker.
    using FileLook = std::function<base::DiskStat(const QString& path)>;
    // Runs a render or a look on a worker nobody waits for; false when none could be started.
    using Worker = std::function<bool(std::function<void()> work)>;

    // What the renders run on. A test gives its own clock, renders, files and workers, and so
    // decides what ends when.
    struct Parts {
        Clock Now = std::chrono::steady_clock::now;
        Renderer Render = DefaultRender;
        FileLook Look = base::StatOnDisk;
        Worker Run = DefaultRun;
    };

    explicit Prefetcher(Clock clock = std::chrono::steady_clock::now) { Use.Now = std::move(clock); }
    explicit Prefetcher(Parts parts) : Use(std::move(parts)) {}
    ~Prefetcher();  // abandons every render still running, without waiting for it
    Prefetcher(const Prefetcher&) = delete;
    Prefetcher& operator=(const Prefetcher&) = delete;

    // Starts rendering `path` in the background, unless exactly that render runs or is done
    // already. Never waits for a render.
    void Start(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, const QImage& logo, QSize screen);

    // Whether the render for exactly these arguments has finished and its file was found
    // unchanged since the last Recheck, so that Hand returns at once.
    [[nodiscard]] bool Ready(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, QSize screen) const;

    // Has the file of the finished render for these arguments looked at again, on a worker:
    // Ready is false until it answers. A changed file drops the render, so that Start begins
    // a new one. Nothing to do for a render still running, nor for one that ended less than
    // FreshMs ago: it looks at its file when done.
    void Recheck(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, QSize screen);

    // The render for exactly these arguments once Ready, without touching the file: for the
    // GUI thread. A render of a file that changed while it was decoded hands over nothing.
    // AwaitReady waits at most `ms` for the render and the look at its file to end.
    [[nodiscard]] std::optional<ScreenRender> Hand(const QString& path, decoder::DecodeMode mode, bool zoomToScreen,
                                                   QSize screen);
    bool AwaitReady(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, QSize screen, int ms);
    // Whether the render for exactly these arguments has finished, checked or not.
    [[nodiscard]] bool Rendered(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, QSize screen) const;

    // True while the render for the current request still runs, or its file is being looked
    // at again.
    bool Poll();

    // The render started for exactly these arguments, once finished (waits for it while it
    // runs, so not for the GUI thread; nothing when it has not started yet), when the file is still the one it was when
    // the render began: same device, inode, change time, size and modification time. Hands it over: a second call gets
    // nothing.
    [[nodiscard]] std::optional<ScreenRender> Take(const QString& path, decoder::DecodeMode mode, bool zoomToScreen,
                                                   QSize screen);

    // How long the look a render took at its file when it ended counts as a fresh one, in ms.
    static constexpr int FreshMs = 200;

    // How many renders were started so far, abandoned ones included.
    [[nodiscard]] int RendersStarted() const { return StartedCount; }

    // Takes over the render `other` has running or done, as if this one had started it: a
    // Start for the same arguments then keeps it. What this one had running is abandoned.
    void TakeOver(Prefetcher& other);

    // Abandons every render under way and returns at once: each is told to stop (within a row
    // of blocks, however large or hostile the file) and its thread ends on its own, also one
    // stuck in a read that never answers. For when no result can be wanted any more.
    void Abandon();

private:
    struct Request {
        QString Path;
        decoder::DecodeMode Mode = decoder::DecodeMode::Fast;
        bool ZoomToScreen = true;
        QSize Screen;
        friend bool operator==(const Request&, const Request&) = default;
    };
    // Which file it was and how it was: device, inode and change time as well as size and
    // modification time, so neither another file put in its place nor a rewrite in place
    // that kept size and time passes for the rendered one.
    using FileStamp = base::DiskStat;
    struct Result {
        ScreenRender Render;
        FileStamp Stamp;
    };
    // What a render's thread shares with the queue: the result once done, and the state of
    // the last look at its file.
    struct Job;
    // Whether a render is still wanted, shared with the render: checked before the decode
    // begins and by the decode itself.
    using AbandonFlag = std::shared_ptr<decoder::CancelFlag>;

    static QString DefaultRender(const QString& path, decoder::DecodeMode mode, bool zoomToScreen, const QImage& logo,
                                 QImage& buffer, const decoder::CancelFlag* cancel);
    static bool DefaultRun(std::function<void()> work);
    void DropRunning();
    [[nodiscard]] bool Finished() const;

    Parts Use;
    Request Pending;
    std::shared_ptr<Job> Running;
    int StartedCount = 0;
};

// Waits at most `ms` until no render thread of any Prefetcher runs any more, abandoned ones
// included; true when none does. For programs that end through the teardown of their static
// objects (the tests), which a render still drawing must not see.
bool AwaitRunningRenders(int ms);

}  // namespace viewer
