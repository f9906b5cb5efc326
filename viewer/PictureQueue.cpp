#include "viewer/PictureQueue.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <utility>

namespace viewer {

namespace {

// How long the key event being delivered stands for the step it makes, in ms: the step comes
// at once, in the same delivery.
constexpr qint64 KeyEventAgeMs = 100;
// A gap between keys that ends a held key, in ms, at least: a repeat comes late now and then
// (a busy window, an X server's interval longer than the platform says), and a hand that let
// go of a key takes longer to press it again.
constexpr qint64 HeldRunGapMs = 100;

}  // namespace

TPictureQueue::TPictureQueue(PictureSource source, QObject* parent, QueueParts parts)
    : QObject(parent), Source(std::move(source)), Parts(std::move(parts)), Ahead(Parts.Renders),
      Began(Parts.Renders.Now())
{
    if (Parts.PollTimer) {
        // Looks for an awaited picture rendered in the background well within a frame.
        AwaitPoll = new QTimer(this);
        AwaitPoll->setInterval(4);
        AwaitPoll->setTimerType(Qt::PreciseTimer);
        connect(AwaitPoll, &QTimer::timeout, this, &TPictureQueue::PollAwaited);
    }
    if (Parts.Keys)
        Parts.Keys->installEventFilter(this);
}

TPictureQueue::~TPictureQueue() = default;

qint64 TPictureQueue::Now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Parts.Renders.Now() - Began).count();
}

qint64 TPictureQueue::RepeatMs() const
{
    if (Parts.RepeatMs > 0)
        return Parts.RepeatMs;
    // The rate is keys per second; X11's own default is 25.
    const int rate = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                         ? QGuiApplication::styleHints()->keyboardAutoRepeatRate()
                         : 0;
    return rate > 0 ? std::max(1000 / rate, 1) : 40;
}

bool TPictureQueue::eventFilter(QObject* watched, QEvent* event)
{
    // A navigation key is a shortcut: the ShortcutOverride is its event the window gets before
    // the command runs; the key itself reaches the window only when no shortcut took it.
    if (watched == Parts.Keys) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            KeyEventRepeat = static_cast<QKeyEvent*>(event)->isAutoRepeat();
            KeyEventAt = Now();
            break;
        case QEvent::KeyRelease:
            KeyEventRepeat.reset();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TPictureQueue::StartPolling()
{
    PollWanted = true;
    if (AwaitPoll)
        AwaitPoll->start();
}

void TPictureQueue::StopPolling()
{
    PollWanted = false;
    if (AwaitPoll)
        AwaitPoll->stop();
}

QString TPictureQueue::PathOf(int index) const
{
    return index >= 0 ? Source.PathOf(index) : QString();
}

bool TPictureQueue::IsReady(int index) const
{
    const PictureSettings settings = Source.Settings();
    return index >= 0 && Ahead.Ready(PathOf(index), settings.Mode, settings.ZoomToScreen, settings.Screen);
}

std::optional<ScreenRender> TPictureQueue::HandOver(int index)
{
    const PictureSettings settings = Source.Settings();
    return Ahead.Hand(PathOf(index), settings.Mode, settings.ZoomToScreen, settings.Screen);
}

void TPictureQueue::StartRender(int index)
{
    const PictureSettings settings = Source.Settings();
    const int startedBefore = Ahead.RendersStarted();
    Ahead.Start(PathOf(index), settings.Mode, settings.ZoomToScreen, settings.Logo, settings.Screen);
    // Asked again for the render that runs already: it keeps its start time.
    if (Ahead.RendersStarted() != startedBefore || RenderingIndex != index)
        RenderStartedAt = Now();
    RenderingIndex = index;
}

void TPictureQueue::Recheck(int index)
{
    const PictureSettings settings = Source.Settings();
    Ahead.Recheck(PathOf(index), settings.Mode, settings.ZoomToScreen, settings.Screen);
}

void TPictureQueue::PrefetchAfter(int index)
{
    // Nothing to poll for until a key steps onto a picture that is not ready yet.
    if (const std::optional<int> next = Source.NextAfter(index))
        StartRender(*next);
}

void TPictureQueue::Abandon()
{
    AwaitingPicture = false;
    RenderingIndex = -1;
    StopPolling();
    Ahead.Abandon();
}

void TPictureQueue::ShowNone()
{
    AwaitingPicture = false;
    DroppedSinceShown = false;
    RenderingIndex = -1;
    ShownIndex = -1;
    TargetIndex = -1;
}

std::optional<ScreenRender> TPictureQueue::Show(int index, int waitMs)
{
    // Whatever a burst of keys left waiting, this picture comes now.
    AwaitingPicture = false;
    DroppedSinceShown = false;
    TargetIndex = index;
    StartRender(index);
    // A picture rendered ahead a while ago is handed over only while its file is unchanged.
    if (std::exchange(CheckedIndex, -1) != index)
        Recheck(index);
    const PictureSettings settings = Source.Settings();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const qint64 left = std::max<qint64>(waitMs - waited.elapsed(), 0);
        if (Ahead.AwaitReady(PathOf(index), settings.Mode, settings.ZoomToScreen, settings.Screen, int(left))) {
            if (std::optional<ScreenRender> render = HandOver(index)) {
                ShownIndex = index;
                RenderingIndex = -1;
                return render;
            }
        }
        if (!Ahead.Poll() && !IsReady(index))
            StartRender(index);  // the file changed: render it as it is now
        if (waited.elapsed() >= waitMs)
            break;
    }
    // Not there in time (a large picture, a slow or dead share): it comes when done.
    WaitSince = Now();
    AwaitingPicture = true;
    StartPolling();
    return std::nullopt;
}

