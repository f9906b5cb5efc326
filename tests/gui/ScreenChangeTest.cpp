// The main window moves between two screens of different size and scale: the picture, the
// logo, the status line and the message follow the screen it is on.
#include "app/Windows.h"
#include "decoder/ScreenPicture.h"
#include "support/MainWindow.h"
#include "support/TestJpeg.h"
#include "viewer/Main.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cstdlib>
#include <memory>

class ScreenChangeTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir Dir;

    static std::unique_ptr<TMainForm> Open(const QString& location) { return testsupport::OpenMainWindow(location); }

    // White text in the `rows` rows from `top` of what the window shows, read back without
    // painting; in logical pixels, as the texts are placed.
    static bool TextIn(const TMainForm& form, int top, int rows)
    {
        const QImage shown = form.screen()->grabWindow(form.winId()).toImage();
        const int scale = shown.width() / form.width();
        for (int y = top * scale; y < (top + rows) * scale && y < shown.height(); ++y)
            for (int x = 5; x < 300; ++x)
                if (shown.pixel(x, y) == qRgb(255, 255, 255))
                    return true;
        return false;
    }

    // A corner of the gradient, give or take what JPEG makes of it.
    static bool Near(QRgb got, QRgb want)
    {
        return std::abs(qRed(got) - qRed(want)) <= 8 && std::abs(qGreen(got) - qGreen(want)) <= 8
               && std::abs(qBlue(got) - qBlue(want)) <= 8;
    }

    static void MoveTo(TMainForm& form, int screen)
    {
        form.windowHandle()->setScreen(QGuiApplication::screens().at(screen));
        QTRY_COMPARE(form.geometry(), QGuiApplication::screens().at(screen)->geometry());
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(QDir().mkpath(Dir.filePath("bilder")));
        QVERIFY(QDir().mkpath(Dir.filePath("leer")));
        QVERIFY(testsupport::WriteFile(Dir.filePath("bilder/a.jpg"),
                                       testsupport::MakeJpeg(testsupport::GradientImage(400, 300))));
    }

    void pictureAndTextsFollowTheScreen()
    {
        const std::unique_ptr<TMainForm> form = Open(Dir.filePath("bilder"));
        QCOMPARE(form->BackBuffer.size(), QSize(1024, 768));
        const int messageTop = form->MessageTop();
        QTest::keyClick(form.get(), Qt::Key_PageUp);  // "Keine weiteren Bilder."
        QTRY_VERIFY(TextIn(*form, messageTop, 14));

        // 640 x 480 at 200 %: the 4:3 picture fills every device pixel of it.
        MoveTo(*form, 1);
        QCOMPARE(form->ScreenWidth(), 1280);
        QCOMPARE(form->ScreenHeight(), 960);
        QCOMPARE(form->BackBuffer.size(), QSize(1280, 960));
        QCOMPARE(form->MessageTop(), messageTop - 768 + 480);
        QCOMPARE(form->SizeText, QStringLiteral(" (400x300)"));
        QVERIFY(Near(form->BackBuffer.pixel(1279, 959), qRgb(255, 255, 128)));
        QVERIFY(Near(form->BackBuffer.pixel(0, 959), qRgb(0, 255, 128)));
        // The status line at the top and the message, which no command took away, at the bottom.
        QTRY_VERIFY(TextIn(*form, form->MessageTop(), 14));
        QVERIFY(TextIn(*form, 0, 20));

        MoveTo(*form, 0);
        QCOMPARE(form->BackBuffer.size(), QSize(1024, 768));
        QCOMPARE(form->MessageTop(), messageTop);
        QVERIFY(Near(form->BackBuffer.pixel(1023, 767), qRgb(255, 255, 128)));
        QTRY_VERIFY(TextIn(*form, messageTop, 14));
    }

    void logoMovesToTheMiddle()
    {
        const std::unique_ptr<TMainForm> form = Open(Dir.filePath("leer"));
        MoveTo(*form, 1);
        QImage logo(1280, 960, QImage::Format_RGB32);
        decoder::DrawLogo(logo, form->Logo, decoder::LogoPosition(1280, 960, form->Logo.width()));
        QCOMPARE(form->BackBuffer, logo);
        QCOMPARE(QPoint(form->LogoLeft(), form->LogoTop()), decoder::LogoPosition(1280, 960, form->Logo.width()));
    }
};

int main(int argc, char** argv)
{
    const QByteArray config = QByteArray(ORVALUNE_TEST_SUPPORT_DIR) + "/screen-two.json";
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    QApplication app(argc, argv);
    ScreenChangeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScreenChangeTest.moc"
