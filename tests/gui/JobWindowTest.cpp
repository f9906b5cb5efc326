/*
 * Checks how a file job running on its own thread is followed from the main window: when the
 * progress window appears, and what Esc does. A fake job that sleeps instead of copying is started
 * detached; FollowJob then waits for it and calls the test's function once the progress window is
 * up. The job is shared, so a worker that FollowJob has given up on can still use it.
 */
#include "fileops/JobWindow.h"
#include "app/Windows.h"
#include "fileops/Job.h"

#include "support/GuiTestMain.h"
#include "support/TestJpeg.h"
#include "viewer/Main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using fileops::FileJob;
using fileops::JobEnd;

namespace {

// A job of `files` files that takes `perFile` each, in steps that see a cancel; `stuck` makes
// it deaf to cancelling until released, as a call on a dead share is.
struct FakeWork {
    int Files = 3;
    int PerFileMs = 0;
    // Shared, so that the copy of this object run by the worker sees the test release it.
    std::shared_ptr<std::atomic<bool>> Stuck = std::make_shared<std::atomic<bool>>(false);

    // Sleeps in 5 ms steps and adds one byte per step, so 250 ms makes 50 bytes. A cancel ends the
    // wait at the next step unless Stuck is set. The file in hand is recorded even then, so one
    // record may still follow a cancel.
    void operator()(FileJob& job) const
    {
        for (int i = 0; i < Files && !job.Cancelled(); ++i) {
            job.StartFile(QStringLiteral("bild%1.jpg").arg(i));
            for (int ms = 0; ms < PerFileMs && (!job.Cancelled() || Stuck->load()); ms += 5) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                job.AddBytes(1);
            }
            job.Record({i, fileops::FileOutcome::Done, {}, {}});
        }
    }
};

}  // namespace

class JobWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> Folder;
    std::unique_ptr<TMainForm> Main;

private slots:
    void init()
    {
        Folder = std::make_unique<QTemporaryDir>();
        QVERIFY(testsupport::WriteFile(Folder->filePath(u"a.jpg"_qs), testsupport::MakeSolidJpeg(16, 8, Qt::red)));
        Main = CreateWindows(Folder->path()).Owner();
        Main->show();
        QVERIFY(QTest::qWaitForWindowExposed(Main.get()));
    }

    void cleanup() { Main.reset(); }

    void theWindowAppearsOnlyForJobsThatLast_data()
    {
        QTest::addColumn<int>("perFileMs");
        QTest::addColumn<bool>("windowShown");
        QTest::newRow("quick") << 0 << false;
        QTest::newRow("slow") << 250 << true;
    }

    void theWindowAppearsOnlyForJobsThatLast()
    {
        QFETCH(int, perFileMs);
        QFETCH(bool, windowShown);
        // The expected total matches the bytes the fake work adds: 3 files of 250 ms give 3 * 250
        // / 5 = 150.
        const auto job = std::make_shared<FileJob>(3, 3 * perFileMs / 5);
        // The {} leaves Stuck null. The work reads it only after a cancel, so this job must not be
        // cancelled.
        fileops::StartDetached(job, FakeWork{3, perFileMs, {}});
        bool shown = false;
        QElapsedTimer clock;
        clock.start();
        const JobEnd end = fileops::FollowJob(Main.get(), *job, u"Kopieren"_qs, {}, [&](TJobWindow& window) {
            shown = true;
            QVERIFY(clock.elapsed() >= fileops::JobWindowDelayMs);
            QCOMPARE(window.windowTitle(), u"Kopieren"_qs);
            // Said once, in the title.
            for (const QLabel* label : window.findChildren<QLabel*>())
                QVERIFY(label->text() != u"Kopieren"_qs);
            QVERIFY(window.LCount->text().endsWith(u" von 3"_qs));
            QVERIFY(window.LName->text().startsWith(u"bild"_qs));
        });
        QCOMPARE(end, JobEnd::Finished);
        QCOMPARE(shown, windowShown);
        QCOMPARE(int(job->Records().size()), 3);
    }

    // Esc in the progress window, or on the main window while the job runs, cancels the job and
    // never ends the program; a worker that does not come back is left behind within a second.
    void escCancelsAndAStuckWorkerIsLeftBehind_data()
    {
        QTest::addColumn<bool>("stuck");
        QTest::addColumn<bool>("onMainWindow");
        QTest::addColumn<int>("end");
        QTest::newRow("in the progress window") << false << false << int(JobEnd::Finished);
        QTest::newRow("on the main window") << false << true << int(JobEnd::Finished);
        QTest::newRow("stuck worker") << true << false << int(JobEnd::Abandoned);
    }

    void escCancelsAndAStuckWorkerIsLeftBehind()
    {
        QFETCH(bool, stuck);
        QFETCH(bool, onMainWindow);
        QFETCH(int, end);
        // One file takes 2000 ms, longer than the one second allowed below, so a job that ends in
        // time did so because of the cancel.
        FakeWork work{3, 2000, std::make_shared<std::atomic<bool>>(stuck)};
        const auto job = std::make_shared<FileJob>(3, 0);
        fileops::StartDetached(job, work);
        QElapsedTimer sinceEsc;
        const JobEnd result = fileops::FollowJob(Main.get(), *job, u"Kopieren"_qs, {}, [&](TJobWindow& window) {
            // Starts at the key press. If the progress window never came, the clock stays invalid
            // and the check after FollowJob fails.
            sinceEsc.start();
            QTest::keyClick(onMainWindow ? static_cast<QWidget*>(Main.get()) : &window, Qt::Key_Escape);
        });
        QCOMPARE(int(result), end);
        QVERIFY(sinceEsc.isValid());
        QVERIFY2(sinceEsc.elapsed() < 1000, qPrintable(QString::number(sinceEsc.elapsed())));
        QVERIFY(job->Cancelled());
        QVERIFY(Main->isVisible());
        // The file in flight is given up on; none after it starts.
        QVERIFY(job->Records().size() <= 1);
        // Lets a stuck worker see the cancel, then waits for its end so that it does not run on
        // into the next test.
        work.Stuck->store(false);
        QVERIFY(job->WaitFinished(std::chrono::seconds(5)));
        QVERIFY(job->Records().size() <= 1);
    }
};

int main(int argc, char** argv)
{
    return testsupport::RunGuiTest<JobWindowTest>(argc, argv);
}
#include "JobWindowTest.moc"
