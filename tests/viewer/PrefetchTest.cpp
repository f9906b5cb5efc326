#include "viewer/Prefetch.h"
#include "decoder/ScreenPicture.h"
#include "support/QStringPrint.h"
#include "support/TestJpeg.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using decoder::DecodeMode;

namespace {

QImage Logo()
{
    QImage logo(20, 10, QImage::Format_RGB32);
    logo.fill(Qt::yellow);
    return logo;
}

// Renders run on detached threads: one still drawing while the program tears down Qt's static
// objects would crash it, so the program lets them end first.
class AwaitRenders : public testing::Environment {
public:
    void TearDown() override { EXPECT_TRUE(viewer::AwaitRunningRenders(30000)); }
};

[[maybe_unused]] testing::Environment* const awaitRenders = testing::AddGlobalTestEnvironment(new AwaitRenders);

QImage DirectRender(const QString& path, decoder::DecodeMode mode, bool zoom, QSize screen, QString* sizeText)
{
    QImage buffer(screen, QImage::Format_RGB32);
    *sizeText = decoder::RenderScreenPicture(path, mode, zoom, Logo(), buffer);
    return buffer;
}

}  // namespace

TEST(Prefetcher, HandsOverExactlyWhatADirectRenderDraws)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(testsupport::WriteFile(path, testsupport::MakeJpeg(testsupport::GradientImage(300, 200))));
    viewer::Prefetcher ahead;
    ahead.Start(path, decoder::DecodeMode::Fast, true, Logo(), {320, 240});
    const std::optional<viewer::ScreenRender> ready = ahead.Take(path, decoder::DecodeMode::Fast, true, {320, 240});
    ASSERT_TRUE(ready);
    QString sizeText;
    EXPECT_EQ(ready->Buffer, DirectRender(path, decoder::DecodeMode::Fast, true, {320, 240}, &sizeText));
    EXPECT_EQ(ready->SizeText, sizeText);
    EXPECT_FALSE(ahead.Take(path, decoder::DecodeMode::Fast, true, {320, 240}));  // handed over once
}

TEST(Prefetcher, OtherRequestsGetNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(testsupport::WriteFile(path, testsupport::MakeSolidJpeg(64, 48, Qt::red)));
    struct Case {
        const char* name;
        QString path;
        decoder::DecodeMode mode;
        bool zoom;
        QSize screen;
    };
    // clang-format off
    const Case cases[] = {
        {"other file", dir.filePath("b.jpg"), decoder::DecodeMode::Fast, true, {100, 100}},
        {"other mode", path, decoder::DecodeMode::Quality, true, {100, 100}},
        {"other zoom", path, decoder::DecodeMode::Fast, false, {100, 100}},
        {"other screen", path, decoder::DecodeMode::Fast, true, {100, 101}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        viewer::Prefetcher ahead;
        ahead.Start(path, decoder::DecodeMode::Fast, true, Logo(), {100, 100});
        EXPECT_FALSE(ahead.Take(c.path, c.mode, c.zoom, c.screen));
        // Renders run on detached threads: one still drawing while the test program tears
        // down Qt's statics would crash it, so this one is let finish.
        EXPECT_TRUE(ahead.AwaitReady(path, decoder::DecodeMode::Fast, true, {100, 100}, 10000));
    }
}

TEST(Prefetcher, ChangedOrRemovedFileIsRenderedAnew)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(testsupport::WriteFile(path, testsupport::MakeSolidJpeg(64, 48, Qt::red)));
    viewer::Prefetcher ahead;
    ahead.Start(path, decoder::DecodeMode::Fast, true, Logo(), {100, 100});
    // Whenever the render read the file, what is handed over must match the file as it is now.
    ASSERT_TRUE(testsupport::WriteFile(path, testsupport::MakeSolidJpeg(640, 480, Qt::blue)));
    if (const auto ready = ahead.Take(path, decoder::DecodeMode::Fast, true, {100, 100})) {
        EXPECT_EQ(ready->SizeText, u" (640x480)"_qs);
    }

    ahead.Start(path, decoder::DecodeMode::Fast, true, Logo(), {100, 100});
    ASSERT_TRUE(ahead.Take(path, decoder::DecodeMode::Fast, true, {100, 100}));
    ahead.Start(path, decoder::DecodeMode::Fast, true, Logo(), {100, 100});
    QFile::remove(path);
    if (const auto ready = ahead.Take(path, decoder::DecodeMode::Fast, true, {100, 100})) {
        EXPECT_TRUE(ready->SizeText.isEmpty());
    }
}

