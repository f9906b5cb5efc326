// Times the image search through its window (every hand-over to the GUI thread included)
// against find(1) with a case-insensitive name test on the same tree, and reports the
// longest stretch the GUI thread was busy at a time while the search ran and how long new
// rows waited at most before the list painted them. The window and find take turns, in
// alternating order, for `rounds` rounds; the last lines give the medians of the time ratio
// and the longest busy stretch of all rounds, in wall time and in the GUI thread's own CPU
// time (the wall time includes whatever else the machine ran meanwhile).
//
// search_bench [--no-find] [folders] [files-per-folder] [rounds]   (default 1000 x 100, 5 rounds)
//   --no-find: the window only, for a profiler (perf record -g -- search_bench --no-find)

#include "app/Windows.h"
#include "search/Search.h"
#include "viewer/Main.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Measures how long each event takes to handle on the GUI thread; nested events count
// as part of the outer one.
qint64 ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!Measuring || Depth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++Depth;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = ThreadCpuNs();
        const int type = event->type();
        const char* name = receiver->metaObject()->className();
        const bool result = QApplication::notify(receiver, event);
        if (timer.nsecsElapsed() > LongestNs) {
            LongestNs = timer.nsecsElapsed();
            LongestWhat = QStringLiteral("%1 to %2").arg(type).arg(QLatin1String(name));
        }
        if (ThreadCpuNs() - cpuBefore > LongestCpuNs) {
            LongestCpuNs = ThreadCpuNs() - cpuBefore;
            LongestCpuWhat = QStringLiteral("%1 to %2").arg(type).arg(QLatin1String(name));
        }
        ++Events;
        --Depth;
        return result;
    }

    bool Measuring = false;
    int Depth = 0;
    qint64 LongestNs = 0;
    // The same in CPU time of the GUI thread: on a loaded machine the wall time includes
    // stretches in which other processes ran.
    qint64 LongestCpuNs = 0;
    QString LongestWhat;  // event type and receiver class of the longest
    QString LongestCpuWhat;
    qint64 Events = 0;
};

// Notes when rows are added to the result list and when the list paints them.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QListWidget* list) : List(list)
    {
        list->viewport()->installEventFilter(this);
        connect(list->model(), &QAbstractItemModel::rowsInserted, this, [this] {
            if (!Unpainted.isValid())
                Unpainted.start();
        });
    }

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && Unpainted.isValid()) {
            LongestWaitNs = std::max(LongestWaitNs, Unpainted.nsecsElapsed());
            if (FirstPaintNs < 0)
                FirstPaintNs = Started.nsecsElapsed();
            Unpainted.invalidate();
        }
        return false;
    }

    void Start()
    {
        Started.start();
        Unpainted.invalidate();
        LongestWaitNs = 0;
        FirstPaintNs = -1;
    }

    QListWidget* List;
    QElapsedTimer Started, Unpainted;
    qint64 LongestWaitNs = 0;
    qint64 FirstPaintNs = -1;
};

