#include "viewer/PictureQueue.h"
#include "support/QStringPrint.h"

#include <QCoreApplication>
#include <QInputDevice>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using viewer::TPictureQueue;
using Key = TPictureQueue::KeyKind;
using Outcome = TPictureQueue::StepOutcome;

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "viewer_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

constexpr int RepeatMs = 40;

// A queue walking a list of photos forwards on the test's own clock, renders and workers: time
// moves only when the test sets it, a render or a look at a file ends only when the test runs
// the workers, and the 4 ms poll happens when the test ticks. No real file is read.
struct Walk {
    std::shared_ptr<qint64> Ms = std::make_shared<qint64>(0);
    // The work the queue gave to workers, not yet run; with Hold off it runs at once.
    std::vector<std::function<void()>> Pending;
    bool Hold = true;
    std::map<QString, qint64> Versions;  // a file's "stat": changed when the version changes
    QObject Keys;                        // the window whose key events the queue watches
    std::unique_ptr<TPictureQueue> Queue;
    struct Arrival {
        int Index;
        QString SizeText;
        qint64 At;
    };
    std::vector<Arrival> Arrived;

    explicit Walk(int count = 200)
    {
        App();
        viewer::QueueParts parts;
        parts.Renders.Now = [ms = Ms] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*ms)); };
        parts.Renders.Render = [this](const QString& path, decoder::DecodeMode, bool, const QImage&, QImage& buffer,
                                      const decoder::CancelFlag*) {
            buffer.fill(Qt::green);
            return QStringLiteral(" (%1 v%2)").arg(path).arg(Versions[path]);
        };
        parts.Renders.Look = [this](const QString& path) {
            base::DiskStat stat;
            stat.Kind = base::DiskKind::File;
            stat.Size = Versions[path];
            return stat;
        };
        parts.Renders.Run = [this](std::function<void()> work) {
            if (Hold)
                Pending.push_back(std::move(work));
            else
                work();
            return true;
        };
        parts.PollTimer = false;
        parts.RepeatMs = RepeatMs;
        parts.Keys = &Keys;
        Queue = std::make_unique<TPictureQueue>(
            viewer::PictureSource{
                [count](int index) {
                    return index >= 0 && index < count ? QStringLiteral("p%1").arg(index) : QString();
                },
                [count](int index) { return index + 1 < count ? std::optional<int>(index + 1) : std::nullopt; },
                [] {
                    return viewer::PictureSettings{decoder::DecodeMode::Fast, true, {16, 12}, QImage()};
                }},
            nullptr, parts);
        QObject::connect(Queue.get(), &TPictureQueue::PictureReady,
                         [this](int index, const viewer::ScreenRender& render) {
                             Arrived.push_back({index, render.SizeText, *Ms});
                         });
    }

    void At(qint64 ms) { *Ms = ms; }
    // The renders and looks given to workers so far end (abandoned ones without a picture).
    void Finish()
    {
        while (!Pending.empty()) {
            std::vector<std::function<void()>> work = std::move(Pending);
            Pending.clear();
            for (std::function<void()>& w : work)
                w();
        }
    }
    // The calls the queue posted to itself run, as the event loop runs them after the keys.
    static void Posted() { QCoreApplication::sendPostedEvents(); }

    // Entry `index` shown at `at` after a render of `renderMs`, and the next one rendering ahead
    // since then: the queue knows how long renders take.
    void Begin(int index, qint64 at, qint64 renderMs)
    {
        At(at);
        EXPECT_FALSE(Queue->Show(index, 0));
        At(at + renderMs);
        Finish();
        Queue->Tick();
        ASSERT_EQ(Queue->Shown(), index);
        ASSERT_EQ(Queue->Rendering(), index + 1);
    }

    // Plays keys onto the next entry each at the given times as the window would get them,
    // with renders that take `renderMs`, a poll every 4 ms, until `until`.
    void Play(const std::vector<std::pair<qint64, Key>>& keys, qint64 until, const std::function<qint64(int)>& renderMs)
    {
        size_t next = 0;
        int started = Queue->RendersStarted();
        qint64 startedAt = *Ms;
        const auto noteStart = [&] {
            if (Queue->RendersStarted() != started) {
                started = Queue->RendersStarted();
                startedAt = *Ms;
            }
        };
        for (qint64 t = *Ms; t <= until; ++t) {
            At(t);
            while (next < keys.size() && keys[next].first <= t) {
                Queue->Step(++StepsTo, keys[next].second);
                ++next;
                noteStart();
            }
            Posted();
            noteStart();
            if (!Pending.empty() && Queue->Rendering() >= 0 && t - startedAt >= renderMs(Queue->Rendering()))
                Finish();
            if (t % 4 == 0 && Queue->Polling())
                Queue->Tick();
            noteStart();
        }
    }
    int StepsTo = 0;  // the entry Play stepped to last
};

