/*
 * Checks the overview window, TListForm, and how it works with the main window that owns it. The
 * cases with windows make a Viewer, which writes its JPEGs into a temporary folder, opens the
 * windows on it and builds the overview's rows without showing it. Keys, clicks and calls then go
 * to the overview, and the results are read from both sides: the main window's list, current file
 * and flags, and the overview's rows, selection and column positions. Those positions depend on
 * the font, so expected values go through Scaled with the window's LayoutScale.
 */
#include "overview/List.h"

#include "app/Windows.h"
#include "exif/EXIFView.h"
#include "imagelist/ImageList.h"
#include "overview/RowText.h"
#include "support/GuiTestMain.h"
#include "support/TestJpeg.h"
#include "viewer/Main.h"
#include "widgets/FormScale.h"
#include "widgets/WindowFrame.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// A folder of tiny JPEGs named as given, and the windows of the run opened on it.
struct Viewer {
    // With `menuFont` set, the main window takes it as its font (from the menu's), and the
    // overview the main window's.
    explicit Viewer(const QStringList& names, const std::optional<QFont>& menuFont = std::nullopt)
    {
        for (const QString& name : names)
            testsupport::WriteFile(Dir.filePath(name), testsupport::MakeSolidJpeg(8, 8, Qt::blue));
        // The menu font is application-wide and is read while the windows are made, so it is set
        // before CreateWindows and put back straight after; otherwise later cases would start with
        // this one's font.
        const QFont saved = QApplication::font("QMenu");
        if (menuFont)
            QApplication::setFont(*menuFont, "QMenu");
        const Windows windows = CreateWindows(Dir.path());
        QApplication::setFont(saved, "QMenu");
        Main = windows.Owner();
        List = windows.List;
        EXIF = windows.EXIF;
        // The cases look at the rows before the window is shown, as its first showing makes them.
        List->EnsureControls();
    }

    [[nodiscard]] QStringList Names() const
    {
        QStringList names;
        for (const imagelist::ImageEntry& entry : Main->List.Entries())
            names.append(entry.Name);
        return names;
    }

    // Returns -1 both for no selection and for several rows, so a comparison with a row number
    // also checks that nothing else is selected.
    [[nodiscard]] int SelectedRow() const
    {
        const QModelIndexList rows = List->ListBox->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }

    // Declared before Main so that it is destroyed after it: the folder stays until the windows
    // are gone.
    QTemporaryDir Dir;
    std::unique_ptr<TMainForm> Main;
    TListForm* List = nullptr;  // owned by Main
    TEXIFForm* EXIF = nullptr;  // owned by Main
};

// The gap between the widest name and the grey path: 38 at the designed size.
int Gap(const Viewer& viewer)
{
    return widgets::Scaled(38, viewer.List->LayoutScale);
}

// In name order, so that an index here is also the index in the opened list and the row in the
// overview.
const QStringList FiveImages = {u"a.jpg"_qs, u"b.jpg"_qs, u"c.jpg"_qs, u"d.jpg"_qs, u"e.jpg"_qs};

}  // namespace

class ListFormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8()); }

    void FormSettings()
    {
        Viewer viewer(FiveImages);
        QCOMPARE(viewer.List->windowTitle(), u"Bildübersicht"_qs);
        QVERIFY(viewer.List->windowFlags().testFlag(Qt::Tool));
        QVERIFY(viewer.List->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!viewer.List->isVisible());
        QCOMPARE(viewer.List->font(), viewer.Main->font());
    }

    void EmptyListHasNoRowsAndKeysDoNothing()
    {
        Viewer viewer({});
        QCOMPARE(viewer.List->Model->rowCount(), 0);
        // With no names the widest is 0, which leaves the gap alone.
        QCOMPARE(viewer.List->PathColumn, Gap(viewer));
        QCOMPARE(viewer.SelectedRow(), -1);
        viewer.List->show();
        // There is no current entry to remove or mark, so neither key may reach into the empty
        // list.
        QTest::keyClick(viewer.List->ListBox, Qt::Key_Delete);
        QTest::keyClick(viewer.List->ListBox, Qt::Key_Space);
        QVERIFY(viewer.Main->List.IsEmpty());
        QCOMPARE(viewer.Main->List.CountText(), u"/0] "_qs);
    }

    void FillListMeasuresTheWidestName()
    {
        Viewer viewer({u"i.jpg"_qs, u"WWWWWWWW.jpg"_qs, u"mm.jpg"_qs});
        const QFontMetrics metrics(viewer.List->font());
        QCOMPARE(viewer.List->PathColumn, metrics.horizontalAdvance(u"WWWWWWWW.jpg"_qs) + Gap(viewer));
        QCOMPARE(viewer.List->Model->rowCount(), 3);
        QCOMPARE(viewer.List->Model->data(viewer.List->Model->index(1), Qt::DisplayRole).toString(),
                 viewer.Main->List.At(1).FullPath());
        QCOMPARE(viewer.SelectedRow(), 0);
    }

    void PathColumnIsTheWidestNameMeasuredExactly_data()
    {
        QTest::addColumn<QStringList>("names");
        // Numbers are padded with zeros to five digits: 7 gives IMG_00007.JPG. Names of equal
        // length with digits of similar width leave many near-equal candidates for the widest.
        const auto numbered = [](const QString& pattern, int count) {
            QStringList names;
            for (int i = 0; i < count; ++i)
                names.append(pattern.arg(i, 5, 10, QChar(u'0')));
            return names;
        };
        // In these names the drawn width can differ from the sum of the single characters' widths,
        // as kerning pulls pairs such as AV together; adding up characters could give a wrong
        // column.
        QTest::addRow("kerning pairs") << QStringList{u"AVAVAVAVAV.jpg"_qs, u"WWWWWWWW.jpg"_qs, u"LTAVTo.JPG"_qs,
                                                      u"Tower office.jpg"_qs, u"mmmmmmm.jpg"_qs};
        QTest::addRow("many equal estimates") << numbered(u"IMG_%1.JPG"_qs, 3000);
        QTest::addRow("one wide among many") << numbered(u"IMG_%1.JPG"_qs, 2000) + QStringList{u"IMG_W.JPG"_qs};
        QTest::addRow("umlauts and Greek") << QStringList{u"Äpfel und Öl.jpg"_qs, u"Ωμέγα.jpg"_qs, u"ß.jpg"_qs};
        // Joined Arabic letters, wide CJK characters and two accents stacked on one letter: the
        // width is known only after the text is shaped.
        QTest::addRow("shaped scripts") << QStringList{u"صورة.jpg"_qs, u"写真写真写真.jpg"_qs, u"e\u0301\u0301.jpg"_qs,
                                                       u"a.jpg"_qs};
    }

    void PathColumnIsTheWidestNameMeasuredExactly()
    {
        QFETCH(QStringList, names);
        Viewer viewer({});
        std::vector<imagelist::ImageEntry> entries;
        for (const QString& name : names)
            entries.push_back({viewer.Dir.path() + u'/', name, false});
        // The names go straight into the list, so no files are needed; FillList is called by hand
        // to rebuild rows and column from it.
        viewer.Main->List.ReplaceList(std::move(entries), 0);
        viewer.List->FillList();
        const QFontMetrics metrics(viewer.List->font());
        int widest = 0;
        for (const QString& name : names)
            widest = std::max(widest, metrics.horizontalAdvance(name));
        QCOMPARE(viewer.List->PathColumn, widest + Gap(viewer));
        QCOMPARE(viewer.List->Model->rowCount(), int(names.size()));
    }

    void RemoveCurrent_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("wantCurrent");
        // The entry after the removed one moves up and becomes current, so index 2 stays 2; at the
        // end, 4 falls back to 3. With nothing left, -1 stands for no selected row.
        QTest::addRow("middle") << 5 << 2 << 2;
        QTest::addRow("last") << 5 << 4 << 3;
        QTest::addRow("first") << 5 << 0 << 0;
        QTest::addRow("only") << 1 << 0 << -1;
    }

    void RemoveCurrent()
    {
        QFETCH(int, count);
        QFETCH(int, current);
        QFETCH(int, wantCurrent);
        Viewer viewer(FiveImages.mid(0, count));
        viewer.Main->GoToImage(current);
        QStringList wantNames = viewer.Names();
        wantNames.removeAt(current);

        viewer.List->RemoveCurrent();

        QCOMPARE(viewer.Names(), wantNames);
        // An empty list keeps 0 as its current index; no row is selected then.
        QCOMPARE(viewer.Main->List.CurrentIndex(), std::max(wantCurrent, 0));
        QCOMPARE(viewer.Main->List.CountText(), imagelist::CountText(count - 1));
        QCOMPARE(viewer.List->Model->rowCount(), count - 1);
        QCOMPARE(viewer.SelectedRow(), wantCurrent);
        if (wantCurrent >= 0)
            QCOMPARE(viewer.Main->CurrentFile, viewer.Main->List.At(wantCurrent).FullPath());
    }

    // The overview changes no list itself: it asks the main window to drop the entry, keeps
    // its rows in step and shows what is current then.
    void RemoveCurrentAsksTheMainWindow()
    {
        Viewer viewer({u"a.jpg"_qs, u"b.jpg"_qs, u"c.jpg"_qs});
        TMainForm& main = *viewer.Main;
        TListForm& list = *viewer.List;
        // The last entry, so that removing it also has to move the current index, from 2 to 1.
        main.GoToImage(2);
        QCOMPARE(list.Model->rowCount(), 3);
        list.RemoveCurrent();
        QCOMPARE(viewer.Names(), (QStringList{u"a.jpg"_qs, u"b.jpg"_qs}));
        QCOMPARE(main.List.CurrentIndex(), 1);
        QCOMPARE(main.CurrentFile, main.List.At(1).FullPath());
        QCOMPARE(list.Model->rowCount(), 2);
        QCOMPARE(list.ListBox->currentIndex().row(), 1);
        QVERIFY(QFileInfo::exists(viewer.Dir.filePath(u"c.jpg"_qs)));

        // The keys for marking and the path display are asked for, too.
        QTest::keyClick(list.ListBox, Qt::Key_Space);
        QTest::keyClick(list.ListBox, Qt::Key_P);
        QVERIFY(main.List.At(1).Selected);
        QVERIFY(main.FullPath);
    }

    void RemovingTheWidestNameKeepsThePathColumn()
    {
        Viewer viewer({u"a.jpg"_qs, u"WWWWWWWWWWWW.jpg"_qs});
        // RemoveCurrent keeps the column as measured, even when it is too wide for a.jpg; it
        // narrows when FillList measures the names again.
        const int column = viewer.List->PathColumn;
        // Index 1 has to be the wide name, which needs the list to put a.jpg before the capital W.
        viewer.Main->GoToImage(1);
        viewer.List->RemoveCurrent();
        QCOMPARE(viewer.List->PathColumn, column);
        viewer.List->FillList();
        QVERIFY(viewer.List->PathColumn < column);
    }

    void Keys_data()
    {
        // The last four columns are the state after the key: Return, Enter and Esc only hide the
        // window, Space marks, Delete drops one of five entries, and P switches the path display,
        // with Shift or Ctrl held as well as without.
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("fullPath");
        QTest::addColumn<int>("count");
        QTest::addRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false << false << false << 5;
        QTest::addRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false
                                      << false << false << 5;
        QTest::addRow("Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << false << false << false << 5;
        QTest::addRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << true << true << false << 5;
        QTest::addRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << true << false << false << 4;
        QTest::addRow("P") << int(Qt::Key_P) << Qt::KeyboardModifiers() << true << false << true << 5;
        QTest::addRow("Shift+P") << int(Qt::Key_P) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true << false << true
                                 << 5;
        QTest::addRow("Ctrl+P") << int(Qt::Key_P) << Qt::KeyboardModifiers(Qt::ControlModifier) << true << false << true
                                << 5;
    }

    void Keys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, visible);
        QFETCH(bool, marked);
        QFETCH(bool, fullPath);
        QFETCH(int, count);
        Viewer viewer(FiveImages);
        // The current entry is not the first, so a key acting on a fixed row 0 would be noticed.
        viewer.Main->GoToImage(1);
        viewer.List->show();

        QTest::keyClick(viewer.List->ListBox, Qt::Key(key), modifiers);

        QCOMPARE(viewer.List->isVisible(), visible);
        QCOMPARE(viewer.Main->List.Count(), count);
        // After Delete this is c.jpg, which has moved up into index 1; it was never marked, and
        // the current index stays 1 there too.
        QCOMPARE(viewer.Main->List.At(1).Selected, marked);
        QCOMPARE(viewer.Main->FullPath, fullPath);
        QCOMPARE(viewer.Main->List.CurrentIndex(), 1);
    }

    void ListKeysShowTheChosenImage()
    {
        Viewer viewer(FiveImages);
        viewer.List->show();
        viewer.List->ListBox->setFocus();
        // The list box moves its own selection, and that change makes the main window go to the
        // same index: Down from 0 to 1, End to 4.
        QTest::keyClick(viewer.List->ListBox, Qt::Key_Down);
        QCOMPARE(viewer.Main->List.CurrentIndex(), 1);
        QTest::keyClick(viewer.List->ListBox, Qt::Key_End);
        QCOMPARE(viewer.Main->List.CurrentIndex(), 4);
        QCOMPARE(viewer.Main->CurrentFile, viewer.Main->List.At(4).FullPath());
        QCOMPARE(viewer.SelectedRow(), 4);
    }

    void MouseClickShowsTheChosenImage()
    {
        Viewer viewer(FiveImages);
        viewer.List->show();
        // visualRect is in viewport coordinates, which is why the click goes to the viewport and
        // not to the list box.
        const QRect row = viewer.List->ListBox->visualRect(viewer.List->Model->index(3));
        QCOMPARE(row.height(), viewer.List->RowHeight);
        QCOMPARE(row.width(), viewer.List->ListBox->viewport()->width());
        QTest::mouseClick(viewer.List->ListBox->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(viewer.Main->List.CurrentIndex(), 3);
    }

    void SelectRowDoesNotShowTheImageAgain()
    {
        Viewer viewer(FiveImages);
        // Selecting a row from the program must not come back to the main window as a choice of
        // the user: the selection is at 3 while the current index stays 0.
        viewer.List->SelectRow(3);
        QCOMPARE(viewer.SelectedRow(), 3);
        QCOMPARE(viewer.Main->List.CurrentIndex(), 0);
        // One past the last row, 4: the selection is cleared instead of clamped.
        viewer.List->SelectRow(5);
        QCOMPARE(viewer.SelectedRow(), -1);
    }

    // Shown the first time, the window stands clear of the main window's status line at the
    // top and its message line at the bottom, and wide enough for its title; the EXIF window,
    // in the top right corner, stays on the screen.
    void OpensBesideTheStatusAndMessageLines()
    {
        Viewer viewer(FiveImages);
        viewer.Main->show();
        viewer.Main->MListClick();
        viewer.Main->MShowEXIFClick();
        QVERIFY(QTest::qWaitForWindowExposed(viewer.List));
        const QRect screen = viewer.Main->screen()->geometry();
        const QRect list = viewer.List->frameGeometry();
        QVERIFY2(screen.contains(list), qPrintable(QStringLiteral("%1 %2").arg(list.x()).arg(list.y())));
        // The frame has to start below 3 pixels plus one line of the main window's font: with a
        // font height of 13, at 16 or further down.
        QVERIFY(list.top() >= 3 + QFontMetrics(viewer.Main->font()).height());
        QVERIFY(list.bottom() < viewer.Main->MessageTop());
        QVERIFY2(list.width() >= widgets::TitleBarWidth(viewer.List->windowTitle()),
                 qPrintable(QStringLiteral("%1 %2 %3")
                                .arg(list.width())
                                .arg(widgets::TitleBarWidth(viewer.List->windowTitle()))
                                .arg(viewer.List->width())));
        QVERIFY(!list.intersects(viewer.EXIF->frameGeometry()));
        const QRect exif = viewer.EXIF->frameGeometry();
        QVERIFY2(
            screen.contains(exif),
            qPrintable(QStringLiteral("%1 %2 %3 %4").arg(exif.x()).arg(exif.y()).arg(exif.width()).arg(exif.height())));
        QCOMPARE(viewer.EXIF->frameGeometry().right(), screen.right());
        // Where the user puts it, it stays from then on.
        viewer.List->hide();
        // Moved while hidden: a second placing at the next show would undo it.
        viewer.List->move(300, 200);
        viewer.List->show();
        QCOMPARE(viewer.List->pos(), QPoint(300, 200));
    }

    void HiddenWindowFollowsTheCurrentImage()
    {
        Viewer viewer(FiveImages);
        viewer.List->show();
        viewer.List->hide();
        // Both steps happen while the window is hidden, to 3 and then to 4, so the selection has
        // to be up to date by the time it is shown.
        viewer.Main->GoToImage(3);
        viewer.Main->MNextImageClick();
        viewer.List->show();
        QCOMPARE(viewer.SelectedRow(), 4);
        QCOMPARE(viewer.List->ListBox->currentIndex().row(), 4);
    }

    // The columns grow with the font, so a three-digit number keeps all its digits; with the
    // 11-px font they stand exactly where they were designed.
    void ColumnsScaleWithTheFont()
    {
        for (int pixels : {11, 12, 13, 15, 18, 24}) {
            QFont font(u"Sans Serif"_qs);
            font.setStyleHint(QFont::SansSerif);
            font.setPixelSize(pixels);
            Viewer viewer(FiveImages, font);
            QCOMPARE(viewer.Main->font().pixelSize(), pixels);
            TListForm& list = *viewer.List;
            const QFontMetrics metrics(list.font());
            const double scale = list.LayoutScale;
            QVERIFY2(metrics.horizontalAdvance(u"999"_qs) <= widgets::Scaled(21, scale),
                     qPrintable(QString::number(pixels)));
            // At the designed size the mark has the space from 23 to 30, 7 pixels. Each edge is
            // scaled by itself, so that rounding is part of the check.
            QVERIFY(metrics.horizontalAdvance(u"•"_qs) <= widgets::Scaled(30, scale) - widgets::Scaled(23, scale));
            QVERIFY(list.RowHeight >= metrics.height() + 1);
            // Which font stands behind Sans Serif differs between systems, so the designed layout
            // is expected by measured sizes and not by the 11 pixels asked for: scale exactly 1
            // and rows of 16.
            if (metrics.height() <= 13 && metrics.horizontalAdvance(u"999"_qs) <= 21
                && metrics.horizontalAdvance(u"•"_qs) <= 7) {
                QCOMPARE(scale, 1.0);
                QCOMPARE(list.RowHeight, 16);
            }
        }
    }

    void RowNumberIsCutToThreeCharacters_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addRow("first") << 0 << u"1"_qs;
        // Rows count from 1, so index 998 is number 999. From 1000 on only the first three digits
        // are left: 1234 becomes 123, and 1000 and 100000 look alike.
        QTest::addRow("999th") << 998 << u"999"_qs;
        QTest::addRow("1000th") << 999 << u"100"_qs;
        QTest::addRow("1234th") << 1233 << u"123"_qs;
        QTest::addRow("100000th") << 99999 << u"100"_qs;
    }

    void RowNumberIsCutToThreeCharacters()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QCOMPARE(overview::RowNumberText(index), text);
    }

    void DrawsTheMarkOnlyOnMarkedRows()
    {
        Viewer viewer({u"a.jpg"_qs, u"b.jpg"_qs});
        viewer.Main->List.Mark(1);
        const auto draw = [&](int index) {
            // The image starts with undefined pixels, so the drawing must fill the whole rectangle
            // before the comparison below means anything.
            QImage image(200, viewer.List->RowHeight, QImage::Format_RGB32);
            QPainter painter(&image);
            painter.setFont(viewer.List->font());
            viewer.List->ListBoxDrawItem(&painter, index, image.rect(), false);
            return image;
        };
        const auto inkBetween = [](const QImage& image, int left, int right) {
            // The top right pixel serves as the background colour, and the column at right is not
            // searched. One differing pixel is enough, as smoothed text has many shades.
            const QRgb background = image.pixel(image.width() - 1, 0);
            for (int y = 0; y < image.height(); ++y)
                for (int x = left; x < right; ++x)
                    if (image.pixel(x, y) != background)
                        return true;
            return false;
        };
        const QImage unmarked = draw(0);
        const QImage marked = draw(1);
        // Index 2 is one past the last of two rows; it must come out as plain background.
        const QImage past = draw(2);
        // Between the number, which ends at 21, and the text at 30 (at the designed size).
        const int markFrom = widgets::Scaled(21, viewer.List->LayoutScale) + 1;
        // At scale 1 this searches x from 22 to 28, clear of both neighbours by a pixel.
        const int markTo = widgets::Scaled(30, viewer.List->LayoutScale) - 1;
        QVERIFY(!inkBetween(unmarked, markFrom, markTo));
        QVERIFY(inkBetween(marked, markFrom, markTo));
        QVERIFY(inkBetween(unmarked, 0, markFrom));  // the number
        QVERIFY(!inkBetween(past, 0, past.width()));
    }
};

int main(int argc, char** argv)
{
    return testsupport::RunGuiTest<ListFormTest>(argc, argv);
}
#include "ListFormTest.moc"