bool TPictureQueue::Held(KeyKind key, qint64 now)
{
    const std::optional<bool> repeated = std::exchange(KeyEventRepeat, std::nullopt);
    if (key == KeyKind::Unknown && repeated && now - KeyEventAt <= KeyEventAgeMs)
        key = *repeated ? KeyKind::AutoRepeat : KeyKind::Pressed;
    // A held key goes on until the keys pause. X11 without detectable auto-repeat sends each
    // repeat as a release and a press, and Qt takes a pair for a repeat only when the press is
    // in already: within a held key, keys said to be pressed are repeats as well.
    if (StepGapMs > std::max<qint64>(2 * RepeatMs(), HeldRunGapMs))
        HeldRun = false;
    if (key == KeyKind::AutoRepeat)
        HeldRun = true;
    if (HeldRun || key == KeyKind::Pressed)
        return HeldRun;
    // Auto-repeat comes at the platform's even pace, which no hand keeps up: a key held after
    // three gaps of about one repeat interval (a late key makes the next one early, so the
    // gaps are taken together).
    const qint64 gaps = std::accumulate(std::begin(PaceGapsMs), std::end(PaceGapsMs), qint64(0));
    return 5 * gaps <= 6 * qint64(std::size(PaceGapsMs)) * RepeatMs();
}

TPictureQueue::StepOutcome TPictureQueue::Step(int index, KeyKind key)
{
    const qint64 now = Now();
    StepGapMs = now - LastStepAt;
    LastStepAt = now;
    std::copy_backward(std::begin(PaceGapsMs), std::end(PaceGapsMs) - 1, std::end(PaceGapsMs));
    PaceGapsMs[0] = StepGapMs;
    LastKeyHeld = Held(key, now);
    PauseHandled = false;
    TargetIndex = index;
    const PictureSettings settings = Source.Settings();
    // Only the look at a file rendered ahead is waited for, never a render: a render that ends
    // meanwhile would otherwise change what a burst of keys renders.
    const bool rendered = Ahead.Rendered(PathOf(index), settings.Mode, settings.ZoomToScreen, settings.Screen);
    Recheck(index);
    if (rendered
        && Ahead.AwaitReady(PathOf(index), settings.Mode, settings.ZoomToScreen, settings.Screen, RecheckWaitMs)) {
        CheckedIndex = index;
        return StepOutcome::Ready;
    }
    if (index == ShownIndex) {
        // Back onto the picture on screen: nothing to wait for.
        AwaitingPicture = false;
        PrefetchAfter(index);
        return StepOutcome::OnScreen;
    }
    if (!AwaitingPicture)
        WaitSince = now;
    AwaitingPicture = true;
    if (KeepOnTheWay()) {
        StartPolling();
        return StepOutcome::Awaited;
    }
    // Keys that are already waiting come before this posted call, so keys that come together
    // start one render, for the picture they end on.
    if (!StartPosted) {
        StartPosted = true;
        QMetaObject::invokeMethod(this, &TPictureQueue::StartAwaited, Qt::QueuedConnection);
    }
    return StepOutcome::Awaited;
}

