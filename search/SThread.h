#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// What a search shows of its progress; the search window implements it. The calls come on
// the GUI thread.
class TSearchView {
public:
    virtual void ShowSearchFolder(const QString& folder) = 0;
    virtual void AddSearchResults(const QStringList& rows) = 0;
    // The search ended, completed or stopped: `info` is its summary, `searchCaption` the
    // caption the search button gets back.
    virtual void SearchEnded(const QString& info, const QString& searchCaption) = 0;

protected:
    ~TSearchView() = default;
};

// Carries one search: walks the tree on its own thread and hands the folders entered, the
// files found and the end over to the search window, on the GUI thread. They go over in
// batches a few times a second, not one by one: a hand-over costs far more than a file, and
// the window adds a batch while the walk goes on. The final report waits until the window
// has shown every batch before it. Made anew for every search; frees itself at the end.
class TSearchThread : public QThread {
public:
    // The steps run in `context`'s thread, the GUI thread, and report to `view`.
    TSearchThread(QObject* context, TSearchView* view);

    QString CurrentText;    // the folder entered last, which the next hand-over shows
    QStringList FoundRows;  // the files found since the last hand-over, in the walk's order
    int FilesFound = 0;
    int FoldersSearched = 0;
    QString StartFolder;
    QString NamePattern;  // upper-cased in its ASCII letters
    bool AtStart = false;
    bool IncludeSubfolders = true;

protected:
    void run() override { Execute(); }

private:
    void Execute();
    // Runs `step` on the GUI thread and waits for it. A step dropped at shutdown returns
    // here as well; the stop request is checked right after by the walk.
    void Synchronize(void (TSearchThread::*step)());
    // Hands the folder entered last and the rows found meanwhile over when they are due.
    void HandOverIfDue();
    void HandOver(bool wait);

    // The steps; they run on the GUI thread. The final reports run while the worker waits.
    void ShowFolder(const QString& folder);
    void AddResult(const QStringList& rows);
    void ReportFinished();
    void ReportAborted();

    QObject* Context;
    TSearchView* View;
    bool FolderWaiting = false;  // a folder was entered since the last hand-over
    bool HandedOver = false;
    QElapsedTimer SinceHandOver;
    // Set by the worker when it hands a batch over, cleared on the GUI thread once the
    // window has shown it.
    std::atomic<bool> BatchPending = false;
};