TEST(Prefetcher, AFileOfTheSameSizeAndTimeInItsPlaceIsRenderedAnew)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    const QByteArray red = testsupport::MakeSolidJpeg(64, 48, Qt::red);
    QByteArray other = red;
    other[other.size() - 3] = char(other[other.size() - 3] ^ 0x55);  // same size, other content
    struct Case {
        const char* name;
        bool inPlace;  // rewritten in place (same inode) or another file renamed over it
    };
    for (const Case c : {Case{"rewritten in place", true}, Case{"replaced by another file", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::WriteFile(path, red));
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        viewer::Prefetcher ahead;
        ahead.Start(path, decoder::DecodeMode::Fast, true, Logo(), {100, 100});
        ASSERT_TRUE(ahead.AwaitReady(path, decoder::DecodeMode::Fast, true, {100, 100}, 10000));
        const QString written = c.inPlace ? path : dir.filePath("b.jpg");
        ASSERT_TRUE(testsupport::WriteFile(written, other));
        // The modification time set back to what it was, as copying tools and cameras do.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(written).constData(), times, 0), 0);
        if (!c.inPlace) {
            ASSERT_EQ(::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()), 0);
        }
        EXPECT_FALSE(ahead.Take(path, decoder::DecodeMode::Fast, true, {100, 100}));
    }
}

TEST(Prefetcher, AbandonedRenderHandsOverNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(testsupport::WriteFile(path, testsupport::MakeJpeg(testsupport::GradientImage(1200, 900))));
    viewer::Prefetcher ahead;
    ahead.Start(path, decoder::DecodeMode::Quality, true, Logo(), {320, 240});
    ahead.Abandon();
    EXPECT_FALSE(ahead.Take(path, decoder::DecodeMode::Quality, true, {320, 240}));
    ahead.Abandon();  // nothing running: nothing to do

    // The next render is not hindered by the abandoned one.
    ahead.Start(path, decoder::DecodeMode::Fast, true, Logo(), {320, 240});
    const auto ready = ahead.Take(path, decoder::DecodeMode::Fast, true, {320, 240});
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->SizeText, u" (1200x900)"_qs);
    EXPECT_TRUE(viewer::AwaitRunningRenders(10000));
}

TEST(Prefetcher, AnAbandonedRenderDrawsNoLogo)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.jpg");
    ASSERT_TRUE(testsupport::WriteFile(broken, "not a picture"));
    for (const QString& path : {broken, dir.filePath("missing.jpg"), QString()}) {
        SCOPED_TRACE(qPrintable(path));
        QImage buffer(320, 240, QImage::Format_RGB32);
        const decoder::CancelFlag abandoned{true};
        EXPECT_TRUE(
            decoder::RenderScreenPicture(path, decoder::DecodeMode::Fast, true, Logo(), buffer, &abandoned).isEmpty());
        const QPoint logoAt = decoder::LogoPosition(320, 240, Logo().width());
        EXPECT_NE(buffer.pixel(logoAt), Logo().pixel(0, 0));
    }
}

TEST(Prefetcher, ARenderJustEndedIsNotLookedAtAgainButOneEndedAWhileAgoIs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(testsupport::WriteFile(path, testsupport::MakeSolidJpeg(64, 48, Qt::red)));
    // The test's own clock: only it moves time on.
    auto millis = std::make_shared<std::atomic<int>>(0);
    viewer::Prefetcher ahead(
        [millis] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*millis)); });
    ahead.Start(path, decoder::DecodeMode::Fast, true, Logo(), {100, 100});
    ASSERT_TRUE(ahead.AwaitReady(path, decoder::DecodeMode::Fast, true, {100, 100}, 10000));
    // The file changes after the render compared it: a look now would see that.
    ASSERT_TRUE(testsupport::WriteFile(path, testsupport::MakeSolidJpeg(64, 40, Qt::blue)));
    // The render looked at its file when it ended, just now: that look stands.
    *millis += viewer::Prefetcher::FreshMs - 1;
    ahead.Recheck(path, decoder::DecodeMode::Fast, true, {100, 100});
    EXPECT_TRUE(ahead.Ready(path, decoder::DecodeMode::Fast, true, {100, 100}));
    // Later the file is looked at again, and the change drops the render.
    *millis += 2;
    ahead.Recheck(path, decoder::DecodeMode::Fast, true, {100, 100});
    EXPECT_FALSE(ahead.AwaitReady(path, decoder::DecodeMode::Fast, true, {100, 100}, 10000));
    EXPECT_FALSE(ahead.Hand(path, decoder::DecodeMode::Fast, true, {100, 100}).has_value());
}

TEST(Prefetcher, AScreenBufferIsAPlainPictureOfThatSize)
{
    for (const QSize size : {QSize(100, 80), QSize(1920, 1080), QSize(2048, 1536)}) {
        QImage buffer = decoder::NewScreenBuffer(size);
        ASSERT_EQ(buffer.size(), size);
        EXPECT_EQ(buffer.format(), QImage::Format_RGB32);
        buffer.fill(Qt::red);
        buffer.setPixel(size.width() - 1, size.height() - 1, qRgb(0, 0, 255));
        const QImage copy = buffer.copy();
        decoder::PrefaultPicture(buffer);  // makes the memory present, keeps what it holds
        EXPECT_EQ(copy, buffer);
        EXPECT_EQ(copy.pixel(0, 0), qRgb(255, 0, 0));
    }
}