bool TPictureQueue::RenderOnTheWay()
{
    if (RenderingIndex < 0 || RenderingIndex == ShownIndex)
        return false;
    // A picture behind the one on screen, or past the stepped-to one, would be a step back.
    const bool between = ShownIndex < TargetIndex ? ShownIndex < RenderingIndex && RenderingIndex <= TargetIndex
                                                  : TargetIndex <= RenderingIndex && RenderingIndex < ShownIndex;
    if (!between)
        return false;
    return IsReady(RenderingIndex) || Ahead.Poll();
}

bool TPictureQueue::KeepOnTheWay()
{
    if (!RenderOnTheWay())
        return false;
    // A held key: the picture rendering now is shown when done, so held keys see a picture
    // about once per render instead of each key abandoning the render under way.
    if (LastKeyHeld || IsReady(RenderingIndex))
        return true;
    // Keys pressed one by one: any of them may be the last, and the picture it steps to must
    // not wait for another. A render on the way that ends about now holds it back by a tenth
    // of a render at most; one already late by more (a larger file) may take much longer.
    const qint64 now = Now();
    if (RenderMs > 0 && std::abs(RenderStartedAt + RenderMs - now) <= RenderMs / 10)
        return true;
    // Keys that go on and on still see a picture now and then.
    return now - WaitSince >= FlickWaitMs;
}

void TPictureQueue::StartAwaited()
{
    StartPosted = false;
    if (!AwaitingPicture)
        return;
    // A later key of the burst may have come back to a render that is under way.
    if (!KeepOnTheWay())
        StartRender(TargetIndex);
    StartPolling();
}

qint64 TPictureQueue::KeyPauseMs() const
{
    // A key repeat and a bit: auto-repeated keys come at an even pace, so a key that is this
    // late means the key was let go.
    return std::clamp<qint64>(StepGapMs + StepGapMs / 4 + 5, 20, 150);
}

void TPictureQueue::PollAwaited()
{
    const bool busy = Ahead.Poll();
    if (!AwaitingPicture) {
        if (!busy)
            StopPolling();
        return;
    }
    const qint64 now = Now();
    if (RenderingIndex >= 0 && IsReady(RenderingIndex)) {
        RenderMs = std::max<qint64>(now - RenderStartedAt, 1);
        if (RenderingIndex == TargetIndex)
            ShowAwaited();
        else
            ShowOnTheWay();
        return;
    }
    if (!busy) {
        // Nothing renders for the wait (the render failed to start, was taken elsewhere, or
        // its file changed).
        if (!StartPosted)
            StartRender(TargetIndex);
        return;
    }
    if (RenderingIndex == TargetIndex)
        return;
    // A render on the way that takes far longer than renders do sits on a slow or dead file:
    // the stepped-to picture must not wait for it, keys or no keys.
    const qint64 overdueMs = RenderMs > 0 ? 4 * RenderMs + 100 : 1000;
    if (now - RenderStartedAt > overdueMs) {
        StartRender(TargetIndex);
        return;
    }
    if (!PauseHandled && now - LastStepAt >= KeyPauseMs()) {
        PauseHandled = true;
        KeysPaused();
    }
}

void TPictureQueue::KeysPaused()
{
    // The keys have stopped while a picture on the way renders. Finishing it first is fine
    // while the stepped-to one still ends within one and a half renders of the last key;
    // otherwise it is dropped for the stepped-to one, at most once per picture shown, so that
    // keys that only seem to have stopped cannot starve the screen.
    const qint64 onTheWayEnds = std::max(Now(), RenderStartedAt + RenderMs);
    if (RenderMs > 0 && onTheWayEnds + RenderMs <= LastStepAt + 3 * RenderMs / 2)
        return;
    if (DroppedSinceShown)
        return;
    DroppedSinceShown = true;
    StartRender(TargetIndex);
}

void TPictureQueue::ShowAwaited()
{
    std::optional<ScreenRender> render = HandOver(TargetIndex);
    if (!render) {
        // Changed while it rendered: rendered again as it is now.
        StartRender(TargetIndex);
        return;
    }
    AwaitingPicture = false;
    ShownIndex = TargetIndex;
    DroppedSinceShown = false;
    RenderingIndex = -1;
    emit PictureReady(TargetIndex, *render);
    PrefetchAfter(TargetIndex);
}

void TPictureQueue::ShowOnTheWay()
{
    const int index = RenderingIndex;
    // A file changed while it rendered is passed by: rendering it here would stall the keys.
    if (std::optional<ScreenRender> render = HandOver(index)) {
        ShownIndex = index;
        DroppedSinceShown = false;
        WaitSince = Now();
        emit PictureReady(index, *render);
    }
    StartRender(TargetIndex);
}

}  // namespace viewer
