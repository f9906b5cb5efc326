/*
 * Exercises the preview window with files written at run time into a temporary folder. Each case
 * makes a whole set of windows, gives the preview a path, opens it and compares size, picture and
 * visibility, then closes it. Opening the same path again must show the new content of the file,
 * and a file that cannot be decoded must bring up the logo from the resources instead.
 */
#include "fileops/Preview.h"

#include "app/Windows.h"
#include "support/GuiTestMain.h"
#include "viewer/Main.h"

#include "support/TestJpeg.h"

#include <QTemporaryDir>
#include <QtTest>

class PreviewFormTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir Folder;

private slots:
    void showsThePictureAtItsNaturalSizeCentred()
    {
        const QString path = Folder.filePath(QStringLiteral("a.jpg"));
        QVERIFY(testsupport::WriteFile(path, testsupport::MakeSolidJpeg(200, 100, Qt::red)));
        const Windows windows = CreateWindows(Folder.path());
        const std::unique_ptr<TMainForm> owner = windows.Owner();
        TPreviewForm& form = *windows.Preview;
        form.PreviewPath = path;
        form.open();
        QCOMPARE(form.size(), QSize(200, 100));
        QCOMPARE(form.pos(), QPoint(408, 322));
        QCOMPARE(form.windowTitle(), path);
        QCOMPARE(form.PreviewImage.size(), QSize(200, 100));
        // JPEG is lossy, so the middle pixel only has to be nearly pure red.
        QVERIFY(qRed(form.PreviewImage.pixel(100, 50)) > 240);

        QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!form.isVisible());
        QVERIFY(form.PreviewImage.isNull());

        // Shown again, the file is read afresh.
        QVERIFY(testsupport::WriteFile(path, testsupport::MakeSolidJpeg(1100, 40, Qt::blue)));
        form.open();
        QCOMPARE(form.size(), QSize(1100, 40));
        // Centring moves the top by half the lost height, from 322 to 352 for 60 pixels less,
        // while a picture 1100 wide starts at x 0.
        QCOMPARE(form.pos(), QPoint(0, 352));
        form.reject();
    }

    void anUndecodableFileShowsTheLogo()
    {
        const QString path = Folder.filePath(QStringLiteral("broken.jpg"));
        QVERIFY(testsupport::WriteFile(path, QByteArray("not a picture")));
        const Windows windows = CreateWindows(Folder.path());
        const std::unique_ptr<TMainForm> owner = windows.Owner();
        TPreviewForm& form = *windows.Preview;
        form.PreviewPath = path;
        form.open();
        const QImage logo(QStringLiteral(":/ORLOGO.png"));
        QVERIFY(!logo.isNull());
        QCOMPARE(form.size(), logo.size());
        QCOMPARE(form.PreviewImage.size(), logo.size());
        QTest::keyClick(&form, Qt::Key_Escape);  // no keys of its own
        QVERIFY(form.isVisible());
        QTest::mouseClick(&form, Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }
};

int main(int argc, char** argv)
{
    return testsupport::RunGuiTest<PreviewFormTest>(argc, argv);
}
#include "PreviewFormTest.moc"