// Keys at an even `gapMs` from `from` on, `count` of them; every third one `third` when given
// (X11 reports some repeats as presses).
std::vector<std::pair<qint64, Key>> Keys(qint64 from, qint64 gapMs, int count, Key kind,
                                         std::optional<Key> third = std::nullopt)
{
    std::vector<std::pair<qint64, Key>> keys;
    for (int k = 0; k < count; ++k)
        keys.emplace_back(from + k * gapMs, third && k % 3 == 2 ? *third : kind);
    return keys;
}

}  // namespace

TEST(PictureQueue, APictureRenderedAheadIsReadyAtTheStepWhileItsFileIsUnchanged)
{
    struct Case {
        const char* name;
        qint64 lookedAtAfterMs;  // how long after its render ended the step comes
        bool changed;            // the file changed meanwhile
        Outcome outcome;
    };
    // clang-format off
    const Case cases[] = {
        {"just rendered: its own look stands", 0, true, Outcome::Ready},
        {"a while ago, unchanged", viewer::Prefetcher::FreshMs + 1, false, Outcome::Ready},
        {"a while ago, changed", viewer::Prefetcher::FreshMs + 1, true, Outcome::Awaited},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        walk.Begin(0, 0, 100);
        walk.Finish();  // photo 1 rendered ahead while photo 0 is looked at
        walk.At(100 + c.lookedAtAfterMs);
        if (c.changed)
            walk.Versions[u"p1"_qs] = 2;
        walk.Hold = false;  // the look at the file answers at once
        const int before = walk.Queue->RendersStarted();
        ASSERT_EQ(walk.Queue->Step(1), c.outcome);
        if (c.outcome == Outcome::Ready) {
            const std::optional<viewer::ScreenRender> shown = walk.Queue->Show(1, 0);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->SizeText, u" (p1 v0)"_qs);
            EXPECT_FALSE(walk.Queue->Waiting());
            continue;
        }
        // Rendered anew, as the file is now; the screen keeps photo 0 meanwhile.
        EXPECT_TRUE(walk.Queue->Waiting());
        EXPECT_EQ(walk.Queue->Shown(), 0);
        Walk::Posted();
        EXPECT_EQ(walk.Queue->RendersStarted(), before + 1);
        walk.Queue->Tick();
        ASSERT_EQ(walk.Arrived.size(), 2u);
        EXPECT_EQ(walk.Arrived.back().Index, 1);
        EXPECT_EQ(walk.Arrived.back().SizeText, u" (p1 v2)"_qs);
    }
}

