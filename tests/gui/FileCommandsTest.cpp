/*
 * Runs the main window's copy, move, delete, remove-from-list and choose-folder commands against
 * real files in temporary folders. Before each test a source folder with three pictures, an empty
 * target folder and a new window are made, and the yes/no question is replaced by a stub that
 * records its text and returns a preset answer. A test marks entries or picks the current one,
 * calls the command's click handler, then compares the questions, the list, the status message and
 * the files on disk. Tests of the real dialogs arm a handler with OnModal before the command,
 * because the command does not return until its dialog is closed.
 */
#include "app/Windows.h"
#include "base/DiskNames.h"
#include "fileops/Overwrite.h"
#include "fileops/Prompts.h"

#include "support/GuiTestMain.h"
#include "support/ModalDriver.h"
#include "support/TestJpeg.h"
#include "viewer/Main.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

using testsupport::OnModal;

namespace {

// A file that is missing or cannot be opened reads as empty, just like an empty one. Comparing two
// results therefore proves a copy only if the source file is still there.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class FileCommandsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> Source;
    std::unique_ptr<QTemporaryDir> Target;
    std::unique_ptr<TMainForm> Main;
    TOverwriteForm* Overwrite = nullptr;  // owned by Main
    QStringList Questions;
    // What the stubbed question returns. A test that wants a "no" sets it before calling the
    // command.
    bool Answer = true;

    QString Src(const QString& name) const { return Source->filePath(name); }
    QString Dst(const QString& name) const { return Target->filePath(name); }
    // The list's names in order, with "*" after a marked entry, so one comparison covers order,
    // content and marks: "b.jpg*" is b.jpg, marked.
    QStringList Names() const
    {
        QStringList names;
        for (const auto& e : Main->List.Entries())
            names << e.Name + (e.Selected ? u"*"_qs : QString());
        return names;
    }

private slots:
    void init()
    {
        Source = std::make_unique<QTemporaryDir>();
        Target = std::make_unique<QTemporaryDir>();
        // The tests count on the list order a, b, c, giving indexes 0, 1 and 2.
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(testsupport::WriteFile(Src(QString::fromUtf8(name)), testsupport::MakeSolidJpeg(16, 8, Qt::red)));
        const Windows windows = CreateWindows(Source->path());
        Main = windows.Owner();
        Main->TargetFolder = Target->path() + u'/';
        Overwrite = windows.Overwrite;
        // Fixes the random part of suggested names. With 3 for every draw, the suggestion for
        // c.jpg is c-33.jpg, which the conflict test looks for on disk.
        Overwrite->RandomIndex = [](int) { return 3; };
        Questions.clear();
        Answer = true;
        // Keeps the confirmation box from opening, which would block the run, and notes how often
        // and with what text the user would have been asked.
        Main->Prompts.Confirm = [this](const QString& q) {
            Questions << q;
            return Answer;
        };
    }

    // The overwrite window belongs to Main, so its pointer is dropped first. The main window goes
    // while its folders still exist; the next init replaces them.
    void cleanup()
    {
        Overwrite = nullptr;
        Main.reset();
    }

    // With no marks the command falls back to the current entry, here index 1, and names its full
    // path in the question. That entry is marked by the command and stays marked after the copy.
    void copyWithNothingMarkedCopiesTheCurrentImage()
    {
        Main->GoToImage(1);
        Main->MSelCopyClick();
        QCOMPARE(Questions, QStringList{u"Soll die Datei\n  %1\nkopiert werden?"_qs.arg(Src(u"b.jpg"_qs))});
        QCOMPARE(Names(), QStringList({"a.jpg", "b.jpg*", "c.jpg"}));
        QCOMPARE(Main->StatusMessage, u"1 Dateien kopiert"_qs);
        QCOMPARE(Read(Dst(u"b.jpg"_qs)), Read(Src(u"b.jpg"_qs)));
        QVERIFY(!QFile::exists(Dst(u"a.jpg"_qs)));
    }

