#pragma once

#include "decoder/JpegDecoder.h"
#include "viewer/Prefetch.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace viewer {

// How pictures are rendered at the moment; a render for other settings is never handed over.
struct PictureSettings {
    decoder::DecodeMode Mode = decoder::DecodeMode::Fast;
    bool ZoomToScreen = true;
    QSize Screen;
    QImage Logo;
};

// What the queue needs to know about the list it walks through.
struct PictureSource {
    std::function<QString(int)> PathOf;                // the file of entry i
    std::function<std::optional<int>(int)> NextAfter;  // where a further step from i would go
    std::function<PictureSettings()> Settings;
};

// Decides which picture renders when, so that the window never waits for a file: the picture a
// further step would show renders ahead while one is on screen; a step onto a picture that is
// not ready yet leaves the picture on screen and hands the stepped-to one over once rendered;
// during a burst of keys one render runs at a time and each is shown when done (held keys see
// a picture about once per render), and once the keys have stopped the stepped-to picture
// comes within one and a half renders of the last key. No call on the user's files is made on
// the thread that uses the queue: renders and the look whether a file rendered ahead is
// unchanged run on workers, and a worker stuck in a file that never answers is left behind.
class TPictureQueue : public QObject {
    Q_OBJECT

public:
    explicit TPictureQueue(PictureSource source, QObject* parent = nullptr);
    ~TPictureQueue() override;

    enum class StepOutcome {
        Ready,     // rendered and checked: Show hands it over at once
        OnScreen,  // back onto the picture on screen
        Awaited,   // comes through PictureReady once rendered
    };

    // A navigation key onto entry `index`.
    StepOutcome Step(int index);
    // Entry `index` now: its picture when it is rendered (or renders) within `waitMs`; else
    // nothing, and it comes through PictureReady once done, the screen keeping what it shows.
    std::optional<ScreenRender> Show(int index, int waitMs);
    // Nothing of the list is on screen any more (it is empty, or was replaced).
    void ShowNone();
    // Starts rendering the picture of entry `index`, or the one a further step from it would
    // show, in the background.
    void Prefetch(int index) { StartRender(index); }
    // Takes over a render begun before the queue existed (Prefetcher::TakeOver): a Prefetch of
    // the entry it renders keeps it.
    void TakeOver(Prefetcher& render) { Ahead.TakeOver(render); }
    void PrefetchAfter(int index);
    // Gives up every render; for quitting, where a stuck one must not be waited for.
    void Abandon();

    // True while a stepped-to picture is being rendered; the screen keeps the one before.
    [[nodiscard]] bool Waiting() const { return AwaitingPicture; }
    // The entry whose picture is on screen; -1: none.
    [[nodiscard]] int Shown() const { return ShownIndex; }
    // How many pictures were rendered in the background so far.
    [[nodiscard]] int RendersStarted() const { return Ahead.RendersStarted(); }

    // How long a step waits for the look at a file rendered ahead before it leaves the
    // picture to come later, in ms: a local disk answers in microseconds.
    static constexpr int RecheckWaitMs = 8;

signals:
    // The picture of entry `index` is ready to be shown: the awaited one, or one on the way.
    void PictureReady(int index, const viewer::ScreenRender& render);

private:
    [[nodiscard]] QString PathOf(int index) const;
    [[nodiscard]] bool IsReady(int index) const;
    std::optional<ScreenRender> HandOver(int index);
    void StartRender(int index);
    void Recheck(int index);
    [[nodiscard]] bool RenderOnTheWay();
    void StartAwaited();
    void PollAwaited();
    void ShowAwaited();
    void ShowOnTheWay();
    // The keys have paused while a picture short of the stepped-to one renders.
    void KeysPaused();
    // How long without a key counts as the keys having stopped, in ms.
    [[nodiscard]] qint64 KeyPauseMs() const;

    PictureSource Source;
    Prefetcher Ahead;
    QTimer* AwaitPoll = nullptr;
    bool AwaitingPicture = false;
    bool StartPosted = false;

    // The scheduling of held keys, times in ms on Clock.
    QElapsedTimer Clock;
    int TargetIndex = -1;     // the stepped-to entry
    int CheckedIndex = -1;    // a step found its picture rendered and unchanged just now
    int ShownIndex = -1;      // the entry whose picture is on screen; -1: none
    int RenderingIndex = -1;  // the entry the background render is for; -1: none
    qint64 RenderStartedAt = 0;
    qint64 RenderMs = 0;             // how long the last background render seen to end took; 0: unknown
    qint64 LastStepAt = -100000;     // the last navigation key
    qint64 StepGapMs = 0;            // between the last two navigation keys
    bool PauseHandled = false;       // the pause after the last key was looked at
    bool DroppedSinceShown = false;  // a render on the way was dropped since the last picture
};

}  // namespace viewer
