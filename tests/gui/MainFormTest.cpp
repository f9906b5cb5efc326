/*
 * Drives the main window through its keys, menu, mouse and drops, and checks the result in its
 * state, its back buffer or the screen. Five one-coloured pictures make the current one
 * recognisable by the pixel in the centre, and thresholds instead of exact colours allow for JPEG
 * loss. A step changes the list index and the file name at once while the picture is rendered in
 * the background, so cases that read pixels after a step wait for the render first. Status
 * messages are used up by the paint that shows them: a case looks either at StatusMessage before
 * that paint or for white text on the screen after it.
 */
#include "app/Windows.h"
#include "exif/EXIFView.h"
#include "overview/List.h"
#include "search/Search.h"
#include "support/GuiTestMain.h"
#include "support/MainWindow.h"
#include "support/ModalDriver.h"
#include "support/TestJpeg.h"
#include "viewer/Main.h"
#include "widgets/WindowKeys.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One expected menu item: the caption with its access letter, the German key name shown beside it
// and the shortcut itself. A caption of "-" stands for a separator, whose other fields are not
// looked at; a default-made key sequence means no shortcut.
struct MenuRow {
    const char* caption;
    const char* shownKey;  // empty: no key
    QKeySequence key;
};

}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir Dir;
    QString Folder;  // five pictures, 1.jpg ... 5.jpg, each of another colour

    static std::unique_ptr<TMainForm> Open(const QString& location,
                                           std::shared_ptr<viewer::TEarlyStart> early = nullptr)
    {
        return testsupport::OpenMainWindow(location, std::move(early));
    }

    // (512, 384) is the middle of the 1024 x 768 screen the cases run on. The back buffer holds
    // the picture without the status text, so the text cannot disturb the colour.
    static QRgb Centre(const TMainForm& form) { return form.BackBuffer.pixel(512, 384); }

    // What the window shows, read back without painting.
    static QImage Screen(const TMainForm& form) { return form.screen()->grabWindow(form.winId()).toImage(); }

    // Whether white text stands in the message line at the bottom.
    static bool MessageShown(const TMainForm& form)
    {
        // One grab serves the whole search. Pure white appears in none of the five pictures, so it
        // can only come from text; the band searched is 14 rows high and spans x from 5 to 199.
        const QImage shown = Screen(form);
        for (int y = form.MessageTop(); y < form.MessageTop() + 14; ++y)
            for (int x = 5; x < 200; ++x)
                if (shown.pixel(x, y) == qRgb(255, 255, 255))
                    return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        Folder = Dir.filePath("bilder") + "/";
        QVERIFY(QDir().mkpath(Folder));
        // The order gives the colour of each file: 1.jpg is red, 2.jpg green, 3.jpg blue, 4.jpg
        // yellow and 5.jpg cyan. Later cases rely on it.
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
        for (int i = 0; i < 5; ++i)
            QVERIFY(testsupport::WriteFile(Folder + QString::number(i + 1) + ".jpg",
                                           testsupport::MakeSolidJpeg(160, 120, colours[i])));
        QVERIFY(QDir().mkpath(Dir.filePath("leer")));
    }

    void createsFullScreenStateFromTheArgument()
    {
        // Naming a file opens its whole folder and makes that file current: 3.jpg is index 2 of 5.
        auto form = Open(Folder + "3.jpg");
        QCOMPARE(form->ScreenWidth(), 1024);
        QCOMPARE(form->ScreenHeight(), 768);
        QCOMPARE(form->geometry(), QRect(0, 0, 1024, 768));
        QCOMPARE(form->LogoTop(), 353);
        QCOMPARE(form->List.Count(), 5);
        QCOMPARE(form->List.CurrentIndex(), 2);
        QCOMPARE(form->List.CountText(), QStringLiteral("/5] "));
        QCOMPARE(form->SizeText, QStringLiteral(" (160x120)"));
        QCOMPARE(form->CurrentFile, Folder + "3.jpg");
        // The flags a fresh window starts with; the menu and key cases below count on them.
        QVERIFY(form->ZoomToScreen && form->ShowStatus && form->NiceText);
        QVERIFY(!form->FullPath && !form->SelectedOnly && !form->HighQuality);
        QCOMPARE(form->TargetFolder.back(), QChar('/'));
        QCOMPARE(qBlue(Centre(*form)) > 200 && qRed(Centre(*form)) < 50, true);
        QCOMPARE(form->windowTitle(), QStringLiteral("Orvalune"));
    }

    // The list and the first picture may be begun before the windows, for the screen size the
    // window system gave ahead of Qt: the window takes them where they fit its location and its
    // screen, and reads and renders anew where not.
    void aStartBegunBeforeTheWindowsIsTakenOverWhereItFits_data()
    {
        // Only the first row fits the window, which is opened on 3.jpg at 1024 x 768 each time.
        // The other two differ from it in one point each.
        QTest::addColumn<QString>("begunFor");
        QTest::addColumn<QSize>("screen");
        QTest::newRow("same location and screen") << u"3.jpg"_qs << QSize(1024, 768);
        QTest::newRow("another screen size") << u"3.jpg"_qs << QSize(640, 480);
        QTest::newRow("another location") << u"1.jpg"_qs << QSize(1024, 768);
    }

    void aStartBegunBeforeTheWindowsIsTakenOverWhereItFits()
    {
        QFETCH(QString, begunFor);
        QFETCH(QSize, screen);
        // The checks are the same for every row, because the outcome must not depend on whether
        // the start was used. Taken by mistake, the one for 1.jpg would show red at index 0, and
        // the 640 x 480 one would give a back buffer of that size.
        auto form = Open(Folder + "3.jpg", viewer::TEarlyStart::Begin(Folder + begunFor, screen));
        QCOMPARE(form->List.Count(), 5);
        QCOMPARE(form->List.CurrentIndex(), 2);
        QCOMPARE(form->BackBuffer.size(), QSize(1024, 768));
        QCOMPARE(form->SizeText, QStringLiteral(" (160x120)"));
        QVERIFY(qBlue(Centre(*form)) > 200 && qRed(Centre(*form)) < 50);
        // Taken or not, it is gone: the next window starts on its own.
        form.reset();
        // The first window is destroyed before this one is made. Opened without an early start, it
        // has to show 1.jpg in red; a start left over from above would bring another picture or
        // index.
        form = Open(Folder + "1.jpg");
        QCOMPARE(form->List.CurrentIndex(), 0);
        QVERIFY(qRed(Centre(*form)) > 200 && qBlue(Centre(*form)) < 50);
    }

    // A first file that is no photo, met by the render begun before the windows: the window
    // shows the logo and no size, and steps on to the next photo.
    void aDamagedFirstFileBegunBeforeTheWindowsShowsTheLogo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asFile");
        QByteArray png;
        {
            // PNG bytes written to memory. They are a sound image stored under a .jpg name, so the
            // content and not the name has to decide.
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImage image(80, 60, QImage::Format_RGB32);
            image.fill(Qt::green);
            image.save(&buffer, "PNG");
        }
        const QByteArray cut = testsupport::MakeSolidJpeg(160, 120, Qt::green).left(200);
        const QByteArray text = "Das ist kein Foto.\n";
        // Four contents, each opened through the folder and through the file itself, make eight
        // rows; the kind of start is part of the row name to keep the names distinct.
        for (const bool asFile : {false, true}) {
            const char* start = asFile ? "file" : "folder";
            QTest::addRow("empty, %s", start) << QByteArray() << asFile;
            QTest::addRow("cut after 200 bytes, %s", start) << cut << asFile;
            QTest::addRow("PNG, %s", start) << png << asFile;
            QTest::addRow("text, %s", start) << text << asFile;
        }
    }

    void aDamagedFirstFileBegunBeforeTheWindowsShowsTheLogo()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asFile);
        QTemporaryDir dir;
        const QString folder = dir.path() + u'/';
        // 0.jpg sorts before 1.jpg, so the damaged file is current even when only the folder is
        // given.
        QVERIFY(testsupport::WriteFile(folder + "0.jpg", bytes));
        QVERIFY(testsupport::WriteFile(folder + "1.jpg", testsupport::MakeSolidJpeg(160, 120, Qt::red)));
        const QString location = asFile ? folder + "0.jpg" : folder;
        auto form = Open(location, viewer::TEarlyStart::Begin(location, QSize(1024, 768)));
        QCOMPARE(form->List.Count(), 2);
        QCOMPARE(form->List.CurrentIndex(), 0);
        // The render has to be over first: the size text could otherwise be empty just because it
        // is still running.
        QTRY_VERIFY(!form->PictureWaiting());
        QVERIFY(form->SizeText.isEmpty());
        QCOMPARE(form->BackBuffer.pixel(form->LogoLeft(), form->LogoTop()), form->Logo.pixel(0, 0));
        QTest::keyClick(form.get(), Qt::Key_PageDown);
        // The size text of 1.jpg comes with its picture, so waiting for it also makes the pixel
        // check below valid.
        QTRY_COMPARE(form->SizeText, QStringLiteral(" (160x120)"));
        QVERIFY(qRed(Centre(*form)) > 200 && qGreen(Centre(*form)) < 50);
    }

    void emptyFolderShowsTheLogoAndNoSize()
    {
        auto form = Open(Dir.filePath("leer"));
        QCOMPARE(form->List.Count(), 0);
        QCOMPARE(form->List.CountText(), QStringLiteral("/0] "));
        QVERIFY(form->SizeText.isEmpty());
        QVERIFY(form->CurrentFile.isEmpty());
        QCOMPARE(form->BackBuffer.pixel(form->LogoLeft(), form->LogoTop()), form->Logo.pixel(0, 0));
        QCOMPARE(form->BackBuffer.pixel(5, 5), qRgb(0, 0, 0));
        // Space with an empty list changes nothing; its item is disabled.
        QTest::keyClick(form.get(), Qt::Key_Space);
        QVERIFY(!form->Menu().MSelect->isEnabled());
        QCOMPARE(form->List.Count(), 0);
        // An empty list answers a step as the end of a full one does, with the same message.
        QTest::keyClick(form.get(), Qt::Key_PageDown);
        QCOMPARE(form->StatusMessage, QStringLiteral("Keine weiteren Bilder."));
    }

    void statusTextIsDrawnOverThePictureOnly()
    {
        auto form = Open(Folder + "1.jpg");
        const QImage withStatus = form->grab().toImage();
        // White text with a black shadow in the top-left corner; the picture itself stays red.
        bool white = false;
        for (int y = 3; y < 20 && !white; ++y)
            for (int x = 5; x < 100 && !white; ++x)
                white = withStatus.pixel(x, y) == qRgb(255, 255, 255);
        QVERIFY(white);
        // 160 x 120 zoomed by 6.4 fills 1024 x 768 exactly, so (20, 10) under the text and (20,
        // 300) far below it both lie in the red picture and must match.
        QCOMPARE(form->BackBuffer.pixel(20, 10), form->BackBuffer.pixel(20, 300));
        form->ShowStatus = false;
        const QImage without = form->grab().toImage();
        QCOMPARE(without.pixel(20, 10), without.pixel(20, 300));
    }

    void statusMessageIsShownOnce()
    {
        auto form = Open(Folder);
        form->StatusMessage = "Hallo";
        // repaint() paints before it returns; that paint draws the message and empties it.
        form->repaint();
        QVERIFY(form->StatusMessage.isEmpty());
    }

    void menuHasEveryItemWithItsGermanKey()
    {
        auto form = Open(Folder);
        // clang-format off
        const MenuRow rows[] = {
            {"&Vorheriges Bild", "BildAuf", Qt::Key_PageUp},
            {"&Nächstes Bild", "BildAb", Qt::Key_PageDown},
            {"Übersichts&fenster", "Enter", Qt::Key_Return},
            {"&EXIF-Informationen ...", "E", Qt::Key_E},
            {"-", "", {}},
            {"Bild oder Ordner &öffnen", "Rück", Qt::Key_Backspace},
            {"Bilddateien suchen ...", "Tab", Qt::Key_Tab},
            {"-", "", {}},
            {"Au&sgewählt", "Leerzeichen", Qt::Key_Space},
            {"Aus Liste &löschen", "Entf", Qt::Key_Delete},
            {"Auswahl &modifizieren", "", {}},
            {"Auswahl-&Operationen", "", {}},
            {"-", "", {}},
            {"Auf Bildschirm &zoomen", "Z", Qt::Key_Z},
            {"S&tatus anzeigen", "S", Qt::Key_S},
            {"Status t&ransparent anzeigen", "T", Qt::Key_T},
            {"Vollständigen &Pfad anzeigen", "P", Qt::Key_P},
            {"Nur &ausgewählte Bilder anzeigen", "O", Qt::Key_O},
            {"Hohe &Qualität", "Q", Qt::Key_Q},
            {"Neu&zeichnen", "R", Qt::Key_R},
            {"-", "", {}},
            {"&Beenden", "Esc", Qt::Key_Escape},
        };
        // clang-format on
        const QList<QAction*> items = form->Menu().Popup->actions();
        // Row i is compared with item i, so the order is checked as well as the texts. The count
        // is compared first, as it keeps the index in range for both.
        QCOMPARE(items.size(), int(std::size(rows)));
        for (int i = 0; i < items.size(); ++i) {
            const MenuRow& row = rows[i];
            QAction* item = items[i];
            // The text is caption, tab, key name. An item without a key has no tab and so one part
            // only, which reads as an empty key name.
            const QStringList parts = item->text().split('\t');
            if (QString(row.caption) == "-") {
                QVERIFY2(item->isSeparator(), qPrintable(QString::number(i)));
                continue;
            }
            QCOMPARE(parts.first(), QString(row.caption));
            QCOMPARE(parts.size() > 1 ? parts[1] : QString(), QString(row.shownKey));
            // The German name is plain text and triggers nothing by itself; the shortcut is
            // compared separately so that the two cannot drift apart.
            QCOMPARE(item->shortcut(), row.key);
        }
        const MenuRow selection[] = {
            {"&Alle auswählen", "Strg+A", QKeySequence(Qt::CTRL | Qt::Key_A)},
            {"&Nichts auswählen", "Strg+D", QKeySequence(Qt::CTRL | Qt::Key_D)},
            {"Auswahl &umkehren", "Umsch+Strg+I", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_I)}};
        const MenuRow operations[] = {{"&Löschen", "F8", Qt::Key_F8},
                                      {"In Ordner &kopieren", "F5", Qt::Key_F5},
                                      {"In Ordner &verschieben", "F6", Qt::Key_F6},
                                      {"-", "", {}},
                                      {"&Ordner auswählen ...", "F7", Qt::Key_F7},
                                      {"Als Liste &speichern ..", "F2", Qt::Key_F2}};
        // The two tables have different lengths, 3 and 6, so the loop takes a pointer to the first
        // row together with the count.
        for (const auto& [menu, expected, count] : {std::tuple{form->Menu().MSelectModify, &selection[0], 3},
                                                    std::tuple{form->Menu().MOperations, &operations[0], 6}}) {
            const QList<QAction*> sub = menu->actions();
            QCOMPARE(sub.size(), count);
            for (int i = 0; i < count; ++i) {
                if (QString(expected[i].caption) == "-") {
                    QVERIFY(sub[i]->isSeparator());
                    continue;
                }
                QCOMPARE(sub[i]->text(), QString(expected[i].caption) + '\t' + expected[i].shownKey);
                QCOMPARE(sub[i]->shortcut(), expected[i].key);
            }
        }
        // Check marks and enabled states follow the flags when the menu opens.
        form->Menu().PopupPopup();
        QVERIFY(form->Menu().MZoom->isChecked() && form->Menu().MShowStatus->isChecked()
                && form->Menu().MNiceText->isChecked());
        QVERIFY(!form->Menu().MFullPath->isChecked() && !form->Menu().MSelectedOnly->isChecked()
                && !form->Menu().MQuality->isChecked());
        QVERIFY(form->Menu().MSelect->isEnabled() && !form->Menu().MSelect->isChecked());
        QVERIFY(!form->Menu().MList->isChecked() && !form->Menu().MShowEXIF->isChecked());
    }

    void keysReachTheirCommands()
    {
        auto form = Open(Folder);
        QCOMPARE(form->List.CurrentIndex(), 0);
        QTest::keyClick(form.get(), Qt::Key_PageDown);
        QCOMPARE(form->List.CurrentIndex(), 1);
        // The index has already moved, but the green picture comes from the background render.
        QTRY_VERIFY(!form->PictureWaiting());
        QVERIFY(qGreen(Centre(*form)) > 200 && qRed(Centre(*form)) < 50);
        QTest::keyClick(form.get(), Qt::Key_PageUp);
        QCOMPARE(form->List.CurrentIndex(), 0);
        QTest::keyClick(form.get(), Qt::Key_Space);
        QVERIFY(form->List.At(0).Selected);
        // Only the first entry is marked at this point, so the inversion leaves it unmarked and
        // marks the other four.
        QTest::keyClick(form.get(), Qt::Key_I, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(!form->List.At(0).Selected && form->List.At(1).Selected && form->List.At(4).Selected);
        QTest::keyClick(form.get(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(
            std::all_of(form->List.Entries().begin(), form->List.Entries().end(), [](auto& e) { return e.Selected; }));
        QTest::keyClick(form.get(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(
            std::none_of(form->List.Entries().begin(), form->List.Entries().end(), [](auto& e) { return e.Selected; }));
        QTest::keyClick(form.get(), Qt::Key_S);
        QVERIFY(!form->ShowStatus);
        QTest::keyClick(form.get(), Qt::Key_T);
        QVERIFY(!form->NiceText);
        QTest::keyClick(form.get(), Qt::Key_P);
        QVERIFY(form->FullPath);
        QTest::keyClick(form.get(), Qt::Key_O);
        QVERIFY(form->SelectedOnly);
        QTest::keyClick(form.get(), Qt::Key_Z);
        QVERIFY(!form->ZoomToScreen);
        // Without zoom the 160 x 120 picture stands at its own size in the middle.
        QCOMPARE(form->BackBuffer.pixel(431, 323), qRgb(0, 0, 0));
        // The picture starts at ((1024 - 160) / 2, (768 - 120) / 2) = (432, 324): (431, 323) is
        // just outside its corner and black, (433, 325) just inside and red.
        QVERIFY(qRed(form->BackBuffer.pixel(433, 325)) > 200);
        QTest::keyClick(form.get(), Qt::Key_R);
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
    }

    void qualityKeyTellsTheDecoderAndRendersAgain()
    {
        auto form = Open(Folder);
        // The message is painted by the render's own repaint, at once, and then gone.
        auto messageLineHasText = [&form] { return MessageShown(*form); };
        QVERIFY(!messageLineHasText());
        // Emptied so that only a new render can fill it again.
        form->CurrentFile.clear();
        QTest::keyClick(form.get(), Qt::Key_Q);
        QVERIFY(form->HighQuality);
        QCOMPARE(form->CurrentFile, Folder + "1.jpg");  // rendered again
        QVERIFY(form->StatusMessage.isEmpty());
        // StatusMessage is empty by now, so the text can be found only on the screen.
        QVERIFY(messageLineHasText());
        form->MQualityClick();
        QVERIFY(!form->HighQuality);
        QVERIFY(messageLineHasText());
        form->MRedrawClick();
        QVERIFY(!messageLineHasText());
    }

    void navigationStopsAtTheEndsAndFollowsMarks()
    {
        auto form = Open(Folder + "5.jpg");
        QCOMPARE(form->List.CurrentIndex(), 4);
        form->MNextImageClick();
        QCOMPARE(form->List.CurrentIndex(), 4);
        QCOMPARE(form->StatusMessage, QStringLiteral("Keine weiteren Bilder."));

        form->GoToImage(0);
        form->List.Mark(1);
        form->List.Mark(3);
        // From index 0, with 1 and 3 marked, the steps go to 1 and 3 and then stop, although 4
        // follows; backwards they go to 1 and stop, although 0 is there.
        form->SelectedOnly = true;
        form->StatusMessage.clear();
        form->MNextImageClick();
        QCOMPARE(form->List.CurrentIndex(), 1);
        form->MNextImageClick();
        QCOMPARE(form->List.CurrentIndex(), 3);
        form->MNextImageClick();
        QCOMPARE(form->List.CurrentIndex(), 3);
        QCOMPARE(form->StatusMessage, QStringLiteral("Keine weiteren Bilder."));
        form->StatusMessage.clear();
        form->MPrevImageClick();
        QCOMPARE(form->List.CurrentIndex(), 1);
        form->MPrevImageClick();
        QCOMPARE(form->List.CurrentIndex(), 1);
        QCOMPARE(form->StatusMessage, QStringLiteral("Keine weiteren Bilder."));
    }

    void burstOfKeysMakesEveryStepButRendersOnlyTheLast()
    {
        auto form = Open(Folder);
        // The counter covers earlier renders too, so only the difference tells what the burst
        // caused.
        const int rendersBefore = form->BackgroundRenders();
        // The keys come together: none lets the event loop run before the next.
        QTest::keyClick(form.get(), Qt::Key_PageDown);
        // Comes after one step, so it has to mark index 1, whatever picture is on screen then. Of
        // the four keys after it, three go to 2, 3 and 4, and the last finds the end.
        QTest::keyClick(form.get(), Qt::Key_Space);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(form.get(), Qt::Key_PageDown);
        // Every step is made at once; the last key found no further picture.
        QCOMPARE(form->List.CurrentIndex(), 4);
        QCOMPARE(form->CurrentFile, Folder + "5.jpg");
        QVERIFY(form->List.At(1).Selected);
        QCOMPARE(form->StatusMessage, QStringLiteral("Keine weiteren Bilder."));
        QTRY_VERIFY(!form->PictureWaiting());
        // At most the picture rendered ahead of the first key and the one the burst ended on.
        QVERIFY2(form->BackgroundRenders() - rendersBefore <= 2,
                 qPrintable(QString::number(form->BackgroundRenders() - rendersBefore)));
        // The message was shown under the last picture, which is on screen as a step to it draws it.
        QVERIFY(form->StatusMessage.isEmpty());
        const QImage shown = form->BackBuffer;
        const QString sizeText = form->SizeText;
        // Goes to the same image directly; pixels and size text must equal what the burst left.
        // The copy in shown keeps its pixels meanwhile, as QImage copies on write.
        form->GoToImage(4);
        QCOMPARE(form->BackBuffer, shown);
        QCOMPARE(form->SizeText, sizeText);
    }

    // The answer to a question box stays on screen once the window has the keys back, through
    // every paint nobody asked for; the next command's repaint takes it away.
    void resultMessageOutlivesTheQuestionBoxUntilTheNextCommand()
    {
        QTemporaryDir target;
        auto form = Open(Folder);
        // The closing slash matches the form TargetFolder has in a new window.
        form->TargetFolder = target.path() + u'/';
        // Registered before F5, which does not return while the box is open. Return presses the
        // button that has the focus.
        testsupport::OnModal([](QWidget* box) {
            // Answered once it has the keys, as a user would.
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == box);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QTest::keyClick(form.get(), Qt::Key_F5);
        // No entry is marked, so the current one, 1.jpg, is what gets copied.
        QVERIFY(QFile::exists(target.filePath("1.jpg")));
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCoreApplication::processEvents();
        QVERIFY(MessageShown(*form));
        const QImage shown = Screen(*form);

        // Another window takes the keys and gives them back; the window system asks for a paint.
        form->ListWindow->show();
        form->ListWindow->activateWindow();
        // Both switches of the active window are waited for, as activation is asked of the window
        // system and arrives later.
        QVERIFY(QTest::qWaitForWindowActive(form->ListWindow));
        QCoreApplication::processEvents();
        form->ListWindow->hide();
        TakeKeyboardFocus(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QCoreApplication::processEvents();
        // update() only queues a paint; processEvents() lets it happen before the comparison.
        form->update();
        QCoreApplication::processEvents();
        // Still there, drawn once: the screen is exactly as it was.
        QCOMPARE(Screen(*form), shown);

        QTest::keyClick(form.get(), Qt::Key_R);
        QVERIFY(!MessageShown(*form));
        // Gone for good: it does not come back with the next focus change.
        form->update();
        QCoreApplication::processEvents();
        QVERIFY(!MessageShown(*form));
    }

    // With the menu open, a letter picks the item it is the access letter of and closes the
    // menu, although the window has a key of the same letter; Page Down still steps.
    void accessLettersInTheOpenMenuPickTheirItems()
    {
        auto form = Open(Folder);
        // The values are the full state after the key, not the change. The cases build on each
        // other: S marks the first picture, which stays marked in every later row, and T turns the
        // status off for all rows after it.
        struct Case {
            Qt::Key key;
            bool marked, status, niceText, selectedOnly;
            QMenu* open;  // the menu open afterwards, or none
        };
        // clang-format off
        const Case cases[] = {
            {Qt::Key_S, true, true, true, false, nullptr},                 // "Au&sgewählt", not S: status
            {Qt::Key_T, true, false, true, false, nullptr},                // "S&tatus anzeigen", not T
            {Qt::Key_R, true, false, false, false, nullptr},               // "Status t&ransparent anzeigen"
            {Qt::Key_O, true, false, false, false, form->Menu().MOperations},     // "Auswahl-&Operationen", not O
            {Qt::Key_PageDown, true, false, false, false, form->Menu().Popup},    // not a letter: the window's key
        };
        // clang-format on
        for (const Case& c : cases) {
            const QString row = QKeySequence(c.key).toString();
            form->Menu().Popup->popup(form->mapToGlobal(QPoint(100, 100)));
            QVERIFY(QTest::qWaitForWindowExposed(form->Menu().Popup));
            // Goes to the popup and not to the window, as Qt delivers keys to the open menu.
            QTest::keyClick(QApplication::activePopupWidget(), c.key);
            QVERIFY2(form->List.At(0).Selected == c.marked, qPrintable(row));
            QVERIFY2(form->ShowStatus == c.status, qPrintable(row));
            QVERIFY2(form->NiceText == c.niceText, qPrintable(row));
            QVERIFY2(form->SelectedOnly == c.selectedOnly, qPrintable(row));
            QTRY_VERIFY2(QApplication::activePopupWidget() == c.open, qPrintable(row));
            // Closes whatever is still open, a submenu before its parent, so the next case starts
            // with no menu.
            while (QWidget* menu = QApplication::activePopupWidget())
                menu->close();
        }
        QCOMPARE(form->List.CurrentIndex(), 1);
        QVERIFY(form->isVisible());
    }

    // Page Down held down: while the keys keep coming, the pictures on the way are shown one
    // render after the other, instead of every key abandoning the render under way.
    void heldPageDownKeepsPicturesComing()
    {
        QTemporaryDir dir;
        // Large enough that a render takes several key repeats.
        const QByteArray photo = testsupport::MakeSolidJpeg(6000, 4000, Qt::darkCyan);
        constexpr int Count = 60;
        // Two digits, 00.jpg to 59.jpg, keep the name order equal to the number order.
        for (int i = 0; i < Count; ++i)
            QVERIFY(testsupport::WriteFile(dir.filePath(QStringLiteral("%1.jpg").arg(i, 2, 10, QChar('0'))), photo));
        auto form = Open(dir.path());
        QTRY_VERIFY(!form->PictureWaiting());
        // A QImage has another cacheKey once it is replaced or changed, so the size of this set is
        // the number of different pictures seen, even though all the photos look the same.
        QSet<qint64> pictures{form->BackBuffer.cacheKey()};
        QElapsedTimer held;
        QTimer repeat;
        repeat.setInterval(10);
        // Pressed once, then auto-repeated until let go, as the window system delivers a held key.
        bool pressed = false;
        connect(&repeat, &QTimer::timeout, form.get(), [&] {
            // Sampled before each key, so a picture replaced again between two timer ticks is
            // missed; the count is a lower bound.
            pictures.insert(form->BackBuffer.cacheKey());
            // Let go after 800 ms, or at the last of the 60 pictures, where further keys would
            // bring nothing new.
            if (held.elapsed() > 800 || form->List.CurrentIndex() == Count - 1) {
                repeat.stop();
                QTest::simulateEvent(form.get(), false, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
            } else {
                // pressed is false for the first event alone and marks all later ones as
                // auto-repeat.
                QTest::simulateEvent(form.get(), true, Qt::Key_PageDown, Qt::NoModifier, QString(), pressed);
                pressed = true;
            }
        });
        held.start();
        repeat.start();
        QTRY_VERIFY_WITH_TIMEOUT(!repeat.isActive(), 20000);
        // The first picture, the one rendered ahead of the first key, and more on the way.
        QVERIFY2(pictures.size() >= 4, qPrintable(QString::number(pictures.size())));
        QTRY_VERIFY_WITH_TIMEOUT(!form->PictureWaiting(), 10000);
        const QImage last = form->BackBuffer;
        // The picture left by the held key has to be the one a direct visit to the same index
        // gives.
        form->GoToImage(form->List.CurrentIndex());
        QCOMPARE(form->BackBuffer, last);
    }

    void goToImageClampsTheIndex()
    {
        auto form = Open(Folder);
        // Past the end, 99 becomes 4, the last index; below 0, -3 becomes 0.
        form->GoToImage(99);
        QCOMPARE(form->List.CurrentIndex(), 4);
        form->GoToImage(-3);
        QCOMPARE(form->List.CurrentIndex(), 0);
    }

    void dropOpensTheFirstItemOnly()
    {
        auto form = Open(Dir.filePath("leer"));
        QCOMPARE(form->List.Count(), 0);
        QMimeData data;
        // A photo first and an empty folder second: opening the second would leave no entries,
        // opening the first gives five with 4.jpg, index 3, as the current one.
        data.setUrls({QUrl::fromLocalFile(Folder + "4.jpg"), QUrl::fromLocalFile(Dir.filePath("leer"))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        // Qt sends a drop only to a widget that accepted the drag before. The drop below is sent
        // directly, so the acceptance has to be checked by itself.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        QCOMPARE(form->List.Count(), 5);
        QCOMPARE(form->List.CurrentIndex(), 3);

        // A drop without file names changes nothing.
        QMimeData text;
        text.setText("kein Pfad");
        QDropEvent none(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &none);
        QCOMPARE(form->List.Count(), 5);
        QCOMPARE(form->List.CurrentIndex(), 3);
    }

    void windowKeysOpenTheirWindows()
    {
        auto form = Open(Folder);
        QWidget* list = form->ListWindow;
        QWidget* exif = form->EXIFWindow;
        struct Case {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            QWidget* window;
        };
        // clang-format off
        const Case cases[] = {
            {Qt::Key_Return, Qt::NoModifier, list},
            {Qt::Key_Enter, Qt::KeypadModifier, list},
            {Qt::Key_E, Qt::NoModifier, exif},
        };
        // clang-format on
        for (const Case& c : cases) {
            QVERIFY(!c.window->isVisible());
            QTest::keyClick(form.get(), c.key, c.modifiers);
            QVERIFY(c.window->isVisible());
            form->Menu().PopupPopup();
            QVERIFY((c.window == list ? form->Menu().MList : form->Menu().MShowEXIF)->isChecked());
            c.window->hide();
            form->activateWindow();
            // The opened window may have taken the keys; the next one needs the main window active
            // again.
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
        }
    }

    // Tab and Backspace reach their commands although widgets use them for focus and editing.
    void tabAndBackspaceOpenTheirDialogs_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Tab: search") << int(Qt::Key_Tab);
        QTest::newRow("Backspace: open") << int(Qt::Key_Backspace);
    }

    void tabAndBackspaceOpenTheirDialogs()
    {
        QFETCH(int, key);
        auto form = Open(Folder);
        QDialog* search = form->SearchWindow;
        QWidget* shown = nullptr;
        testsupport::OnModal([&](QWidget* modal) {
            shown = modal;
            static_cast<QDialog*>(modal)->reject();
        });
        QTest::keyClick(form.get(), Qt::Key(key));
        // Tab has to show the very search window the form holds, so the pointers are compared; the
        // file dialog is known only by its type.
        if (key == Qt::Key_Tab)
            QCOMPARE(shown, static_cast<QWidget*>(search));
        else
            QVERIFY(qobject_cast<QFileDialog*>(shown));
    }

    void rightButtonOpensTheMenuOtherMouseActionsDoNothing()
    {
        auto form = Open(Folder);
        form->FullPath = true;  // the check marks are refreshed when the menu opens
        bool shown = false;
        // The menu runs its own event loop, so sendEvent returns only after the menu closes. The
        // timer fires inside that loop, notes that the menu is open and closes it; without it the
        // case would hang.
        QTimer::singleShot(0, form.get(), [&] {
            shown = form->Menu().Popup->isVisible();
            form->Menu().Popup->close();
        });
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(100, 100), form->mapToGlobal(QPoint(100, 100)));
        QApplication::sendEvent(form.get(), &menuEvent);
        QVERIFY(shown);
        QVERIFY(form->Menu().MFullPath->isChecked());

        QTest::mouseClick(form.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        // -120 is one notch of a wheel, downwards; it must not step through the pictures.
        QWheelEvent wheel(QPointF(200, 200), form->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form.get(), &wheel);
        QCOMPARE(form->List.CurrentIndex(), 0);
        QVERIFY(!form->Menu().Popup->isVisible());
    }

    void damagedFileShowsTheLogoButKeepsItsName()
    {
        QTemporaryDir dir;
        // A name that looks like a photo is enough to be listed; that the content is none shows
        // only when it is rendered.
        QVERIFY(testsupport::WriteFile(dir.filePath("kaputt.jpg"), QByteArray("nothing here")));
        auto form = Open(dir.path());
        QCOMPARE(form->List.Count(), 1);
        QVERIFY(form->SizeText.isEmpty());
        QCOMPARE(form->CurrentFile, dir.filePath("kaputt.jpg"));
        QCOMPARE(form->BackBuffer.pixel(form->LogoLeft(), form->LogoTop()), form->Logo.pixel(0, 0));
    }
};

int main(int argc, char** argv)
{
    return testsupport::RunGuiTest<MainFormTest>(argc, argv);
}
#include "MainFormTest.moc"