    // The question still comes once, but a "no" must leave no trace: the current entry is not left
    // marked, no message appears and the target stays empty.
    void answerNoDoesNothing()
    {
        Answer = false;
        Main->MSelMoveClick();
        QCOMPARE(Questions.size(), 1);
        QCOMPARE(Names(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
        QVERIFY(Main->StatusMessage.isEmpty());
        QVERIFY(QDir(Target->path()).isEmpty());
    }

    // Of the marked a.jpg and c.jpg, only c.jpg meets an existing file, so the dialog shows once.
    // Return on its OK button accepts the suggested name: the old c.jpg keeps its content, the
    // copy becomes c-33.jpg, and both files count as copied.
    void conflictSettledWithAGeneratedNameInTheRealDialog()
    {
        Main->List.Mark(0);
        Main->List.Mark(2);
        QVERIFY(testsupport::WriteFile(Dst(u"c.jpg"_qs), "old"));
        int shown = 0;
        OnModal([&](QWidget* modal) {
            QCOMPARE(modal, Overwrite);
            QCOMPARE(Main->List.CurrentIndex(), 2);  // the image in question is on screen
            QCOMPARE(Overwrite->LSourceName->text(), Src(u"c.jpg"_qs));
            ++shown;
            QTest::keyClick(Overwrite->BOK, Qt::Key_Return);
        });
        Main->MSelCopyClick();
        QCOMPARE(shown, 1);
        QCOMPARE(Questions, QStringList{u"Sollen die 2 ausgewählten Dateien kopiert werden?"_qs});
        QCOMPARE(Main->StatusMessage, u"2 Dateien kopiert"_qs);
        QCOMPARE(Read(Dst(u"c.jpg"_qs)), QByteArray("old"));
        QCOMPARE(Read(Dst(u"c-33.jpg"_qs)), Read(Src(u"c.jpg"_qs)));
        QCOMPARE(Read(Dst(u"a.jpg"_qs)), Read(Src(u"a.jpg"_qs)));
    }

    // a.jpg is copied first, then b.jpg meets the old file and Esc ends the whole run. That leaves
    // a count of 1, the old b.jpg untouched and no c.jpg in the target.
    void cancelInTheDialogEndsTheRun()
    {
        Main->List.ModifySelection(true, true);
        QVERIFY(testsupport::WriteFile(Dst(u"b.jpg"_qs), "old"));
        OnModal([&](QWidget*) { QTest::keyClick(Overwrite->ENewName, Qt::Key_Escape); });
        Main->MSelCopyClick();
        QCOMPARE(Main->StatusMessage, u"1 Dateien kopiert"_qs);
        QVERIFY(!QFile::exists(Dst(u"c.jpg"_qs)));
        QCOMPARE(Read(Dst(u"b.jpg"_qs)), QByteArray("old"));
    }

    // The moved entry keeps its place in the list, index 1, but its path now points into the
    // target folder, while unmarked entries keep theirs.
    void movedEntriesFollowTheirFiles()
    {
        Main->List.Mark(1);
        // No conflict is expected here. Should one arise, this reply skips the file, so the count
        // below fails instead of a dialog holding up the run.
        Main->Prompts.Conflict = [](const QString&, const QString&, const QString&) {
            return fileops::ConflictReply{fileops::ConflictAnswer::Skip, {}, false};
        };
        Main->MSelMoveClick();
        QCOMPARE(Main->StatusMessage, u"1 Dateien verschoben"_qs);
        QCOMPARE(Main->List.At(1).FullPath(), Dst(u"b.jpg"_qs));
        QVERIFY(QFile::exists(Dst(u"b.jpg"_qs)));
        QVERIFY(!QFile::exists(Src(u"b.jpg"_qs)));
        QCOMPARE(Main->List.At(0).FullPath(), Src(u"a.jpg"_qs));
    }

    // Runs as a move whose target is the folder the file is already in. Even when the reply to the
    // conflict names a.jpg itself, the file must survive and not be counted.
    void copyIntoTheOwnFolderIsSkipped()
    {
        Main->TargetFolder = Source->path() + u'/';
        Main->List.Mark(0);
        Main->Prompts.Conflict = [](const QString&, const QString&, const QString&) {
            return fileops::ConflictReply{fileops::ConflictAnswer::UseName, u"a.jpg"_qs, true};
        };
        Main->MSelMoveClick();
        QCOMPARE(Main->StatusMessage, u"0 Dateien verschoben"_qs);
        QVERIFY(QFile::exists(Src(u"a.jpg"_qs)));
    }

    // The current image, c.jpg at index 2, is not marked and so stays. With the two entries before
    // it gone it becomes index 0 and is still the current one.
    void deleteRemovesEntriesAndFiles()
    {
        Main->GoToImage(2);
        Main->List.Mark(0);
        Main->List.Mark(1);
        Main->MSelDeleteClick();
        QCOMPARE(Questions, QStringList{u"Sollen die 2 ausgewählten Dateien gelöscht werden?"_qs});
        QCOMPARE(Names(), QStringList{u"c.jpg"_qs});
        QCOMPARE(Main->List.CurrentIndex(), 0);
        QCOMPARE(Main->List.CountText(), u"/1] "_qs);
        QCOMPARE(Main->StatusMessage, u"2 Dateien gelöscht"_qs);
        QVERIFY(!QFile::exists(Src(u"a.jpg"_qs)));
        QVERIFY(QFile::exists(Src(u"c.jpg"_qs)));
    }

    // Removing the last entry while it is current moves the current index back from 2 to 1, the
    // new last entry. The file itself stays on disk.
    void removeFromTheListKeepsTheFiles()
    {
        Main->GoToImage(2);
        Main->MRemoveClick();
        QCOMPARE(Questions,
                 QStringList{u"Soll die Datei\n  %1\naus der Liste gelöscht werden?"_qs.arg(Src(u"c.jpg"_qs))});
        QCOMPARE(Names(), QStringList({"a.jpg", "b.jpg"}));
        QCOMPARE(Main->List.CurrentIndex(), 1);
        QVERIFY(Main->StatusMessage.isEmpty());
        QVERIFY(QFile::exists(Src(u"c.jpg"_qs)));
    }

    void lookAlikeNamesEachActOnTheirOwnFile()
    {
        // Two Latin-1 names and a valid U+FFFD: Qt would show all three as "a" U+FFFD ".jpg".
        QTemporaryDir dir;
        // Paths are put together as bytes, because the lone bytes E8 and E9 are not valid UTF-8
        // and would not survive an ordinary QString.
        const QByteArray root = QFile::encodeName(dir.path()) + '/';
        const QByteArrayList names{"a\xe8.jpg", "a\xe9.jpg", "a\xef\xbf\xbd.jpg"};
        for (const QByteArray& name : names) {
            QFile file;
            // The system call takes the raw name as it is. O_EXCL fails if the name is already
            // there, which proves that the three names are three files. The QFile owns the
            // descriptor and closes it at the end of each round, so the data is written before the
            // window reads the folder.
            const int fd = ::open((root + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QVERIFY(file.write(testsupport::MakeSolidJpeg(16, 8, Qt::red)) > 0);
        }
        const std::unique_ptr<TMainForm> main = CreateWindows(base::NameFromDisk(root)).Owner();
        main->show();  // its first paint shows the first picture
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        // This second window needs the recording question too; its texts land in the same
        // Questions list.
        main->Prompts = Main->Prompts;
        QCOMPARE(main->List.Entries().size(), 3u);
        QCOMPARE(base::NameToDisk(main->List.At(0).Name), names[0]);
        QCOMPARE(main->List.At(0).Name, base::NameFromDisk(names[0]));
        QCOMPARE(main->SizeText, u" (16x8)"_qs);  // the picture was read from its own file

        // The confirmation names the file readably; the copy has the same bytes in its name.
        main->TargetFolder = Target->path() + u'/';
        main->MSelCopyClick();
        QCOMPARE(Questions.size(), 1);
        QVERIFY2(Questions.first().contains(u"a\\xE8.jpg"), qPrintable(Questions.first()));
        QVERIFY(base::IsFileOnDisk(base::NameFromDisk(QFile::encodeName(Target->path()) + '/' + names[0])));
        QCOMPARE(Read(Dst(u"a\uFFFD.jpg"_qs)), QByteArray());  // nothing went to the look-alike

        // Deleting the two Latin-1 look-alikes keeps exactly the photo with the valid name.
        for (int i = 0; i < main->List.Count(); ++i)
            if (base::NameToDisk(main->List.At(i).Name) != names[2])
                main->List.Mark(i);
        main->MSelDeleteClick();
        QCOMPARE(main->List.Entries().size(), 1u);
        QCOMPARE(base::NameToDisk(main->List.At(0).FullPath()), root + names[2]);
        QVERIFY(base::IsFileOnDisk(base::NameFromDisk(root + names[2])));
        QVERIFY(!base::IsFileOnDisk(base::NameFromDisk(root + names[0])));
        QVERIFY(!base::IsFileOnDisk(base::NameFromDisk(root + names[1])));
    }

    void anEmptyListAsksNothing()
    {
        Main->ReplaceList({}, 0);
        Main->MSelCopyClick();
        Main->MSelMoveClick();
        Main->MSelDeleteClick();
        Main->MRemoveClick();
        QVERIFY(Questions.isEmpty());
        QVERIFY(Main->StatusMessage.isEmpty());
    }

    // Without the stub, ConfirmOperation shows the real message box. Yes is the default button, so
    // Return agrees, while Esc counts as No. The current entry is marked only after a Yes.
    void confirmationBoxAnswersNoOnEscape()
    {
        Main->Prompts.Confirm = nullptr;
        // The handler only collects the texts and they are compared afterwards. A failed check
        // inside it leaves just the handler, and strings still empty then fail the comparisons
        // below.
        QString title, yes, no;
        OnModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            title = box->windowTitle();
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QVERIFY(!Main->ConfirmOperation(u"kopiert"_qs));
        QCOMPARE(title, u"Bestätigung"_qs);
        QCOMPARE(yes, u"&Ja"_qs);
        QCOMPARE(no, u"&Nein"_qs);
        QVERIFY(!Main->List.At(0).Selected);
        OnModal([&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
        QVERIFY(Main->ConfirmOperation(u"kopiert"_qs));
        QVERIFY(Main->List.At(Main->List.CurrentIndex()).Selected);
    }

    void choosingTheTargetFolderKeepsOnlyTheFolder()
    {
        // Answers only when the picker is told to start in the present target folder; otherwise it
        // acts as cancelled and the folder check below fails. The file in the returned path does
        // not exist, since just its folder is used.
        Main->Prompts.PickPath = [this](const QString& start) -> std::optional<QString> {
            if (start != Main->TargetFolder)
                return std::nullopt;
            return Source->path() + u"/irgendwas.txt"_qs;
        };
        Main->MSetFolderClick();
        QCOMPARE(Main->TargetFolder, Source->path() + u'/');
        QCOMPARE(Main->StatusMessage, u"Zielordner auf »%1/« geändert"_qs.arg(Source->path()));
        Main->StatusMessage.clear();
        // An empty result stands for a cancelled picker: folder and message stay as they were.
        Main->Prompts.PickPath = [](const QString&) { return std::optional<QString>(); };
        Main->MSetFolderClick();
        QCOMPARE(Main->TargetFolder, Source->path() + u'/');
        QVERIFY(Main->StatusMessage.isEmpty());
    }

    void theRealFolderPickerStartsInTheTargetFolder()
    {
        QString title, preset, start;
        OnModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            title = dialog->windowTitle();
            start = dialog->directory().absolutePath();
            // "fileNameEdit" is the object name inside Qt's own file dialog; a native dialog has
            // no such child widget.
            auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs);
            QVERIFY(name);
            preset = name->text();
            name->setText(Src(u"b.jpg"_qs));  // an existing file: no question, only its folder counts
            // QFileDialog makes accept() protected, so it is called through QDialog, where it is
            // public. Being virtual, it still runs the file dialog's version.
            static_cast<QDialog*>(dialog)->accept();
        });
        Main->MSetFolderClick();
        QCOMPARE(title, u"Ordner auswählen"_qs);
        QCOMPARE(preset, u"Dateiname ist egal"_qs);
        QCOMPARE(start, QDir(Target->path()).absolutePath());
        QCOMPARE(Main->TargetFolder, Source->path() + u'/');
    }
};

int main(int argc, char** argv)
{
    return testsupport::RunGuiTest<FileCommandsTest>(argc, argv);
}
#include "FileCommandsTest.moc"
