/*
 * Runs the list commands of the main window against a folder of real JPEGs: saving marked entries,
 * opening a list file, finding a default list and reopening through the dialog. Every case builds
 * its own windows with CreateWindows, while the folder made in initTestCase is shared, so a file
 * left there is seen by the cases after it. Commands that open a modal dialog block until it
 * closes; a handler given to OnModal beforehand answers the dialog and copies what the checks need
 * afterwards. ChooseFile fills in the file dialogs.
 */
#include "app/Windows.h"
#include "support/GuiTestMain.h"
#include "support/ModalDriver.h"
#include "support/TestJpeg.h"
#include "viewer/Main.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using testsupport::OnModal;

namespace {

// Works on the widgets inside Qt's own dialog, so it needs a non-native QFileDialog. The path goes
// into the name field as if typed and accept() completes it: with the default suffix "il",
// "auswahl" is saved as "auswahl.il".
void ChooseFile(QWidget* dialog, const QString& path)
{
    auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
    QVERIFY(fileDialog);
    // The dialog lists its folder in the background and then selects its preset file,
    // which rewrites the name field: let that happen before typing.
    auto* model = fileDialog->findChild<QFileSystemModel*>();
    QVERIFY(model);
    // A row count above 0 shows that the listing has arrived; an empty folder would wait here
    // until the timeout and fail.
    QTRY_VERIFY(model->rowCount(model->index(fileDialog->directory().absolutePath())) > 0);
    QCoreApplication::processEvents();
    fileDialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
    // QFileDialog makes accept() protected, so the call goes through QDialog; being virtual, it
    // still runs the file dialog's version.
    static_cast<QDialog*>(fileDialog)->accept();
}

// A file that cannot be opened reads as empty, so a missing list fails the comparison with the
// expected bytes.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ListCommandsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir Dir;
    QString Folder;

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        Folder = Dir.filePath("bilder") + "/";
        QVERIFY(QDir().mkpath(Folder + "tag2"));
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "tag2/d.jpg"})
            QVERIFY(testsupport::WriteFile(Folder + name, testsupport::MakeSolidJpeg(40, 30, Qt::gray)));
    }

    void savingWithoutMarksShowsAnError()
    {
        const std::unique_ptr<TMainForm> owner = CreateWindows(Folder).Owner();
        TMainForm& form = *owner;
        QString text, title;
        // Set up before the click, since MSelSaveClick does not return while the box is open.
        // Title and text are copied out because the box may be gone when they are compared.
        OnModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            text = box->text();
            title = box->windowTitle();
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->buttons().first()->text(), QStringLiteral("OK"));
            box->accept();
        });
        form.MSelSaveClick();
        QCOMPARE(title, QStringLiteral("Fehler"));
        QCOMPARE(text, QStringLiteral("Es sind gar keine Bilder ausgewählt!"));
    }

    void savesMarkedEntriesRelativeToTheListAndReadsThemBack()
    {
        const std::unique_ptr<TMainForm> owner = CreateWindows(Folder).Owner();
        TMainForm& form = *owner;
        QCOMPARE(form.List.Count(), 3);
        // Marked in reverse, yet the saved file below lists a.jpg first: its lines follow the
        // list, not the order of marking.
        form.List.Mark(2);  // c.jpg
        form.List.Mark(0);  // a.jpg
        std::vector<imagelist::ImageEntry> images = form.List.Entries();
        images.push_back({Folder + "tag2/", "d.jpg", true});
        // The list now holds four entries, three of them marked, so b.jpg must be missing from the
        // file.
        form.ReplaceList(images, 0);
        QString title;
        OnModal([&](QWidget* modal) {
            title = modal->windowTitle();
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(dialog->defaultSuffix(), QStringLiteral("il"));
            QCOMPARE(dialog->nameFilters(), QStringList({"Bilderlisten (*.il)"}));
            ChooseFile(modal, Folder + "auswahl");
        });
        form.MSelSaveClick();
        QCOMPARE(title, QStringLiteral("Liste speichern unter"));
        QCOMPARE(ReadAll(Folder + "auswahl.il"), QByteArray("a.jpg\r\nc.jpg\r\ntag2/d.jpg\r\n"));

        form.OpenLocation(Folder + "auswahl.il");
        // The list file holds names only: its three entries come back with full paths built from
        // the list's folder, and without their marks.
        QCOMPARE(form.List.Count(), 3);
        QCOMPARE(form.List.At(2).FullPath(), Folder + "tag2/d.jpg");
        QVERIFY(!form.List.At(0).Selected);
        QCOMPARE(form.List.CountText(), QStringLiteral("/3] "));
    }

    void aNameNoListLineCanHoldIsLeftOutWithAnError()
    {
        const std::unique_ptr<TMainForm> form = CreateWindows(Folder).Owner();
        std::vector<imagelist::ImageEntry> images = form->List.Entries();
        images[0].Selected = true;                                // a.jpg
        images.push_back({Folder, u"neue\nZeile.jpg"_qs, true});  // reads back as "Zeile.jpg"
        images.push_back({Folder, u" vorn.jpg"_qs, true});        // kept with "./" in front
        form->ReplaceList(images, 0);
        QString text, title;
        OnModal([&](QWidget* modal) {
            ChooseFile(modal, Folder + "zeilen");
            // Registered only after the file dialog was accepted, so that it meets the next modal
            // window, the error box.
            OnModal([&](QWidget* box) {
                title = box->windowTitle();
                text = qobject_cast<QMessageBox*>(box)->text();
                static_cast<QDialog*>(box)->accept();
            });
        });
        form->MSelSaveClick();
        // Polls, as the box may be answered in a later turn of the event loop. The text is set in
        // the same handler run, so it is ready once the title matches.
        QTRY_COMPARE(title, QStringLiteral("Fehler"));
        QVERIFY2(text.startsWith(u"1 Bilder"), qPrintable(text));
        QCOMPARE(ReadAll(Folder + "zeilen.il"), QByteArray("a.jpg\r\n./ vorn.jpg\r\n"));
        QFile::remove(Folder + "zeilen.il");
    }

    void listThatCannotBeOpenedKeepsTheOldList()
    {
        const std::unique_ptr<TMainForm> owner = CreateWindows(Folder).Owner();
        TMainForm& form = *owner;
        // A list read anew from the folder would also have three entries, but no mark; the mark
        // tells that the old list is still there.
        form.List.Mark(1);
        form.GoToImage(2);
        form.StatusMessage.clear();
        // What reading a list file that cannot be opened gives (the reader's own tests show
        // when that is).
        viewer::TListedLocation unreadable;
        unreadable.ListUnreadable = true;
        form.InstallLocation(std::move(unreadable));
        QCOMPARE(form.StatusMessage, QStringLiteral("Konnte Bilderliste nicht öffnen!"));
        QCOMPARE(form.List.Count(), 3);
        QVERIFY(form.List.At(1).Selected);
    }

    void listLargerThanAnyPhotoListKeepsTheOldList()
    {
        const std::unique_ptr<TMainForm> owner = CreateWindows(Folder).Owner();
        TMainForm& form = *owner;
        form.List.Mark(1);
        form.GoToImage(2);
        form.StatusMessage.clear();
        // Two gigabytes of lines, sparse on the disk: refused by its size, none of it read.
        const QString huge = Folder + "riesig.il";
        QVERIFY(testsupport::WriteFile(huge, "a.jpg\r\n"));
        // 2 << 30 is 2147483648 bytes, one more than a 32-bit int holds, hence the qint64. The
        // file starts with a valid line, so its content gives no ground for the refusal.
        QVERIFY(QFile::resize(huge, qint64(2) << 30));
        form.OpenLocation(huge);
        // Removed before the checks, because a failing one leaves the function at once.
        QFile::remove(huge);
        QCOMPARE(form.StatusMessage, QStringLiteral("Konnte Bilderliste nicht öffnen!"));
        QCOMPARE(form.List.Count(), 3);
        QVERIFY(form.List.At(1).Selected);
    }

    void defaultListInTheWorkingFolderIsOpenedAtStart()
    {
        const QString previous = QDir::currentPath();
        // d.jpg stands before b.jpg here, and two entries instead of the folder's three show that
        // the list was opened and its order kept.
        QVERIFY(testsupport::WriteFile(Folder + "DEFAULT.IL", "tag2/d.jpg\r\nb.jpg\r\n"));
        QDir::setCurrent(Folder);
        const std::unique_ptr<TMainForm> owner = CreateWindows(QString()).Owner();
        TMainForm& form = *owner;
        // The working folder belongs to the whole process and the list file lies in the shared
        // folder: both are put right before the first check can return.
        QDir::setCurrent(previous);
        QFile::remove(Folder + "DEFAULT.IL");
        QCOMPARE(form.List.Count(), 2);
        QCOMPARE(form.List.At(0).Name, QStringLiteral("d.jpg"));
        QCOMPARE(form.List.CurrentIndex(), 0);
        QVERIFY(form.StatusMessage.isEmpty());
    }

    void reopenDialogOffersTheCurrentImageAndOpensTheChoice()
    {
        const std::unique_ptr<TMainForm> owner = CreateWindows(Folder + "b.jpg").Owner();
        TMainForm& form = *owner;
        QCOMPARE(form.List.CurrentIndex(), 1);
        const QString previous = QDir::currentPath();
        QStringList filters;
        QString title, preset;
        OnModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            preset = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            QCOMPARE(dialog->defaultSuffix(), QStringLiteral("jpg"));
            ChooseFile(modal, Folder + "tag2/d.jpg");
        });
        form.MReOpenClick();
        QDir::setCurrent(previous);
        QCOMPARE(title, QStringLiteral("Datei oder Ordner auswählen"));
        QCOMPARE(filters.size(), 4);
        QVERIFY(filters[0].startsWith("JPEG-Bilder und -Listen (*.jpg,*.il)"));
        QVERIFY(filters[3].startsWith("Alle Dateien"));
        QCOMPARE(preset, QStringLiteral("b.jpg"));
        QCOMPARE(form.List.Count(), 1);
        QCOMPARE(form.CurrentFile, Folder + "tag2/d.jpg");

        // Cancelling changes nothing.
        OnModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        form.MReOpenClick();
        QDir::setCurrent(previous);
        QCOMPARE(form.CurrentFile, Folder + "tag2/d.jpg");
    }
};

int main(int argc, char** argv)
{
    return testsupport::RunGuiTest<ListCommandsTest>(argc, argv);
}
#include "ListCommandsTest.moc"