TEST(PictureQueue, AStepOntoAPictureNotYetRenderedKeepsTheScreenUntilItComes)
{
    Walk walk;
    walk.Begin(0, 0, 100);
    EXPECT_EQ(walk.Queue->Step(2), Outcome::Awaited);
    EXPECT_TRUE(walk.Queue->Waiting());
    EXPECT_TRUE(walk.Queue->Polling());
    EXPECT_EQ(walk.Queue->Shown(), 0);
    Walk::Posted();
    EXPECT_EQ(walk.Queue->Rendering(), 2);
    walk.Queue->Tick();  // still rendering: nothing yet
    EXPECT_EQ(walk.Arrived.size(), 1u);
    walk.At(250);
    walk.Finish();
    walk.Queue->Tick();
    ASSERT_EQ(walk.Arrived.size(), 2u);
    EXPECT_EQ(walk.Arrived.back().Index, 2);
    EXPECT_EQ(walk.Queue->Shown(), 2);
    EXPECT_FALSE(walk.Queue->Waiting());
    // The next picture renders ahead; the poll stops once nothing is left to look for.
    EXPECT_EQ(walk.Queue->Rendering(), 3);
    walk.Finish();
    walk.Queue->Tick();
    EXPECT_FALSE(walk.Queue->Polling());

    // Away and back onto the picture on screen before the other came: nothing to wait for.
    EXPECT_EQ(walk.Queue->Step(5), Outcome::Awaited);
    EXPECT_EQ(walk.Queue->Step(2), Outcome::OnScreen);
    EXPECT_FALSE(walk.Queue->Waiting());
    Walk::Posted();
    walk.Finish();
    walk.Queue->Tick();
    EXPECT_EQ(walk.Arrived.size(), 2u);
}

TEST(PictureQueue, KeysThatComeTogetherRenderOnlyThePictureTheyEndOn)
{
    for (const Key kind : {Key::Pressed, Key::AutoRepeat, Key::Unknown}) {
        SCOPED_TRACE(int(kind));
        Walk walk;
        walk.Begin(0, 0, 100);
        const int before = walk.Queue->RendersStarted();
        // No event loop between the keys: nothing starts until they are all in.
        walk.At(120);
        for (int index = 1; index <= 6; ++index)
            walk.Queue->Step(index, kind);
        EXPECT_EQ(walk.Queue->RendersStarted(), before);
        Walk::Posted();
        // The render ahead of the first key may still be shown on the way (a held key); one
        // render runs at a time, and after it only photo 6 renders.
        for (qint64 t = 124; walk.Queue->Waiting() && t < 1000; t += 4) {
            walk.At(t);
            if (t % 100 == 0)
                walk.Finish();
            walk.Queue->Tick();
            EXPECT_TRUE(walk.Queue->Rendering() == 1 || walk.Queue->Rendering() == 6 || !walk.Queue->Waiting());
        }
        ASSERT_FALSE(walk.Arrived.empty());
        EXPECT_EQ(walk.Arrived.back().Index, 6);
        // Photo 6, and then photo 7 ahead of the next key.
        EXPECT_EQ(walk.Queue->RendersStarted(), before + 2);
        EXPECT_EQ(walk.Queue->Rendering(), 7);
    }
}

