// Every key reaches the window that has the focus, with the six windows built and parented
// exactly as the program builds them; and the main window gets the keys back after each
// dialog and after a tool window hides itself.
#include "app/Windows.h"
#include "exif/EXIFView.h"
#include "fileops/Overwrite.h"
#include "fileops/Preview.h"
#include "overview/List.h"
#include "search/Search.h"
#include "support/GuiTestMain.h"
#include "support/ModalDriver.h"
#include "support/TestJpeg.h"
#include "viewer/Main.h"
#include "viewer/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The program's windows on a folder of five pictures, the main window shown and active.
struct Program {
    explicit Program(const QString& folder) : W(CreateWindows(folder)), Main(W.Owner())
    {
        for (QAction* item : Main->findChildren<QAction*>()) {
            QObject::connect(item, &QAction::triggered, item,
                             [this, item] { Commands.append(item->text().section(u'\t', 0, 0)); });
        }
        Main->show();
        Activate(Main.get());
        // Any dialog that opens is noted and closed at once, so that a key that wrongly opens
        // one cannot block the test.
        Guard.setInterval(10);
        QObject::connect(&Guard, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
                Dialogs.append(modal->windowTitle());
                static_cast<QDialog*>(modal)->reject();
            }
        });
        Guard.start();
    }

    static void Activate(QWidget* window)
    {
        window->activateWindow();
        // Not qWaitForWindowActive: a tool window counts as active while its parent is.
        QTRY_COMPARE(QApplication::activeWindow(), window);
    }

    // The main window is active and its keys work: Page Down steps to the next picture.
    void ExpectMainHasTheKeys()
    {
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(Main.get()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Main.get()));
        const int before = Main->List.CurrentIndex();
        Main->GoToImage(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QCOMPARE(Main->List.CurrentIndex(), 1);
        Main->GoToImage(before);
    }

    Windows W;
    std::unique_ptr<TMainForm> Main;
    QStringList Commands;  // captions of the main window's commands that ran
    QStringList Dialogs;   // titles of the dialogs that opened
    QTimer Guard;          // stopped by tests that answer dialogs themselves
};

enum class Focus { Main, Overview, Exif, Menu };

// The state a key may change, to compare before and after.
struct Snapshot {
    int Current = 0;
    int Count = 0;
    bool Marked = false;
    bool Zoom = false, Status = false, Nice = false, FullPath = false, SelectedOnly = false, Quality = false;
    bool ListShown = false, ExifShown = false, MainShown = false;

    explicit Snapshot(const TMainForm& m)
        : Current(m.List.CurrentIndex()), Count(m.List.Count()),
          Marked(m.List.CurrentIndex() >= 0 && m.List.CurrentIndex() < m.List.Count()
                 && m.List.At(m.List.CurrentIndex()).Selected),
          Zoom(m.ZoomToScreen), Status(m.ShowStatus), Nice(m.NiceText), FullPath(m.FullPath),
          SelectedOnly(m.SelectedOnly), Quality(m.HighQuality), ListShown(m.ListWindow->isVisible()),
          ExifShown(m.EXIFWindow->isVisible()), MainShown(m.isVisible())
    {
    }
    bool operator==(const Snapshot&) const = default;
};

}  // namespace

class WindowKeysTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir Dir;
    QString Folder;

    // Gives `focus` the keyboard, as a user would by clicking into it.
    static QWidget* FocusOn(Program& program, Focus focus)
    {
        switch (focus) {
        case Focus::Main:
            return program.Main.get();
        case Focus::Overview:
            program.W.List->show();
            Program::Activate(program.W.List);
            program.W.List->ListBox->setFocus();
            return program.W.List->ListBox;
        case Focus::Exif:
            program.W.EXIF->show();
            Program::Activate(program.W.EXIF);
            program.W.EXIF->Info->setFocus();
            return program.W.EXIF->Info;
        case Focus::Menu:
            program.Main->Menu().Popup->popup(QPoint(100, 100));
            if (!QTest::qWaitForWindowExposed(program.Main->Menu().Popup))
                return nullptr;
            return program.Main->Menu().Popup;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        Folder = Dir.filePath(u"bilder"_qs) + u'/';
        QVERIFY(QDir().mkpath(Folder));
        for (int i = 1; i <= 5; ++i)
            QVERIFY(testsupport::WriteFile(Folder + QString::number(i) + u".jpg"_qs,
                                           testsupport::MakeSolidJpeg(16, 12, Qt::red)));
    }

    void CreatesTheSixWindowsInOrderUnderTheMainWindow()
    {
        Program program(Folder);
        const QList<QWidget*> windows = {program.W.List, program.W.Overwrite, program.W.Preview, program.W.Search,
                                         program.W.EXIF};
        for (QWidget* window : windows) {
            QVERIFY(window);
            QCOMPARE(window->parentWidget(), static_cast<QWidget*>(program.Main.get()));
            QVERIFY(window->isWindow());
            QVERIFY(!window->isVisible());
        }
        // Created in this order: the later windows come later among the main window's children.
        const QObjectList children = program.Main->children();
        for (int i = 1; i < windows.size(); ++i)
            QVERIFY(children.indexOf(windows[i - 1]) < children.indexOf(windows[i]));
        // Their controls come when they are first shown, after the first picture is on screen.
        QVERIFY(!program.W.List->HasControls());
        QVERIFY(!program.W.Overwrite->HasControls());
        QVERIFY(!program.W.Search->HasControls());
        QVERIFY(!program.W.EXIF->HasControls());
        program.W.List->show();
        QCOMPARE(program.W.List->ListBox->model()->rowCount(), 5);
        QCOMPARE(program.W.List->ListBox->currentIndex().row(), 0);
        // The EXIF window reads the file once it is shown.
        program.W.EXIF->show();
        QTRY_COMPARE(program.W.EXIF->LDateTime->text(), u"1.jpg: Keine EXIF-Informationen verfügbar"_qs);
    }

    void KeysActOnlyInTheFocusedWindow_data()
    {
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("start");  // current picture before the key
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("command");  // the main window's command that must run; empty: none
        QTest::addColumn<QString>("dialog");   // the dialog that opens (and is rejected); empty: none
        // What must change; everything else must stay. Checked on the state after the key.
        QTest::addColumn<std::function<void(Snapshot&)>>("change");

        using Change = std::function<void(Snapshot&)>;
        const Change nothing = [](Snapshot&) {};
        const auto current = [](int index) { return Change([index](Snapshot& s) { s.Current = index; }); };
        const int overview = int(Focus::Overview), exif = int(Focus::Exif), main = int(Focus::Main),
                  menu = int(Focus::Menu);

        // The overview: its own keys and the list's navigation, which shows the chosen row.
        QTest::addRow("overview PageDown")
            << overview << 0 << QKeyCombination(Qt::Key_PageDown) << QString() << QString() << current(4);
        QTest::addRow("overview PageUp") << overview << 4 << QKeyCombination(Qt::Key_PageUp) << QString() << QString()
                                         << current(0);
        QTest::addRow("overview Down") << overview << 1 << QKeyCombination(Qt::Key_Down) << QString() << QString()
                                       << current(2);
        QTest::addRow("overview Up") << overview << 1 << QKeyCombination(Qt::Key_Up) << QString() << QString()
                                     << current(0);
        QTest::addRow("overview Home") << overview << 3 << QKeyCombination(Qt::Key_Home) << QString() << QString()
                                       << current(0);
        QTest::addRow("overview End") << overview << 1 << QKeyCombination(Qt::Key_End) << QString() << QString()
                                      << current(4);
        QTest::addRow("overview Space") << overview << 2 << QKeyCombination(Qt::Key_Space) << QString() << QString()
                                        << Change([](Snapshot& s) { s.Marked = true; });
        QTest::addRow("overview Delete") << overview << 2 << QKeyCombination(Qt::Key_Delete) << QString() << QString()
                                         << Change([](Snapshot& s) { s.Count = 4; });
        QTest::addRow("overview P") << overview << 2 << QKeyCombination(Qt::Key_P) << QString() << QString()
                                    << Change([](Snapshot& s) { s.FullPath = true; });
        QTest::addRow("overview Return") << overview << 2 << QKeyCombination(Qt::Key_Return) << QString() << QString()
                                         << Change([](Snapshot& s) { s.ListShown = false; });
        QTest::addRow("overview Esc") << overview << 2 << QKeyCombination(Qt::Key_Escape) << QString() << QString()
                                      << Change([](Snapshot& s) { s.ListShown = false; });
        // The EXIF window: E hides it, and so does Esc, which must not end the program.
        QTest::addRow("exif E") << exif << 2 << QKeyCombination(Qt::Key_E) << QString() << QString()
                                << Change([](Snapshot& s) { s.ExifShown = false; });
        QTest::addRow("exif Esc") << exif << 2 << QKeyCombination(Qt::Key_Escape) << QString() << QString()
                                  << Change([](Snapshot& s) { s.ExifShown = false; });
        // The list's scrolling stays the EXIF window's own.
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End})
            QTest::addRow("exif %s scrolls", qPrintable(QKeySequence(key).toString()))
                << exif << 2 << QKeyCombination(key) << QString() << QString() << nothing;
        // The main window's keys do nothing in a tool window that has the keys: none of its
        // commands runs there, so Esc can never end the program from a tool window.
        struct Kept {
            QKeyCombination key;
            bool overviewUsesIt;  // the overview's own key, tested above
        };
        const Kept kept[] = {
            {Qt::Key_PageDown, true},
            {Qt::Key_PageUp, true},
            {Qt::Key_Return, true},
            {Qt::Key_Space, true},
            {Qt::Key_Delete, true},
            {Qt::Key_P, true},
            {Qt::Key_E, false},
            {Qt::Key_F8, false},
            {Qt::Key_F5, false},
            {Qt::Key_F6, false},
            {Qt::Key_F7, false},
            {Qt::Key_F2, false},
            {Qt::Key_Tab, false},
            {Qt::Key_Backspace, false},
            {Qt::Key_Z, false},
            {Qt::Key_S, false},
            {Qt::Key_T, false},
            {Qt::Key_O, false},
            {Qt::Key_Q, false},
            {Qt::Key_R, false},
            {Qt::CTRL | Qt::Key_A, false},
            {Qt::CTRL | Qt::Key_D, false},
            {Qt::SHIFT | Qt::CTRL | Qt::Key_I, false},
        };
        for (const Kept& k : kept) {
            const QString name = QKeySequence(k.key).toString();
            if (k.key != QKeyCombination(Qt::Key_E))
                QTest::addRow("exif %s stays there", qPrintable(name))
                    << exif << 2 << k.key << QString() << QString() << nothing;
            if (!k.overviewUsesIt)
                QTest::addRow("overview %s stays there", qPrintable(name))
                    << overview << 2 << k.key << QString() << QString() << nothing;
        }
        // The main window, with its menu closed and open.
        QTest::addRow("main PageDown") << main << 1 << QKeyCombination(Qt::Key_PageDown) << u"&Nächstes Bild"_qs
                                       << QString() << current(2);
        QTest::addRow("main E") << main << 1 << QKeyCombination(Qt::Key_E) << u"&EXIF-Informationen ..."_qs << QString()
                                << Change([](Snapshot& s) { s.ExifShown = true; });
        QTest::addRow("main Return") << main << 1 << QKeyCombination(Qt::Key_Return) << u"Übersichts&fenster"_qs
                                     << QString() << Change([](Snapshot& s) { s.ListShown = true; });
        QTest::addRow("main Space") << main << 1 << QKeyCombination(Qt::Key_Space) << u"Au&sgewählt"_qs << QString()
                                    << Change([](Snapshot& s) { s.Marked = true; });
        QTest::addRow("menu PageDown") << menu << 1 << QKeyCombination(Qt::Key_PageDown) << u"&Nächstes Bild"_qs
                                       << QString() << current(2);
        // A letter in the open menu is the menu's: Z is the access letter of "Auf Bildschirm
        // &zoomen" and of "Neu&zeichnen", so it selects the first of the two and runs neither.
        QTest::addRow("menu Z") << menu << 1 << QKeyCombination(Qt::Key_Z) << QString() << QString() << nothing;
        QTest::addRow("menu Ctrl+A") << menu << 1 << QKeyCombination(Qt::CTRL | Qt::Key_A) << u"&Alle auswählen"_qs
                                     << QString() << Change([](Snapshot& s) { s.Marked = true; });
    }

    void KeysActOnlyInTheFocusedWindow()
    {
        QFETCH(int, focus);
        QFETCH(int, start);
        QFETCH(QKeyCombination, key);
        QFETCH(QString, command);
        QFETCH(QString, dialog);
        QFETCH(std::function<void(Snapshot&)>, change);

        Program program(Folder);
        program.Main->GoToImage(start);
        QWidget* target = FocusOn(program, Focus(focus));
        QVERIFY(target);
        Snapshot want(*program.Main);
        change(want);

        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        QTest::qWait(20);

        QTRY_COMPARE(program.Dialogs, dialog.isEmpty() ? QStringList() : QStringList{dialog});
        QCOMPARE(program.Commands, command.isEmpty() ? QStringList() : QStringList{command});
        const Snapshot got(*program.Main);
        QCOMPARE(got.MainShown, true);
        QCOMPARE(got.Current, want.Current);
        QCOMPARE(got.Count, want.Count);
        QCOMPARE(got.Marked, want.Marked);
        QCOMPARE(got.ListShown, want.ListShown);
        QCOMPARE(got.ExifShown, want.ExifShown);
        QVERIFY(got == want);
        // A tool window that hid itself hands the keys back to the main window.
        if ((Focus(focus) == Focus::Overview && !got.ListShown) || (Focus(focus) == Focus::Exif && !got.ExifShown))
            program.ExpectMainHasTheKeys();
        program.Main->Menu().Popup->close();
    }

    // Each dialog the main window opens, once it is closed: the main window has the keys.
    void DialogsHandTheKeysBack_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("marked");
        QTest::addRow("Bestätigung after Delete") << QKeyCombination(Qt::Key_Delete) << u"Bestätigung"_qs << false;
        QTest::addRow("Bestätigung after F8") << QKeyCombination(Qt::Key_F8) << u"Bestätigung"_qs << false;
        QTest::addRow("Bestätigung after F5") << QKeyCombination(Qt::Key_F5) << u"Bestätigung"_qs << false;
        QTest::addRow("Fehler after F2") << QKeyCombination(Qt::Key_F2) << u"Fehler"_qs << false;
        QTest::addRow("list save dialog after F2")
            << QKeyCombination(Qt::Key_F2) << u"Liste speichern unter"_qs << true;
        QTest::addRow("folder picker after F7") << QKeyCombination(Qt::Key_F7) << u"Ordner auswählen"_qs << false;
        QTest::addRow("open dialog after Backspace")
            << QKeyCombination(Qt::Key_Backspace) << u"Datei oder Ordner auswählen"_qs << false;
        QTest::addRow("search window after Tab") << QKeyCombination(Qt::Key_Tab) << u"Bilder suchen"_qs << false;
    }

    void DialogsHandTheKeysBack()
    {
        QFETCH(QKeyCombination, key);
        QFETCH(QString, title);
        QFETCH(bool, marked);
        Program program(Folder);
        program.Guard.stop();
        if (program.Main->List.At(0).Selected != marked)
            program.Main->List.ToggleMark(0);
        QString seen;
        testsupport::OnModal([&seen](QWidget* modal) {
            seen = modal->windowTitle();
            static_cast<QDialog*>(modal)->reject();
        });
        // clang-format on
        QTest::keyClick(program.Main.get(), key.key(), key.keyboardModifiers());
        QCOMPARE(seen, title);
        QCOMPARE(program.Main->List.Count(), 5);
        program.ExpectMainHasTheKeys();
    }

    // The conflict dialog, and the preview it opens: each hands the keys back to the window below.
    void ConflictDialogAndPreviewHandTheKeysBack()
    {
        QTemporaryDir target;
        QVERIFY(testsupport::WriteFile(target.filePath(u"1.jpg"_qs), testsupport::MakeSolidJpeg(16, 12, Qt::blue)));
        Program program(Folder);
        program.Guard.stop();
        program.Main->TargetFolder = target.path() + u'/';
        QStringList steps;
        testsupport::OnModal([&](QWidget* box) {
            steps.append(box->windowTitle());
            static_cast<QMessageBox*>(box)->defaultButton()->click();
            testsupport::OnModal([&](QWidget* conflict) {
                steps.append(conflict->windowTitle());
                testsupport::OnModal([&](QWidget* preview) {
                    steps.append(preview == program.W.Preview ? u"Vorschau"_qs : preview->windowTitle());
                    preview->hide();
                });
                program.W.Overwrite->BShowDest->click();
                // Back from the preview, the conflict dialog has the keys: Esc there cancels the copy.
                if (!QTest::qWaitFor([&program] { return QApplication::activeWindow() == program.W.Overwrite; }))
                    steps.append(u"conflict dialog not active"_qs);
                QWidget* focused = QApplication::focusWidget();
                QTest::keyClick(focused ? focused : program.W.Overwrite, Qt::Key_Escape);
            });
        });
        QTest::keyClick(program.Main.get(), Qt::Key_F5);
        QCOMPARE(steps, (QStringList{u"Bestätigung"_qs, u"1.jpg"_qs, u"Vorschau"_qs}));
        QVERIFY(!program.W.Overwrite->isVisible());
        program.ExpectMainHasTheKeys();
    }

    void ClosingAToolWindowHandsTheKeysBack()
    {
        Program program(Folder);
        for (QWidget* tool : {static_cast<QWidget*>(program.W.List), static_cast<QWidget*>(program.W.EXIF)}) {
            tool->show();
            Program::Activate(tool);
            tool->close();
            QVERIFY(!tool->isVisible());
            program.ExpectMainHasTheKeys();
        }
    }

    // Shown through the main window's keys, a tool window takes the keys at once, without a
    // click; hidden by its own keys, it gives them back. Keys go to whatever has the focus.
    void ShowingAToolWindowGivesItTheKeys()
    {
        Program program(Folder);
        const auto press = [](Qt::Key key) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            QTest::keyClick(focused, key);
        };
        const auto expectActive = [](QWidget* window) {
            QTRY_COMPARE(QApplication::activeWindow(), window);
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == window);
        };

        press(Qt::Key_Return);
        expectActive(program.W.List);
        press(Qt::Key_Down);
        QCOMPARE(program.Main->List.CurrentIndex(), 1);
        press(Qt::Key_End);
        QCOMPARE(program.Main->List.CurrentIndex(), 4);
        press(Qt::Key_Home);
        QCOMPARE(program.Main->List.CurrentIndex(), 0);
        press(Qt::Key_Escape);
        QVERIFY(!program.W.List->isVisible());
        QVERIFY(program.Main->isVisible());
        program.ExpectMainHasTheKeys();

        press(Qt::Key_E);
        expectActive(program.W.EXIF);
        press(Qt::Key_Escape);
        QVERIFY(!program.W.EXIF->isVisible());
        QVERIFY(program.Main->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(program.Main.get()));
        press(Qt::Key_E);
        expectActive(program.W.EXIF);
        press(Qt::Key_E);
        QVERIFY(!program.W.EXIF->isVisible());
        program.ExpectMainHasTheKeys();

        // Hidden through the main window's command while the main window has the keys: they stay.
        program.Main->MShowEXIFClick();
        expectActive(program.W.EXIF);
        Program::Activate(program.Main.get());
        program.Main->MShowEXIFClick();
        QVERIFY(!program.W.EXIF->isVisible());
        program.ExpectMainHasTheKeys();
    }

    void EnterPressesTheFocusedButtonInTheSearchWindow()
    {
        Program program(Folder);
        program.Guard.stop();
        // The start folder is in place before the window opens.
        program.W.Search->EnsureControls();
        program.W.Search->EPath->setText(Folder);
        bool browsed = false;
        bool backInSearch = false;
        testsupport::OnModal([&](QWidget*) {
            testsupport::OnModal([&](QWidget* picker) {
                browsed = picker->windowTitle() == u"Ordner auswählen"_qs;
                static_cast<QDialog*>(picker)->reject();
            });
            program.W.Search->BBrowse->setFocus();
            QTest::keyClick(program.W.Search->BBrowse, Qt::Key_Return);
            // Back from the folder picker, the search window has the keys again.
            backInSearch = QTest::qWaitFor([&program] { return QApplication::activeWindow() == program.W.Search; });
            // Enter in a field presses nothing: the window has no default button.
            program.W.Search->EName->setFocus();
            QTest::keyClick(program.W.Search->EName, Qt::Key_Return);
            if (!program.W.Search->isVisible() || program.W.Search->Searching)
                backInSearch = false;
            program.W.Search->BCancel->setFocus();
            QTest::keyClick(program.W.Search->BCancel, Qt::Key_Enter, Qt::KeypadModifier);
        });
        program.Main->MSearchClick();
        QVERIFY(browsed);
        QVERIFY(backInSearch);
        QVERIFY(!program.W.Search->isVisible());
        program.ExpectMainHasTheKeys();
    }

    // In the conflict dialog Enter presses a focused button, and OK, the default, elsewhere.
    void EnterInTheConflictDialog()
    {
        Program program(Folder);
        program.Guard.stop();
        program.W.Overwrite->FileName = u"1.jpg"_qs;
        program.W.Overwrite->show();
        Program::Activate(program.W.Overwrite);
        const int width = program.W.Overwrite->width();
        program.W.Overwrite->BExtend->setFocus();
        QTest::keyClick(program.W.Overwrite->BExtend, Qt::Key_Return);
        QVERIFY(program.W.Overwrite->width() > width);
        QVERIFY(program.W.Overwrite->isVisible());
        program.W.Overwrite->ESuffixStart->setFocus();
        QVERIFY(program.W.Overwrite->BOK->isDefault());
        QTest::keyClick(program.W.Overwrite->ESuffixStart, Qt::Key_Return);
        QVERIFY(!program.W.Overwrite->isVisible());
        QCOMPARE(program.W.Overwrite->result(), int(OverwriteResult::Yes));
        program.W.Overwrite->BExtendClick();
    }

    void TabLandsOnTheCheckedRadioButton()
    {
        Program program(Folder);
        // The table names the controls before their windows were ever shown.
        program.W.Search->EnsureControls();
        program.W.Overwrite->EnsureControls();
        struct Case {
            QWidget* window;
            QWidget* before;              // the control Tab is pressed in
            QRadioButton* checked;        // made the checked button of the group first
            QList<QRadioButton*> others;  // the rest of its group
            Qt::Key arrow;                // moves to another button of the group
        };
        // clang-format off
        const Case cases[] = {
            {program.W.Search, program.W.Search->EName, program.W.Search->CPAny, {program.W.Search->CPFirst}, Qt::Key_Left},
            {program.W.Overwrite, program.W.Overwrite->BShowDest, program.W.Overwrite->MRename,
             {program.W.Overwrite->MOverwrite, program.W.Overwrite->MCreateSuffix, program.W.Overwrite->MIgnore}, Qt::Key_Up},
            {program.W.Overwrite, program.W.Overwrite->CSuffixLength, program.W.Overwrite->GLetters,
             {program.W.Overwrite->GNumbers, program.W.Overwrite->GHex, program.W.Overwrite->GAll}, Qt::Key_Up},
        };
        // clang-format on
        for (const Case& c : cases) {
            c.checked->click();
            c.window->show();
            Program::Activate(c.window);
            if (c.window == program.W.Overwrite && program.W.Overwrite->OuterWidth() < 393)
                program.W.Overwrite->BExtendClick();
            c.before->setFocus();
            QTest::keyClick(c.before, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(c.checked));
            // The next Tab leaves the group instead of visiting its other buttons.
            QTest::keyClick(c.checked, Qt::Key_Tab);
            for (QRadioButton* other : c.others)
                QVERIFY(QApplication::focusWidget() != other);
            // The arrow keys still move through the group and choose.
            c.checked->setFocus();
            QTest::keyClick(c.checked, c.arrow);
            QVERIFY(!c.checked->isChecked());
            QVERIFY(QApplication::focusWidget() != c.checked);
        }
        program.W.Search->hide();
        program.W.Overwrite->hide();
    }
};

int main(int argc, char** argv)
{
    return testsupport::RunGuiTest<WindowKeysTest>(argc, argv);
}
#include "WindowKeysTest.moc"
