#include "search/SThread.h"

#include "search/Search.h"
#include "search/Walk.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

TSearchThread::TSearchThread(TSearchForm* form) : Form(form) {}

void TSearchThread::Execute()
{
    search::WalkHooks hooks;
    hooks.FolderExists = search::FolderExistsOnDisk;
    hooks.ListFolder = [](const QString& path) { return search::ListFolderOnDisk(path); };
    hooks.FolderEntered = [this](const QString& path) {
        CurrentText = path;
        Synchronize(&TSearchThread::ShowFolder);
    };
    hooks.FileFound = [this](const QString& path) {
        CurrentText = path;
        Synchronize(&TSearchThread::AddResult);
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
    FilesFound = result.FilesFound;
    FoldersSearched = result.FoldersSearched;
    Synchronize(result.Completed ? &TSearchThread::ReportFinished : &TSearchThread::ReportAborted);
}

void TSearchThread::Synchronize(void (TSearchThread::*step)())
{
    QMetaObject::invokeMethod(Form, [this, step] { (this->*step)(); }, Qt::BlockingQueuedConnection);
}

void TSearchThread::ShowFolder()
{
    Form->Info->setText(CurrentText);
}

void TSearchThread::AddResult()
{
    Form->FileList->addItem(CurrentText);
}

void TSearchThread::ReportFinished()
{
    // "12 Ordner durchsucht; 3 Datei(en) gefunden"
    Form->Info->setText(QStringLiteral("%1 Ordner durchsucht; %2 Datei(en) gefunden").arg(FoldersSearched).arg(FilesFound));
    Form->BSearch->setText(QStringLiteral("Neu &suchen"));
    Form->BAccept->setEnabled(true);
    Form->BCancel->setEnabled(true);
    Form->Searching = false;
}

void TSearchThread::ReportAborted()
{
    Form->Info->setText(QStringLiteral("Suchvorgang abgebrochen"));
    Form->BSearch->setText(QStringLiteral("&Suchen"));
    Form->BAccept->setEnabled(true);
    Form->BCancel->setEnabled(true);
    Form->Searching = false;
}