// A held key sees a picture about once per render; keys pressed one by one (a flick) get the
// picture they end on a render after the last key. Which one it was, the key events say where
// the window has them, else the pace: auto-repeat comes at the platform's repeat interval.
TEST(PictureQueue, HeldKeysSeePicturesOnTheWayAndAFlickLandsARenderAfterItsLastKey)
{
    struct Case {
        const char* name;
        Key kind;
        qint64 gapMs;
        qint64 renderMs;
        bool held;
        std::optional<Key> third = std::nullopt;
    };
    // clang-format off
    const Case cases[] = {
        {"auto-repeated keys", Key::AutoRepeat, RepeatMs, 100, true},
        {"auto-repeated keys, every third said pressed", Key::AutoRepeat, RepeatMs, 100, true, Key::Pressed},
        {"auto-repeated keys slower than the platform says", Key::AutoRepeat, 55, 100, true},
        {"keys pressed one by one", Key::Pressed, 50, 100, false},
        {"keys pressed one by one, renders a little longer than their gaps", Key::Pressed, 50, 70, false},
        {"keys pressed one by one at the repeat pace", Key::Pressed, RepeatMs, 100, false},
        {"unknown keys at the repeat pace", Key::Unknown, RepeatMs, 100, true},
        {"unknown keys a little late for it", Key::Unknown, RepeatMs + 5, 100, true},
        {"unknown keys 50 ms apart", Key::Unknown, 50, 70, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        walk.Begin(0, 0, c.renderMs);
        walk.StepsTo = 0;
        const int count = 24;
        const qint64 first = 150;
        const qint64 last = first + (count - 1) * c.gapMs;
        const auto renders = [&c](int) { return c.renderMs; };
        walk.Play(Keys(first, c.gapMs, count, c.kind, c.third), last, renders);
        EXPECT_EQ(walk.Queue->KeyHeld(), c.held);
        const size_t onTheWay = walk.Arrived.size() - 1;
        walk.Play({}, last + 4 * c.renderMs, renders);
        ASSERT_FALSE(walk.Queue->Waiting());
        EXPECT_EQ(walk.Arrived.back().Index, count);
        const qint64 landing = walk.Arrived.back().At - last;
        if (c.held) {
            // About one picture per render (and a poll) while the keys come.
            EXPECT_GE(onTheWay, size_t((last - first) / (c.renderMs + 8)));
            EXPECT_LE(landing, 2 * c.renderMs);
        } else {
            EXPECT_LE(landing, c.renderMs + c.renderMs / 5);
        }
    }
}

// Keys pressed one by one keep a render on the way that ends about now: it costs the last key
// at most a tenth of a render. One late by more may be of a much larger file.
TEST(PictureQueue, AFlickKeepsOnlyARenderOnTheWayThatEndsAboutNow)
{
    constexpr qint64 RenderMs = 100;
    struct Case {
        const char* name;
        qint64 keyAt;  // the key onto 2, while photo 1 renders since 100
        bool kept;
    };
    // clang-format off
    const Case cases[] = {
        {"young", 130, false},
        {"ends in a tenth of a render", 190, true},
        {"late by a tenth of a render", 210, true},
        {"late by more", 230, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        walk.Begin(0, 0, RenderMs);
        walk.At(120);
        EXPECT_EQ(walk.Queue->Step(1, Key::Pressed), Outcome::Awaited);  // photo 1 renders already
        walk.At(c.keyAt);
        EXPECT_EQ(walk.Queue->Step(2, Key::Pressed), Outcome::Awaited);
        Walk::Posted();
        EXPECT_EQ(walk.Queue->Rendering(), c.kept ? 1 : 2);
    }
}

// Keys pressed one by one that go on and on still see a picture once the screen has waited
// FlickWaitMs for one.
TEST(PictureQueue, KeysPressedOneByOneForLongSeeAPictureNowAndThen)
{
    constexpr qint64 RenderMs = 100;
    Walk walk;
    walk.Begin(0, 0, RenderMs);
    const qint64 first = 150;
    walk.Play(Keys(first, 50, 30, Key::Pressed), first + 29 * 50, [](int) { return RenderMs; });
    // Photo 1, rendering ahead as the keys began, ends just as the second key comes; then the
    // screen waits for a second and a render on the way is shown again.
    ASSERT_EQ(walk.Arrived.size(), 3u);
    EXPECT_EQ(walk.Arrived[1].Index, 1);
    EXPECT_GE(walk.Arrived[2].At - walk.Arrived[1].At, TPictureQueue::FlickWaitMs);
    EXPECT_LE(walk.Arrived[2].At - walk.Arrived[1].At, TPictureQueue::FlickWaitMs + RenderMs + 4);
}

// Once held keys pause for a key repeat and a quarter, a render on the way that would hold
// the stepped-to picture back past one and a half renders after the last key is dropped for
// it, at most once per picture shown; one that leaves the stepped-to picture within that is
// finished and shown first.
TEST(PictureQueue, AtThePauseAfterHeldKeysARenderOnTheWayIsDroppedWhenItWouldHoldTheLastPictureBack)
{
    constexpr qint64 RenderMs = 100;
    constexpr qint64 GapMs = 20;
    constexpr qint64 PauseMs = GapMs + GapMs / 4 + 5;
    struct Case {
        const char* name;
        qint64 lastKey;  // photo 1 renders on the way since 100
        bool dropped;
    };
    // clang-format off
    const Case cases[] = {
        {"half a render old at the last key", 100 + RenderMs / 2, false},
        {"old", 160, false},
        {"young", 130, true},
        {"hardly begun", 121, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        walk.Begin(0, 0, RenderMs);
        walk.At(c.lastKey - GapMs);
        walk.Queue->Step(2, Key::AutoRepeat);
        walk.At(c.lastKey);
        walk.Queue->Step(3, Key::AutoRepeat);
        Walk::Posted();
        walk.At(c.lastKey + PauseMs - 1);
        walk.Queue->Tick();
        EXPECT_EQ(walk.Queue->Rendering(), 1);  // not yet a pause
        walk.At(c.lastKey + PauseMs);
        walk.Queue->Tick();
        EXPECT_EQ(walk.Queue->Rendering(), c.dropped ? 3 : 1);
        if (!c.dropped)
            continue;
        // The keys go on and pause again before a picture came: the render of photo 3, now
        // on the way, is not dropped a second time.
        walk.At(c.lastKey + PauseMs + 5);
        walk.Queue->Step(4, Key::AutoRepeat);
        walk.At(c.lastKey + PauseMs + 5 + 150);
        walk.Queue->Tick();
        EXPECT_EQ(walk.Queue->Rendering(), 3);
        // Once it is shown, the next pause may drop again.
        walk.Finish();
        walk.Queue->Tick();
        EXPECT_EQ(walk.Arrived.back().Index, 3);
        EXPECT_EQ(walk.Queue->Rendering(), 4);
    }
}

// A render on the way that takes far longer than renders do (a dead file) is dropped for the
// stepped-to picture, keys or no keys: after four renders and 100 ms, or a second while no
// render has been timed yet.
TEST(PictureQueue, ARenderOnTheWayThatTakesFarLongerThanRendersDoIsDropped)
{
    struct Case {
        const char* name;
        std::optional<qint64> renderMs;  // how long renders took; none timed yet
        qint64 overdueMs;
    };
    const Case cases[] = {{"renders of 100 ms", 100, 4 * 100 + 100}, {"no render timed yet", std::nullopt, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        qint64 since = 0;  // photo 1, the dead file, renders on the way since
        if (c.renderMs) {
            walk.Begin(0, 0, *c.renderMs);
            since = *c.renderMs;
        } else {
            walk.Hold = false;
            ASSERT_TRUE(walk.Queue->Show(0, 0));
            walk.Hold = true;
            walk.Queue->PrefetchAfter(0);
        }
        walk.StepsTo = 1;
        // Held keys all the while: no pause.
        const auto deadFile = [](int index) { return index == 1 ? qint64(1) << 40 : 50; };
        walk.Play(Keys(since + 10, RepeatMs, 40, Key::AutoRepeat), since + c.overdueMs, deadFile);
        EXPECT_EQ(walk.Queue->Rendering(), 1);
        walk.Play({}, since + c.overdueMs + 4, deadFile);
        EXPECT_GT(walk.Queue->Rendering(), 1);
    }
}

// The window's key events say whether a key is auto-repeated, and a key said pressed within a
// held key is one of its repeats; without one in delivery, the pace of the steps says it.
TEST(PictureQueue, TheKeyEventsOfTheWindowSayWhetherAKeyIsHeld)
{
    struct Case {
        const char* name;
        const char* events;  // before each step: R auto-repeated, P pressed, - none
        std::vector<qint64> gapsMs;
        bool held;
    };
    const qint64 r = RepeatMs;
    // clang-format off
    const Case cases[] = {
        {"auto-repeated, slow", "RRRR", {200, 200, 200, 200}, true},
        {"pressed, at the repeat pace", "PPPP", {r, r, r, r}, false},
        {"a repeat said pressed within a held key", "RRRP", {500, r, r, r}, true},
        {"pressed after a pause that ended a held key", "RRRP", {500, r, r, 3 * r}, false},
        {"no event, at the repeat pace", "----", {r, r, r, r}, true},
        {"no event, slow", "----", {200, 200, 200, 200}, false},
    };
    // clang-format on
    // The events' own keyboard: Qt's default one would outlive the application object of this
    // program, which has no GUI, and crash its teardown.
    const QInputDevice keyboard(u"keyboard"_qs, 1, QInputDevice::DeviceType::Keyboard);
    const auto key = [&keyboard](QEvent::Type type, int code, const QString& text, bool autoRepeat) {
        return QKeyEvent(type, code, Qt::NoModifier, 0, 0, 0, text, autoRepeat, 1, &keyboard);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        walk.Hold = false;
        ASSERT_TRUE(walk.Queue->Show(0, 0));
        qint64 t = 0;
        for (int k = 1; k <= 4; ++k) {
            t += c.gapsMs[size_t(k - 1)];
            walk.At(t);
            const char event = c.events[k - 1];
            if (event != '-') {
                QKeyEvent press = key(QEvent::ShortcutOverride, Qt::Key_PageDown, QString(), event == 'R');
                QCoreApplication::sendEvent(&walk.Keys, &press);
            }
            walk.Queue->Step(k);
        }
        EXPECT_EQ(walk.Queue->KeyHeld(), c.held);
    }
    // A key event that did not step (another key, let go since) says nothing about the next
    // step: steps at the repeat pace are a held key.
    Walk walk;
    walk.Hold = false;
    ASSERT_TRUE(walk.Queue->Show(0, 0));
    for (int k = 1; k <= 4; ++k) {
        walk.At(k * RepeatMs);
        if (k == 4) {
            QKeyEvent press = key(QEvent::ShortcutOverride, Qt::Key_A, u"a"_qs, false);
            QCoreApplication::sendEvent(&walk.Keys, &press);
            QKeyEvent release = key(QEvent::KeyRelease, Qt::Key_A, u"a"_qs, false);
            QCoreApplication::sendEvent(&walk.Keys, &release);
        }
        walk.Queue->Step(k);
    }
    EXPECT_TRUE(walk.Queue->KeyHeld());
}

TEST(PictureQueue, APictureThatTakesLongerThanTheWaitComesLater)
{
    Walk walk;
    EXPECT_FALSE(walk.Queue->Show(1, 0));
    EXPECT_TRUE(walk.Queue->Waiting());
    EXPECT_TRUE(walk.Queue->Polling());
    walk.At(3000);
    walk.Finish();
    walk.Queue->Tick();
    ASSERT_EQ(walk.Arrived.size(), 1u);
    EXPECT_EQ(walk.Arrived.back().Index, 1);
    EXPECT_EQ(walk.Arrived.back().SizeText, u" (p1 v0)"_qs);
    EXPECT_FALSE(walk.Queue->Waiting());
}

TEST(PictureQueue, AbandonHandsOverNothing)
{
    Walk walk;
    EXPECT_FALSE(walk.Queue->Show(0, 0));
    walk.Queue->Abandon();
    EXPECT_FALSE(walk.Queue->Waiting());
    EXPECT_FALSE(walk.Queue->Polling());
    walk.Finish();  // the render ends after all
    walk.Queue->Tick();
    Walk::Posted();
    EXPECT_TRUE(walk.Arrived.empty());
}