TEST(Prefetcher, ANewRequestAbandonsTheRunningOneAndNeverWaitsForIt)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        paths << dir.filePath(name);
        ASSERT_TRUE(testsupport::WriteFile(paths.back(), testsupport::MakeJpeg(testsupport::GradientImage(400, 300))));
    }
    viewer::Prefetcher ahead;
    for (const QString& path : paths)
        ahead.Start(path, decoder::DecodeMode::Fast, true, Logo(), {200, 150});
    // Every request started at once; asking again for the render that runs starts nothing new.
    EXPECT_EQ(ahead.RendersStarted(), 4);
    ahead.Start(paths[3], decoder::DecodeMode::Fast, true, Logo(), {200, 150});
    EXPECT_EQ(ahead.RendersStarted(), 4);
    ASSERT_TRUE(ahead.AwaitReady(paths[3], decoder::DecodeMode::Fast, true, {200, 150}, 10000));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(ahead.Take(paths[i], decoder::DecodeMode::Fast, true, {200, 150}));
    const std::optional<viewer::ScreenRender> ready = ahead.Take(paths[3], decoder::DecodeMode::Fast, true, {200, 150});
    ASSERT_TRUE(ready);
    QString sizeText;
    EXPECT_EQ(ready->Buffer, DirectRender(paths[3], decoder::DecodeMode::Fast, true, {200, 150}, &sizeText));
}

TEST(Prefetcher, AskingAgainAfterAnAbandonGetsAWholeNewRender)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.jpg");
    const QString b = dir.filePath("b.jpg");
    ASSERT_TRUE(testsupport::WriteFile(a, testsupport::MakeJpeg(testsupport::GradientImage(1600, 1200))));
    ASSERT_TRUE(testsupport::WriteFile(b, testsupport::MakeSolidJpeg(64, 48, Qt::red)));
    // A render of a.jpg holds until it is told to stop, when it leaves what a cut-off decode
    // leaves (part of the picture), or until the test lets it finish.
    std::atomic<bool> finish{false};
    viewer::Prefetcher::Parts parts;
    parts.Render = [&](const QString& path, DecodeMode mode, bool zoom, const QImage& logo, QImage& buffer,
                       const decoder::CancelFlag* cancel) {
        if (path == a) {
            while (!finish.load() && !cancel->load())
                std::this_thread::yield();
            if (cancel->load()) {
                buffer.fill(Qt::green);
                return u" (cut)"_qs;
            }
        }
        return decoder::RenderScreenPicture(path, mode, zoom, logo, buffer, cancel);
    };
    viewer::Prefetcher ahead(parts);
    // Back and forth, as keys do: the first render of a.jpg is abandoned half way, and what is
    // handed over is the whole picture of the second one, never the cut-off first.
    for (int round = 0; round < 5; ++round) {
        finish = false;
        ahead.Start(a, decoder::DecodeMode::Quality, true, Logo(), {320, 240});
        ahead.Start(b, decoder::DecodeMode::Quality, true, Logo(), {320, 240});
        ahead.Start(a, decoder::DecodeMode::Quality, true, Logo(), {320, 240});
        finish = true;
        const std::optional<viewer::ScreenRender> ready = ahead.Take(a, decoder::DecodeMode::Quality, true, {320, 240});
        ASSERT_TRUE(ready);
        QString sizeText;
        EXPECT_EQ(ready->Buffer, DirectRender(a, decoder::DecodeMode::Quality, true, {320, 240}, &sizeText));
        EXPECT_EQ(ready->SizeText, sizeText);
        EXPECT_FALSE(ahead.Take(b, decoder::DecodeMode::Quality, true, {320, 240}));
    }
    EXPECT_EQ(ahead.RendersStarted(), 15);
}

// A render begun before its queue existed: the queue takes it over, and asking for the same
// picture keeps it instead of starting another; asking for another abandons it.
TEST(Prefetcher, ARenderTakenOverIsKeptForTheSameRequestOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(testsupport::WriteFile(path, testsupport::MakeJpeg(testsupport::GradientImage(300, 200))));
    for (const QSize asked : {QSize(320, 240), QSize(640, 480)}) {
        viewer::Prefetcher early;
        early.Start(path, decoder::DecodeMode::Fast, true, QImage(), {320, 240});
        viewer::Prefetcher queue;
        queue.TakeOver(early);
        EXPECT_FALSE(early.Take(path, decoder::DecodeMode::Fast, true, {320, 240}));  // nothing left behind
        queue.Start(path, decoder::DecodeMode::Fast, true, Logo(), asked);
        EXPECT_EQ(queue.RendersStarted(), asked == QSize(320, 240) ? 1 : 2);
        const std::optional<viewer::ScreenRender> ready = queue.Take(path, decoder::DecodeMode::Fast, true, asked);
        ASSERT_TRUE(ready);
        QString sizeText;
        EXPECT_EQ(ready->Buffer, DirectRender(path, decoder::DecodeMode::Fast, true, asked, &sizeText));
        EXPECT_EQ(ready->SizeText, sizeText);
    }
}
