#pragma once

#include <QString>
#include <QThread>

class TSearchForm;

// Carries one search: walks the tree on its own thread and hands every folder entered,
// every file found and the end over to the search window, on the GUI thread, waiting
// until each hand-over has run. Made anew for every search; frees itself at the end.
class TSearchThread : public QThread {
public:
    explicit TSearchThread(TSearchForm* form);

    QString CurrentText;  // the folder entered or the file found that the next step shows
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

    // The steps; they run on the GUI thread while the worker waits.
    void ShowFolder();
    void AddResult();
    void ReportFinished();
    void ReportAborted();

    TSearchForm* Form;
};
