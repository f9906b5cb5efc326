#pragma once

#include "imagelist/DiskNames.h"
#include "viewer/JpegDecoder.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <future>
#include <memory>
#include <optional>
#include <vector>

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
class Prefetcher {
public:
    Prefetcher() = default;
    ~Prefetcher();  // abandons every render still running and waits for it to let go
    Prefetcher(const Prefetcher&) = delete;
    Prefetcher& operator=(const Prefetcher&) = delete;

    // Starts rendering `path` in the background, unless exactly that render runs or is done
    // already. Never waits for a render.
    void Start(const QString& path, DecodeMode mode, bool zoomToScreen, const QImage& logo, QSize screen);

    // Whether the render for exactly these arguments has finished, so that Take returns at once.
    [[nodiscard]] bool Ready(const QString& path, DecodeMode mode, bool zoomToScreen, QSize screen) const;

    // Forgets abandoned renders that have ended. True while the render for the current request
    // still runs.
    bool Poll();

    // The render started for exactly these arguments, once finished (waits for it while it
    // runs; nothing when it has not started yet), when the file is still the one it was when
    // the render began: same device, inode, change time, size and modification time. Hands it over: a second call gets
    // nothing.
    [[nodiscard]] std::optional<ScreenRender> Take(const QString& path, DecodeMode mode, bool zoomToScreen,
                                                   QSize screen);

    // How many renders were started so far, abandoned ones included.
    [[nodiscard]] int RendersStarted() const { return StartedCount; }

    // Abandons every render under way and returns once their threads have let go of them:
    // within a row of blocks, however large or hostile the file. For when no result can be
    // wanted any more (the program quits); the destructor does it too.
    void Abandon();

private:
    struct Request {
        QString Path;
        DecodeMode Mode = DecodeMode::Fast;
        bool ZoomToScreen = true;
        QSize Screen;
        friend bool operator==(const Request&, const Request&) = default;
    };
    // Which file it was and how it was: device, inode and change time as well as size and
    // modification time, so neither another file put in its place nor a rewrite in place
    // that kept size and time passes for the rendered one.
    using FileStamp = imagelist::DiskStat;
    struct Result {
        ScreenRender Render;
        FileStamp Stamp;
    };
    // Whether a render is still wanted, shared with the render: checked before the decode
    // begins and by the decode itself.
    using AbandonFlag = std::shared_ptr<CancelFlag>;
    struct Abandoned {
        std::future<Result> Running;
        AbandonFlag Flag;
    };

    static FileStamp StampOf(const QString& path);
    void DropRunning();
    void Reap();

    Request Pending;
    std::future<Result> Running;
    AbandonFlag Flag;
    std::vector<Abandoned> Dropped;
    int StartedCount = 0;
};

}  // namespace viewer
