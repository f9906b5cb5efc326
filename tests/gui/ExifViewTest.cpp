#include "exif/EXIFView.h"

#include "app/Windows.h"
#include "support/GuiTestMain.h"
#include "widgets/FormScale.h"

#include "viewer/Main.h"

#include "support/TestJpeg.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <vector>

namespace {

// The start of a photo: SOI, then an EXIF block (little-endian) with Model, DateTime, and an
// Exif directory with FNumber 28/10, ExposureTime 1/60, ISO 100, Flash 0x19 and tag 0x1234.
QByteArray PhotoWithExif()
{
    std::vector<std::uint8_t> t = {0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0};
    auto u16 = [&](unsigned v) {
        t.push_back(std::uint8_t(v));
        t.push_back(std::uint8_t(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    };
    // First directory at 8: 3 entries -> ends at 8 + 2 + 36 + 4 = 50; Exif directory at 50 with
    // 5 entries -> ends at 50 + 2 + 60 + 4 = 116; values from 116 on.
    u16(3);
    entry(0x0110, 2, 7, 116);   // "PS A80" at 116
    entry(0x0132, 2, 20, 123);  // DateTime at 123
    entry(0x8769, 4, 1, 50);
    u32(0);
    u16(5);
    entry(0x829D, 5, 1, 143);
    entry(0x829A, 5, 1, 151);
    entry(0x8827, 3, 1, 100);
    entry(0x9209, 3, 1, 0x19);
    entry(0x1234, 3, 1, 7);
    u32(0);
    for (char c : QByteArray("PS A80", 7))
        t.push_back(std::uint8_t(c));
    for (char c : QByteArray("2004:12:24 18:30:05", 20))
        t.push_back(std::uint8_t(c));
    u32(28);
    u32(10);
    u32(1);
    u32(60);

    QByteArray out("\xFF\xD8\xFF\xE1", 4);
    const int length = int(t.size()) + 8;
    out += char(length >> 8);
    out += char(length & 0xFF);
    out += QByteArray("Exif\0\0", 6);
    out += QByteArray(reinterpret_cast<const char*>(t.data()), qsizetype(t.size()));
    out += testsupport::MakeSolidJpeg(16, 16, Qt::green).mid(2);
    return out;
}

QStringList Lines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines.append(list->item(i)->text());
    return lines;
}

}  // namespace

class ExifViewTest : public QObject {
    Q_OBJECT

private slots:
    void FillsLabelsAndListForTheCurrentFile();
    void LayoutGrowsWithTheFont();
    void FollowsTheListWhenItsFileLeavesIt();
};

void ExifViewTest::FillsLabelsAndListForTheCurrentFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("IMG_0001.JPG"));
    QVERIFY(testsupport::WriteFile(photo, PhotoWithExif()));

    const Windows windows = CreateWindows(photo);
    const std::unique_ptr<TMainForm> owner = windows.Owner();
    TMainForm& main = *windows.Main;
    TEXIFForm& form = *windows.EXIF;
    QCOMPARE(main.CurrentFile, photo);
    // Hidden, the window has made nothing yet and leaves the file alone; shown, it reads it on
    // a worker.
    QVERIFY(!form.isVisible());
    QVERIFY(!form.HasControls());
    form.show();
    QTRY_COMPARE(form.LDateTime->text(), QStringLiteral("IMG_0001.JPG: 24.12.2004 18:30:05"));
    QCOMPARE(form.LCamera->text(), QStringLiteral("PS A80"));
    QCOMPARE(form.LSettings->text(), QStringLiteral("F2.8, 1/60 s, ISO 100, Auto-Blitz"));
    const QStringList readingOrder{"Model=PS A80",        "DateTime=2004:12:24 18:30:05", "FNumber=F2.8",
                                   "ExposureTime=1/60 s", "ISOSpeedRatings=100",          "Flash=auto fired"};
    QCOMPARE(Lines(form.Info), readingOrder);
    const int namedWidth = form.NameColumnWidth;
    QCOMPARE(namedWidth, QFontMetrics(form.Info->font()).horizontalAdvance(QStringLiteral("ISOSpeedRatings")));

    form.MSortTagsClick();
    QTRY_COMPARE(Lines(form.Info),
                 (QStringList{"DateTime=2004:12:24 18:30:05", "ExposureTime=1/60 s", "Flash=auto fired", "FNumber=F2.8",
                              "ISOSpeedRatings=100", "Model=PS A80"}));
    form.MSortTagsClick();
    form.MHideUnknownTagsClick();
    QTRY_COMPARE(Lines(form.Info), readingOrder + QStringList{"Tag0x1234=7"});
    form.PopupPopup();
    QVERIFY(!form.MHideUnknownTags->isChecked());
    QVERIFY(!form.MSortTags->isChecked());

    main.CurrentFile.clear();
    form.UpdateInfo();
    QTRY_COMPARE(form.LDateTime->text(), QStringLiteral("Keine Datei"));
    QCOMPARE(form.Info->count(), 0);
    QVERIFY(form.LCamera->text().isEmpty());

    // E shows the window and, pressed in it, hides it again.
    form.hide();
    QVERIFY(form.FormKeyPress(QStringLiteral("e")));
    QVERIFY(form.isVisible());
    QTest::keyClick(form.Info, Qt::Key_E);
    QVERIFY(!form.isVisible());
}

