#include "search/SThread.h"

#include "base/DiskNames.h"
#include "search/HandOver.h"
#include "search/Walk.h"

#include <QCoreApplication>

#include <utility>

void TSearchLink::Abandon()
{
    View = nullptr;
    const std::lock_guard lock(Lock);
    Abandoned = true;
    StepRun.notify_all();
}

TSearchThread::TSearchThread(std::shared_ptr<TSearchLink> link)
    : ListFolder([](const QString& path) { return search::ListFolderOnDisk(path); }), Link(std::move(link))
{
}

void TSearchThread::Execute()
{
    search::WalkHooks hooks;
    hooks.FolderExists = search::FolderExistsOnDisk;
    hooks.ListFolder = ListFolder;
    hooks.FolderEntered = [this](const QString& path) {
        CurrentText = path;
        FolderWaiting = true;
        HandOverIfDue();
    };
    hooks.FileFound = [this](const QString& path) {
        FoundRows.append(path);
        // Made here, not on the GUI thread, which only puts the rows in.
        FoundShown.append(base::ShownName(path));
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
    if (result.Completed)
        Post([folders = FoldersSearched,
              files = FilesFound](TSearchView& view) { ReportFinished(view, folders, files); },
             true);
    else
        Post(&TSearchThread::ReportAborted, true);
}

void TSearchThread::Post(std::function<void(TSearchView&)> step, bool wait)
{
    std::unique_lock lock(Link->Lock);
    // Posted under the lock: once the window let go, no step reaches the GUI thread, which
    // may be tearing the application down.
    if (Link->Abandoned)
        return;
    const quint64 ticket = ++Link->StepsPosted;
    // The steps go to the application object, which outlives every window: the step itself
    // finds out whether its window still listens. They run in the order they were posted.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [link = Link, step = std::move(step), ticket] {
            if (link->View)
                step(*link->View);
            const std::lock_guard done(link->Lock);
            link->StepsRun = ticket;
            link->StepRun.notify_all();
        },
        Qt::QueuedConnection);
    if (wait)
        Link->StepRun.wait(lock, [this, ticket] { return Link->Abandoned || Link->StepsRun >= ticket; });
}

void TSearchThread::HandOverIfDue()
{
    if (!SinceHandOver.isValid())
        SinceHandOver.start();
    const search::HandOver due =
        search::HandOverDue(HandedOver, FolderWaiting || !FoundRows.isEmpty(), int(FoundRows.size()),
                            SinceHandOver.elapsed(), Link->BatchPending);
    if (due != search::HandOver::NotYet)
        HandOver(due == search::HandOver::PostAndWait);
}

void TSearchThread::HandOver(bool wait)
{
    // The step gets its own copies: the walk goes on filling the members meanwhile.
    const QString folder = FolderWaiting ? CurrentText : QString();
    const QStringList rows = std::exchange(FoundRows, {});
    const QStringList shown = std::exchange(FoundShown, {});
    FolderWaiting = false;
    HandedOver = true;
    Link->BatchPending = true;
    Post(
        [folder, rows, shown, link = Link](TSearchView& view) {
            if (!folder.isEmpty())
                ShowFolder(view, folder);
            if (!rows.isEmpty())
                AddResult(view, rows, shown);
            link->BatchPending = false;
        },
        wait);
    SinceHandOver.restart();
}

void TSearchThread::ShowFolder(TSearchView& view, const QString& folder)
{
    view.ShowSearchFolder(folder);
}

void TSearchThread::AddResult(TSearchView& view, const QStringList& rows, const QStringList& shown)
{
    view.AddSearchResults(rows, shown);
}

void TSearchThread::ReportFinished(TSearchView& view, int foldersSearched, int filesFound)
{
    // "12 Ordner durchsucht; 3 Datei(en) gefunden"
    view.SearchEnded(QStringLiteral("%1 Ordner durchsucht; %2 Datei(en) gefunden").arg(foldersSearched).arg(filesFound),
                     QStringLiteral("Neu &suchen"));
}

void TSearchThread::ReportAborted(TSearchView& view)
{
    view.SearchEnded(QStringLiteral("Suchvorgang abgebrochen"), QStringLiteral("&Suchen"));
}
