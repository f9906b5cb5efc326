#pragma once

#include "decoder/JpegDecoder.h"
#include "viewer/Prefetch.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>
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

// What the queue runs on; a test gives its own clock, renders and workers, and polls itself.
struct QueueParts {
    Prefetcher::Parts Renders;  // the clock the queue keeps its times on, too
    // A 4 ms timer looks for a finished render while one is awaited; without it the owner
    // calls Tick (a test, at the moments it chooses).
    bool PollTimer = true;
    // The platform's key repeat interval in ms; 0: the style hints' (QGuiApplication).
    int RepeatMs = 0;
    // The window whose navigation keys step the queue: its key events say whether a key is
    // auto-repeated. None: the pace of the steps says it.
    QObject* Keys = nullptr;

    // The parts of the program, watching the keys of `window`.
    [[nodiscard]] static QueueParts WithKeysOf(QObject* window)
    {
        QueueParts parts;
        parts.Keys = window;
        return parts;
    }
};

// Decides which picture renders when, so that the window never waits for a file: the picture a
// further step would show renders ahead while one is on screen; a step onto a picture that is
// not ready yet leaves the picture on screen and hands the stepped-to one over once rendered.
// While a key is held (auto-repeat) one render runs at a time and each is shown when done, so
// held keys see a picture about once per render; once the keys have stopped the stepped-to
// picture comes within one and a half renders of the last key. A flick of keys pressed one by
// one wants the picture it ends on: each key starts the render of its own picture at once, so
// that one comes a render after the last key. No call on the user's files is made on the
// thread that uses the queue: renders and the look whether a file rendered ahead is unchanged
// run on workers, and a worker stuck in a file that never answers is left behind.
class TPictureQueue : public QObject {
    Q_OBJECT

public:
    explicit TPictureQueue(PictureSource source, QObject* parent = nullptr, QueueParts parts = {});
    ~TPictureQueue() override;

    // How a navigation key came: Unknown when the caller cannot tell (a call of the command),
    // then the key events of QueueParts::Keys or the pace of the steps say it.
    enum class KeyKind { Unknown, Pressed, AutoRepeat };

    enum class StepOutcome {
        Ready,     // rendered and checked: Show hands it over at once
        OnScreen,  // back onto the picture on screen
        Awaited,   // comes through PictureReady once rendered
    };

    // A navigation key onto entry `index`.
    StepOutcome Step(int index, KeyKind key = KeyKind::Unknown);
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
    // What the poll timer does every 4 ms: hands over a finished render, drops one on the way
    // that the rules give up. For an owner without the timer (QueueParts::PollTimer).
    void Tick() { PollAwaited(); }

    // True while a stepped-to picture is being rendered; the screen keeps the one before.
    [[nodiscard]] bool Waiting() const { return AwaitingPicture; }
    // The entry whose picture is on screen; -1: none.
    [[nodiscard]] int Shown() const { return ShownIndex; }
    // How many pictures were rendered in the background so far.
    [[nodiscard]] int RendersStarted() const { return Ahead.RendersStarted(); }
    // The entry the background render is for; -1: none.
    [[nodiscard]] int Rendering() const { return RenderingIndex; }
    // Whether the queue looks for a finished render (the poll timer runs, or would).
    [[nodiscard]] bool Polling() const { return PollWanted; }
    // Whether the last key was taken for a held one (auto-repeat).
    [[nodiscard]] bool KeyHeld() const { return LastKeyHeld; }

    // How long a step waits for the look at a file rendered ahead before it leaves the
    // picture to come later, in ms: a local disk answers in microseconds.
    static constexpr int RecheckWaitMs = 8;
    // How long the screen waits for a new picture while keys are pressed one by one before a
    // render on the way is shown again, in ms: a flick is over well within it, while keys
    // that go on pressed one by one onto slow pictures still see one now and then.
    static constexpr int FlickWaitMs = 1000;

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
    void StartPolling();
    void StopPolling();
    void PollAwaited();
    // The render on the way is kept (shown when done) rather than dropped for the stepped-to
    // picture.
    [[nodiscard]] bool KeepOnTheWay();
    // Whether the key at `now` is one of a held key: what its event said, else its pace.
    [[nodiscard]] bool Held(KeyKind key, qint64 now);
    [[nodiscard]] qint64 Now() const;
    [[nodiscard]] qint64 RepeatMs() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ShowAwaited();
    void ShowOnTheWay();
    // The keys have paused while a picture short of the stepped-to one renders.
    void KeysPaused();
    // How long without a key counts as the keys having stopped, in ms.
    [[nodiscard]] qint64 KeyPauseMs() const;

    PictureSource Source;
    QueueParts Parts;
    Prefetcher Ahead;
    QTimer* AwaitPoll = nullptr;  // none without QueueParts::PollTimer
    bool PollWanted = false;
    bool AwaitingPicture = false;
    bool StartPosted = false;

    // The scheduling of held keys, times in ms since Began on the parts' clock.
    std::chrono::steady_clock::time_point Began;
    int TargetIndex = -1;     // the stepped-to entry
    int CheckedIndex = -1;    // a step found its picture rendered and unchanged just now
    int ShownIndex = -1;      // the entry whose picture is on screen; -1: none
    int RenderingIndex = -1;  // the entry the background render is for; -1: none
    qint64 RenderStartedAt = 0;
    qint64 RenderMs = 0;          // how long the last background render seen to end took; 0: unknown
    qint64 LastStepAt = -100000;  // the last navigation key
    qint64 StepGapMs = 0;         // between the last two navigation keys
    qint64 PaceGapsMs[3] = {100000, 100000, 100000};  // between the last four keys, newest first
    bool LastKeyHeld = false;                         // the last key was one of a held key
    bool HeldRun = false;                             // a key said auto-repeated, and no pause since
    qint64 WaitSince = 0;                             // the screen waits for a new picture since
    // The key event being delivered to QueueParts::Keys: whether it is auto-repeated; when.
    std::optional<bool> KeyEventRepeat;
    qint64 KeyEventAt = 0;
    bool PauseHandled = false;       // the pause after the last key was looked at
    bool DroppedSinceShown = false;  // a render on the way was dropped since the last picture
};

}  // namespace viewer
