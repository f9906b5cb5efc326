#include "viewer/PictureQueue.h"
#include "support/QStringPrint.h"
#include "support/TestJpeg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using viewer::TPictureQueue;

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "viewer_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A folder of photos in distinct colours and a queue walking it forwards.
struct Walk {
    QTemporaryDir Dir;
    std::vector<QString> Paths;
    std::unique_ptr<TPictureQueue> Queue;
    std::vector<std::pair<int, QString>> Arrived;  // index and size text of each picture handed over

    explicit Walk(int count, QSize photo = {64, 48})
    {
        App();
        for (int i = 0; i < count; ++i) {
            Paths.push_back(Dir.filePath(QString::number(i) + u".jpg"_qs));
            const QColor colour = QColor::fromHsv(i * 40 % 360, 255, 255);
            EXPECT_TRUE(testsupport::WriteFile(Paths.back(),
                                               testsupport::MakeSolidJpeg(photo.width() + i, photo.height(), colour)));
        }
        Queue = std::make_unique<TPictureQueue>(viewer::PictureSource{
            [this](int index) { return index >= 0 && index < int(Paths.size()) ? Paths[size_t(index)] : QString(); },
            [this](int index) -> std::optional<int> {
                return index + 1 < int(Paths.size()) ? std::optional<int>(index + 1) : std::nullopt;
            },
            [] {
                return viewer::PictureSettings{decoder::DecodeMode::Fast, true, {160, 120}, QImage()};
            }});
        QObject::connect(
            Queue.get(), &TPictureQueue::PictureReady,
            [this](int index, const viewer::ScreenRender& render) { Arrived.emplace_back(index, render.SizeText); });
    }

    // Runs the event loop until `done` or 10 s have passed.
    template <typename Done>
    bool Until(Done done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
};

}  // namespace

TEST(PictureQueue, APictureRenderedAheadIsReadyAtTheStep)
{
    Walk walk(3);
    const std::optional<viewer::ScreenRender> first = walk.Queue->Show(0, 10000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->SizeText, u" (64x48)"_qs);
    EXPECT_EQ(walk.Queue->Shown(), 0);
    // Photo 1 renders ahead while photo 0 is looked at.
    walk.Queue->PrefetchAfter(0);
    EXPECT_EQ(walk.Queue->RendersStarted(), 2);
    QThread::msleep(300);
    EXPECT_EQ(walk.Queue->Step(1), TPictureQueue::StepOutcome::Ready);
    const std::optional<viewer::ScreenRender> second = walk.Queue->Show(1, 0);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->SizeText, u" (65x48)"_qs);
    EXPECT_FALSE(walk.Queue->Waiting());
}

TEST(PictureQueue, AStepOntoAPictureNotYetRenderedKeepsTheScreenUntilItComes)
{
    Walk walk(3);
    ASSERT_TRUE(walk.Queue->Show(0, 10000));
    EXPECT_EQ(walk.Queue->Step(2), TPictureQueue::StepOutcome::Awaited);
    EXPECT_TRUE(walk.Queue->Waiting());
    EXPECT_EQ(walk.Queue->Shown(), 0);
    ASSERT_TRUE(walk.Until([&] { return !walk.Queue->Waiting(); }));
    ASSERT_FALSE(walk.Arrived.empty());
    EXPECT_EQ(walk.Arrived.back(), std::make_pair(2, u" (66x48)"_qs));
    EXPECT_EQ(walk.Queue->Shown(), 2);
    // Back onto the picture on screen: nothing to wait for.
    EXPECT_EQ(walk.Queue->Step(2), TPictureQueue::StepOutcome::OnScreen);
}

TEST(PictureQueue, ABurstOfStepsRendersThePictureItEndsOn)
{
    Walk walk(8, {1600, 1200});
    ASSERT_TRUE(walk.Queue->Show(0, 10000));
    walk.Queue->PrefetchAfter(0);
    const int before = walk.Queue->RendersStarted();
    // Keys that come together: no event loop between them.
    for (int index = 1; index <= 6; ++index)
        walk.Queue->Step(index);
    ASSERT_TRUE(walk.Until([&] { return !walk.Queue->Waiting(); }));
    EXPECT_EQ(walk.Arrived.back().first, 6);
    // The render ahead of the first key may be shown on the way; nothing else renders.
    EXPECT_LE(walk.Queue->RendersStarted() - before, 2);
}

TEST(PictureQueue, APictureWhoseFileChangedAfterItRenderedAheadIsRenderedAnew)
{
    Walk walk(2);
    ASSERT_TRUE(walk.Queue->Show(0, 10000));
    walk.Queue->PrefetchAfter(0);
    // Photo 1 rendered ahead, a while ago: a render that ended just now needs no new look.
    QThread::msleep(300 + viewer::Prefetcher::FreshMs);
    ASSERT_TRUE(testsupport::WriteFile(walk.Paths[1], testsupport::MakeSolidJpeg(200, 100, Qt::blue)));
    const int before = walk.Queue->RendersStarted();
    const TPictureQueue::StepOutcome outcome = walk.Queue->Step(1);
    EXPECT_NE(outcome, TPictureQueue::StepOutcome::Ready);
    ASSERT_TRUE(walk.Until([&] { return !walk.Queue->Waiting(); }));
    EXPECT_EQ(walk.Arrived.back(), std::make_pair(1, u" (200x100)"_qs));
    EXPECT_EQ(walk.Queue->RendersStarted(), before + 1);
}

TEST(PictureQueue, APictureThatTakesLongerThanTheWaitComesLater)
{
    Walk walk(2, {3000, 2000});
    EXPECT_FALSE(walk.Queue->Show(1, 0));
    EXPECT_TRUE(walk.Queue->Waiting());
    ASSERT_TRUE(walk.Until([&] { return !walk.Queue->Waiting(); }));
    EXPECT_EQ(walk.Arrived.back(), std::make_pair(1, u" (3001x2000)"_qs));
}

TEST(PictureQueue, AbandonReturnsAtOnceAndHandsOverNothing)
{
    Walk walk(2, {4000, 3000});
    EXPECT_FALSE(walk.Queue->Show(0, 0));
    QElapsedTimer clock;
    clock.start();
    walk.Queue->Abandon();
    EXPECT_LT(clock.elapsed(), 50);
    EXPECT_FALSE(walk.Queue->Waiting());
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(walk.Arrived.empty());
}
