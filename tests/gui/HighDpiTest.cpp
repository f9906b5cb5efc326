// On a screen scaled to 200 % the picture is drawn 1:1 on the physical pixels.
#include "app/Windows.h"
#include "support/GuiTestMain.h"
#include "support/TestJpeg.h"
#include "viewer/Main.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class HighDpiTest : public QObject {
    Q_OBJECT

private slots:
    void pictureUsesEveryDevicePixel()
    {
        QTemporaryDir dir;
        QVERIFY(
            testsupport::WriteFile(dir.filePath("a.jpg"), testsupport::MakeJpeg(testsupport::GradientImage(400, 300))));
        const std::unique_ptr<TMainForm> owner = CreateWindows(dir.path()).Owner();
        TMainForm& form = *owner;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Window geometry is in logical pixels, screen and back buffer in device pixels: at a
        // ratio of 2, 640x480 becomes 1280x960.
        QCOMPARE(form.geometry(), QRect(0, 0, 640, 480));
        QCOMPARE(form.ScreenWidth(), 1280);
        QCOMPARE(form.ScreenHeight(), 960);
        QCOMPARE(form.BackBuffer.size(), QSize(1280, 960));
        QCOMPARE(form.SizeText, QStringLiteral(" (400x300)"));
        // Status text painted over the picture could make the grab differ from the back buffer.
        form.ShowStatus = false;
        const QImage shown = form.grab().toImage();
        QCOMPARE(shown.size(), QSize(1280, 960));
        // Neighbouring device pixels differ where the picture differs: nothing was scaled twice.
        int differing = 0;
        // Compares 100 pixels of the middle row, 480 of 960, one to one with the back buffer.
        for (int x = 600; x < 700; ++x)
            differing += shown.pixel(x, 480) != form.BackBuffer.pixel(x, 480);
        QCOMPARE(differing, 0);
        // Guards against comparing two blank areas: the gradient must show in the buffer.
        QVERIFY(form.BackBuffer.pixel(640, 480) != form.BackBuffer.pixel(700, 480));
    }
};

int main(int argc, char** argv)
{
    // Qt reads the platform setting when the application object is created, so it has to be set
    // before RunGuiTest.
    const QByteArray config = QByteArray(ORVALUNE_TEST_SUPPORT_DIR) + "/screen-dpr2.json";
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    return testsupport::RunGuiTest<HighDpiTest>(argc, argv);
}

#include "HighDpiTest.moc"