// The designed 233 x 271 window and its columns grow by one factor with the font, so the
// header lines keep clear of each other and the header lines of an ordinary photo are not cut
// at the window's right edge; with an 11-px font that fits them everything is as designed.
void ExifViewTest::LayoutGrowsWithTheFont()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int pixels : {11, 12, 13, 16, 22}) {
        QFont font(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(pixels);
        // The main window takes the menu's font, and the EXIF window the main window's.
        const QFont saved = QApplication::font("QMenu");
        QApplication::setFont(font, "QMenu");
        const Windows windows = CreateWindows(dir.path());
        QApplication::setFont(saved, "QMenu");
        const std::unique_ptr<TMainForm> owner = windows.Owner();
        QCOMPARE(windows.Main->font().pixelSize(), pixels);
        TEXIFForm& form = *windows.EXIF;
        form.EnsureControls();  // as its first showing makes them
        const int lineHeight = QFontMetrics(form.font()).height();
        const double scale = form.LayoutScale;
        QVERIFY(scale >= std::max(1.0, lineHeight / 13.0));
        bool headersFitAsDesigned = true;
        for (const QString& header :
             {u"IMG_0001.JPG: 24.12.2004 18:30:05"_qs, u"F2.8, 1/250 s, 18.0 mm, ISO 1600, Auto-Blitz"_qs}) {
            const int needed = QFontMetrics(form.font()).horizontalAdvance(header);
            QVERIFY2(form.LDateTime->x() + needed <= form.width(), qPrintable(header));
            headersFitAsDesigned = headersFitAsDesigned && needed <= 233 - 28;
        }
        QCOMPARE(form.size(), QSize(widgets::Scaled(233, scale), widgets::Scaled(271, scale)));
        QCOMPARE(form.Info->geometry(),
                 QRect(0, widgets::Scaled(43, scale), form.width(), form.height() - widgets::Scaled(43, scale)));
        QVERIFY(form.LCamera->y() - form.LDateTime->y() >= lineHeight);
        QVERIFY(form.LSettings->y() - form.LCamera->y() >= lineHeight);
        QVERIFY(form.Info->y() >= form.LSettings->y() + lineHeight);
        if (lineHeight <= 13 && headersFitAsDesigned) {
            QCOMPARE(form.size(), QSize(233, 271));
            QCOMPARE(form.LCamera->pos(), QPoint(28, 14));
        }
    }
}

// The file shown goes from the list without a render (erased from the list, a new list): the
// window shows the entry the main window now has as current.
void ExifViewTest::FollowsTheListWhenItsFileLeavesIt()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(testsupport::WriteFile(dir.filePath(QStringLiteral("a.jpg")), PhotoWithExif()));
    QVERIFY(testsupport::WriteFile(dir.filePath(QStringLiteral("b.jpg")), testsupport::MakeSolidJpeg(8, 8, Qt::red)));
    const Windows windows = CreateWindows(dir.path());
    const std::unique_ptr<TMainForm> owner = windows.Owner();
    TMainForm& main = *windows.Main;
    TEXIFForm& form = *windows.EXIF;
    form.show();
    QTRY_COMPARE(form.LDateTime->text(), QStringLiteral("a.jpg: 24.12.2004 18:30:05"));

    main.EraseEntry(0);
    QTRY_COMPARE(form.LDateTime->text(), QStringLiteral("b.jpg: Keine EXIF-Informationen verfügbar"));
    QCOMPARE(form.Info->count(), 0);
    // A list change that keeps the file changes nothing.
    main.ReplaceList({{dir.path() + u'/', QStringLiteral("a.jpg"), false}, main.ImageList().At(0)}, 0);
    QCOMPARE(form.LDateTime->text(), QStringLiteral("b.jpg: Keine EXIF-Informationen verfügbar"));
    main.ReplaceList({}, 0);
    QTRY_COMPARE(form.LDateTime->text(), QStringLiteral("Keine Datei"));
}

int main(int argc, char** argv)
{
    return testsupport::RunGuiTest<ExifViewTest>(argc, argv);
}
#include "ExifViewTest.moc"
