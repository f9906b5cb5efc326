#pragma once

#include "imagelist/FolderListing.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// What a search shows of its progress; the search window implements it. The calls come on
// the GUI thread.
class TSearchView {
public:
    virtual void ShowSearchFolder(const QString& folder) = 0;
    // The paths found, in the walk's order, and each as the window shows it (ShownName, made
    // on the walk's thread: the same text, not a copy, for a path that shows as it is).
    virtual void AddSearchResults(const QStringList& rows, const QStringList& shown) = 0;
    // The search ended, completed or stopped: `info` is its summary, `searchCaption` the
    // caption the search button gets back.
    virtual void SearchEnded(const QString& info, const QString& searchCaption) = 0;

protected:
    ~TSearchView() = default;
};

// What one search and its window share. It lives as long as either holds it, so a walk
// stuck in a folder that never answers may come back one day and find its window gone.
class TSearchLink {
public:
    explicit TSearchLink(TSearchView* view) : View(view) {}

    // The window lets the search go: no step of it runs any more, and a worker waiting for
    // one walks on (to its stop). Only on the GUI thread.
    void Abandon();

private:
    friend class TSearchThread;
    std::mutex Lock;
    std::condition_variable StepRun;
    TSearchView* View;       // read and cleared on the GUI thread only
    bool Abandoned = false;  // under Lock
    quint64 StepsPosted = 0;
    quint64 StepsRun = 0;  // under Lock
    // Set by the worker when it hands a batch over, cleared on the GUI thread once the
    // window has shown it.
    std::atomic<bool> BatchPending = false;
};

// Carries one search: walks the tree on its own thread and hands the folders entered, the
// files found and the end over to the search window, on the GUI thread. They go over in
// batches a few times a second, not one by one: a hand-over costs far more than a file, and
// the window adds a batch while the walk goes on. The final report waits until the window
// has shown every batch before it. Made anew for every search; frees itself at the end.
// Nobody waits for it: a window that gave up on it (TSearchLink::Abandon) hears no more.
class TSearchThread : public QThread {
public:
    // The steps run on the GUI thread and report to the link's view.
    explicit TSearchThread(std::shared_ptr<TSearchLink> link);

    QString CurrentText;     // the folder entered last, which the next hand-over shows
    QStringList FoundRows;   // the files found since the last hand-over, in the walk's order
    QStringList FoundShown;  // the same as the window shows them
    int FilesFound = 0;
    int FoldersSearched = 0;
    QString StartFolder;
    QString NamePattern;  // upper-cased in its ASCII letters
    bool AtStart = false;
    bool IncludeSubfolders = true;
    // The folder listing the walk uses; the file system unless a test stands in for it.
    std::function<std::vector<imagelist::FolderEntry>(const QString& path)> ListFolder;

protected:
    void run() override { Execute(); }

private:
    void Execute();
    // Runs `step` on the GUI thread, waiting for it when `wait` is set. Nothing runs, and
    // nothing is waited for, once the window let the search go.
    void Post(std::function<void(TSearchView&)> step, bool wait);
    // Hands the folder entered last and the rows found meanwhile over when they are due.
    void HandOverIfDue();
    void HandOver(bool wait);

    // The steps; they run on the GUI thread, on the window the link still names.
    static void ShowFolder(TSearchView& view, const QString& folder);
    static void AddResult(TSearchView& view, const QStringList& rows, const QStringList& shown);
    static void ReportFinished(TSearchView& view, int foldersSearched, int filesFound);
    static void ReportAborted(TSearchView& view);

    std::shared_ptr<TSearchLink> Link;
    bool FolderWaiting = false;  // a folder was entered since the last hand-over
    bool HandedOver = false;
    QElapsedTimer SinceHandOver;
};
