#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

class TSearchForm;

// Carries one search: walks the tree on its own thread and hands the folders entered, the
// files found and the end over to the search window, on the GUI thread. They go over in
// batches a few times a second, not one by one: a hand-over costs far more than a file, and
// the window adds a batch while the walk goes on. The final report waits until the window
// has shown every batch before it. Made anew for every search; frees itself at the end.
class TSearchThread : public QThread {
public:
    explicit TSearchThread(TSearchForm* form);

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

    TSearchForm* Form;
    bool FolderWaiting = false;  // a folder was entered since the last hand-over
    bool HandedOver = false;
    QElapsedTimer SinceHandOver;
    // Set by the worker when it hands a batch over, cleared on the GUI thread once the
    // window has shown it.
    std::atomic<bool> BatchPending = false;
};