bool MakeTree(const QString& root, int folders, int filesPerFolder)
{
    int number = 0;
    for (int f = 0; f < folders; ++f) {
        // Ten groups of folders, so the walk goes two levels deep.
        const QString folder = QStringLiteral("%1/group%2/folder%3").arg(root).arg(f % 10).arg(f);
        if (!QDir().mkpath(folder))
            return false;
        for (int i = 0; i < filesPerFolder; ++i) {
            QFile file(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(number++, 6, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return true;
}

struct FindRun {
    double Seconds = 0;
    int Lines = 0;
};

FindRun RunFind(const QString& root, const QString& pattern)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("find"), {root, QStringLiteral("-iname"), QStringLiteral("*%1*").arg(pattern)});
    find.waitForFinished(-1);
    const QByteArray out = find.readAllStandardOutput();
    return {timer.nsecsElapsed() / 1e9, int(out.count('\n'))};
}

struct WindowRun {
    double Seconds = 0;
    int Rows = 0;
    double LongestBusyMs = 0;
    double LongestCpuMs = 0;
    QString LongestWhat;
    QString LongestCpuWhat;
    double GuiCpuMs = 0;
    qint64 Events = 0;
    double LongestUnpaintedMs = 0;
    double FirstRowsPaintedMs = 0;
};

WindowRun RunWindow(TimedApplication& app, TSearchForm& form, PaintWatch& watch, const QString& root,
                    const QString& pattern)
{
    form.EName->setText(pattern);
    form.EPath->setText(root);
    form.CPAny->setChecked(true);
    form.CSubFolders->setChecked(true);
    app.LongestNs = 0;
    app.LongestCpuNs = 0;
    app.Events = 0;
    QElapsedTimer timer;
    timer.start();
    app.Measuring = true;
    watch.Start();
    const qint64 cpuAtStart = ThreadCpuNs();
    form.BSearchClick();
    while (form.Searching)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    app.Measuring = false;
    const double guiCpuMs = (ThreadCpuNs() - cpuAtStart) / 1e6;
    const double seconds = timer.nsecsElapsed() / 1e9;
    QCoreApplication::processEvents();  // lets the thread object free itself
    return {seconds,
            form.FileList->count(),
            app.LongestNs / 1e6,
            app.LongestCpuNs / 1e6,
            app.LongestWhat,
            app.LongestCpuWhat,
            guiCpuMs,
            app.Events,
            watch.LongestWaitNs / 1e6,
            watch.FirstPaintNs / 1e6};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool withFind = !args.removeAll(QStringLiteral("--no-find"));
    const int folders = args.size() > 1 ? args[1].toInt() : 1000;
    const int filesPerFolder = args.size() > 2 ? args[2].toInt() : 100;
    const int rounds = std::max(1, args.size() > 3 ? args[3].toInt() : 5);

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/tree");
    QElapsedTimer made;
    made.start();
    if (!dir.isValid() || !MakeTree(root, folders, filesPerFolder)) {
        std::fprintf(stderr, "search_bench: cannot build the tree in %s\n", qPrintable(dir.path()));
        return 1;
    }
    std::printf("tree: %d files in %d folders (+%d group folders), made in %.1f s\n", folders * filesPerFolder, folders,
                std::min(folders, 10), made.nsecsElapsed() / 1e9);

    // The windows as the program makes them, on an empty folder of their own.
    QTemporaryDir empty;
    const Windows windows = CreateWindows(empty.path());
    const std::unique_ptr<TMainForm> owner = windows.Owner();
    TSearchForm& form = *windows.Search;
    form.show();
    PaintWatch watch(form.FileList);
    // Once untimed, so both sides find the folders in the cache.
    RunFind(root, QStringLiteral("jpg"));

    // "JPG" matches every file: one hand-over per folder and per file. "7777" matches few:
    // nearly only the folder hand-overs remain.
    QString summary;
    for (const QString& pattern : {QStringLiteral("JPG"), QStringLiteral("7777")}) {
        std::vector<double> ratios, busy, busyCpu;
        for (int round = 0; round < rounds; ++round) {
            FindRun find;
            if (withFind && round % 2 == 1)
                find = RunFind(root, pattern);
            const WindowRun window = RunWindow(app, form, watch, root, pattern);
            if (withFind && round % 2 == 0)
                find = RunFind(root, pattern);
            busy.push_back(window.LongestBusyMs);
            busyCpu.push_back(window.LongestCpuMs);
            std::printf("pattern %-4s: window %.3f s (%d rows)", qPrintable(pattern), window.Seconds, window.Rows);
            if (withFind) {
                ratios.push_back(window.Seconds / find.Seconds);
                std::printf(", find %.3f s (%d lines), ratio window/find %.2f", find.Seconds, find.Lines,
                            window.Seconds / find.Seconds);
            }
            std::printf("\n              GUI thread busy at most %.2f ms at a time (event %s; %lld events handled),\n"
                        "              at most %.2f ms of its own CPU time in one event (%s), %.1f ms in all\n",
                        window.LongestBusyMs, qPrintable(window.LongestWhat), window.Events, window.LongestCpuMs,
                        qPrintable(window.LongestCpuWhat), window.GuiCpuMs);
            if (window.Rows > 0) {
                std::printf(
                    "              first rows painted after %.1f ms; new rows waited at most %.1f ms for a paint\n",
                    window.FirstRowsPaintedMs, window.LongestUnpaintedMs);
            }
        }
        summary += QStringLiteral("pattern %1: window/find %2 (median of %3), GUI thread busy at most %4 ms at a "
                                  "time (median of the rounds; %5 ms of its own CPU time)\n")
                       .arg(pattern, -4)
                       .arg(withFind ? QString::number(Median(ratios), 'f', 2) : QStringLiteral("-"))
                       .arg(rounds)
                       .arg(Median(busy), 0, 'f', 2)
                       .arg(Median(busyCpu), 0, 'f', 2);
    }
    std::printf("%s", qPrintable(summary));
    return 0;
}
