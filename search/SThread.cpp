#include "search/SThread.h"

#include "search/HandOver.h"
#include "search/Walk.h"

#include <utility>

TSearchThread::TSearchThread(QObject* context, TSearchView* view) : Context(context), View(view) {}

void TSearchThread::Execute()
{
    search::WalkHooks hooks;
    hooks.FolderExists = search::FolderExistsOnDisk;
    hooks.ListFolder = [](const QString& path) { return search::ListFolderOnDisk(path); };
    hooks.FolderEntered = [this](const QString& path) {
        CurrentText = path;
        FolderWaiting = true;
        HandOverIfDue();
    };
    hooks.FileFound = [this](const QString& path) {
        FoundRows.append(path);
        HandOverIfDue();
    };
    hooks.StopRequested = [this] { return isInterruptionRequested(); };

    search::WalkResult result;
    try {
        result = search::Walk({StartFolder, NamePattern, AtStart, IncludeSubfolders}, hooks);
    } catch (...) {
        // Out of memory on a huge tree, say: the window must still leave its searching
        // state, and only a final report does that.
        result.Completed = false;
    }
    // Whatever was found before the end or the stop is shown before the report, which runs
    // after every batch handed over before it.
    if (FolderWaiting || !FoundRows.isEmpty())
        HandOver(false);
    FilesFound = result.FilesFound;
    FoldersSearched = result.FoldersSearched;
    Synchronize(result.Completed ? &TSearchThread::ReportFinished : &TSearchThread::ReportAborted);
}

void TSearchThread::Synchronize(void (TSearchThread::*step)())
{
    QMetaObject::invokeMethod(
        Context, [this, step] { (this->*step)(); }, Qt::BlockingQueuedConnection);
}

void TSearchThread::HandOverIfDue()
{
    if (!SinceHandOver.isValid())
        SinceHandOver.start();
    const search::HandOver due = search::HandOverDue(HandedOver, FolderWaiting || !FoundRows.isEmpty(),
                                                     int(FoundRows.size()), SinceHandOver.elapsed(), BatchPending);
    if (due != search::HandOver::NotYet)
        HandOver(due == search::HandOver::PostAndWait);
}

void TSearchThread::HandOver(bool wait)
{
    // The step gets its own copies: the walk goes on filling the members meanwhile.
    const QString folder = FolderWaiting ? CurrentText : QString();
    const QStringList rows = std::exchange(FoundRows, {});
    FolderWaiting = false;
    HandedOver = true;
    BatchPending = true;
    // Steps to the form run in the order they were handed over, so the final report comes
    // after this batch; the thread object lives until then.
    QMetaObject::invokeMethod(
        Context,
        [this, folder, rows] {
            if (!folder.isEmpty())
                ShowFolder(folder);
            if (!rows.isEmpty())
                AddResult(rows);
            BatchPending = false;
        },
        wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
    SinceHandOver.restart();
}

void TSearchThread::ShowFolder(const QString& folder)
{
    View->ShowSearchFolder(folder);
}

void TSearchThread::AddResult(const QStringList& rows)
{
    View->AddSearchResults(rows);
}

void TSearchThread::ReportFinished()
{
    // "12 Ordner durchsucht; 3 Datei(en) gefunden"
    View->SearchEnded(
        QStringLiteral("%1 Ordner durchsucht; %2 Datei(en) gefunden").arg(FoldersSearched).arg(FilesFound),
        QStringLiteral("Neu &suchen"));
}

void TSearchThread::ReportAborted()
{
    View->SearchEnded(QStringLiteral("Suchvorgang abgebrochen"), QStringLiteral("&Suchen"));
}
