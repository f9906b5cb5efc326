// Prints how long the overview takes for a list of 100,000 images: filling it, opening a
// folder of that many files (listing, sorting, filling), and jumping to its last row.

#include "app/Windows.h"
#include "imagelist/ImageList.h"
#include "overview/List.h"
#include "viewer/Main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Count = 100000;

void Report(const char* what, qint64 nanoseconds, int rows)
{
    const double ms = double(nanoseconds) / 1e6;
    const double perSecond = nanoseconds > 0 ? double(rows) * 1e9 / double(nanoseconds) : 0.0;
    std::printf("%-38s %10.1f ms %14.0f rows/s\n", what, ms, perSecond);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString folder = QDir::toNativeSeparators(dir.path()) + QDir::separator();
    // The windows as the program makes them: the overview follows the main window's list.
    const Windows windows = CreateWindows(folder);
    const std::unique_ptr<TMainForm> owner = windows.Owner();
    TMainForm& main = *windows.Main;
    TListForm& list = *windows.List;
    list.EnsureControls();
    QElapsedTimer timer;

    // Names of uneven length, so the widest one is not simply the first.
    std::vector<imagelist::ImageEntry> entries;
    entries.reserve(Count);
    for (int i = 0; i < Count; ++i)
        entries.push_back(
            {folder, QStringLiteral("IMG_%1%2.jpg").arg(i, 6, 10, QChar(u'0')).arg(QString(i % 17, u'x')), false});
    timer.start();
    main.List.ReplaceList(entries, 0);
    Report("ReplaceList (and FillList)", timer.nsecsElapsed(), list.ListBox->model()->rowCount());

    list.show();
    timer.start();
    main.GoToImage(Count - 1);
    list.ListBox->repaint();
    Report("select and paint the last row", timer.nsecsElapsed(), 1);

    for (int i = 0; i < Count; ++i) {
        QFile file(folder + entries[std::size_t(i)].Name);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    timer.start();
    std::vector<imagelist::ImageEntry> listed = imagelist::ListJpegFiles(folder);
    Report("ListJpegFiles", timer.nsecsElapsed(), int(listed.size()));
    timer.start();
    imagelist::SortByName(listed);
    Report("SortByName", timer.nsecsElapsed(), int(listed.size()));

    timer.start();
    main.OpenLocation(folder);
    Report("OpenLocation (list, sort, FillList)", timer.nsecsElapsed(), main.List.Count());
    return 0;
}
