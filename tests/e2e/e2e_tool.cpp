// Small helper for the end-to-end scripts: makes test JPEGs and reads pixels off the X screen.
//   e2e_tool jpeg OUT.jpg W H R G B     writes a W x H JPEG of one colour
//   e2e_tool photo OUT.jpg W H R G B    writes a W x H JPEG of that colour with fine noise over
//                                       it, which decodes about as slowly as a camera photo
//   e2e_tool png OUT W H R G B          writes a W x H PNG of one colour (under any name)
//   e2e_tool heavyjpeg OUT.jpg W H      writes a few KB that declare a progressive W x H picture
//                                       with hundreds of scans: a long decode
//   e2e_tool pixel X Y [X Y ...]        prints "R G B" of each screen pixel, one line each
//   e2e_tool shot OUT.png               saves the whole screen
//   e2e_tool count X Y W H R G B TOL    prints how many screen pixels of the rectangle are
//                                       within TOL of that colour in every channel
//   e2e_tool screensize                 prints the screen size the program asks of the X server
//                                       before Qt starts ("none" for no answer), then the size
//                                       of Qt's primary screen in device pixels
#include "app/EarlyScreen.h"
#include "support/TestJpeg.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The whole X screen, monitor by monitor: each screen Qt sees grabs only its own part.
QImage GrabDesktop()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() == 1)
        return screens.first()->grabWindow(0).toImage();
    const QRect all = QGuiApplication::primaryScreen()->virtualGeometry();
    QImage desktop(all.size(), QImage::Format_RGB32);
    desktop.fill(Qt::black);
    QPainter painter(&desktop);
    for (QScreen* screen : screens)
        painter.drawImage(screen->geometry().topLeft() - all.topLeft(), screen->grabWindow(0).toImage());
    return desktop;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 8 && std::strcmp(argv[1], "jpeg") == 0) {
        const QByteArray jpeg = testsupport::MakeSolidJpeg(
            std::atoi(argv[3]), std::atoi(argv[4]), QColor(std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])));
        return testsupport::WriteFile(QString::fromLocal8Bit(argv[2]), jpeg) ? 0 : 1;
    }
    if (argc >= 8 && std::strcmp(argv[1], "png") == 0) {
        QImage image(std::atoi(argv[3]), std::atoi(argv[4]), QImage::Format_RGB32);
        image.fill(QColor(std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])));
        return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
    }
    if (argc >= 8 && std::strcmp(argv[1], "photo") == 0) {
        QImage image(std::atoi(argv[3]), std::atoi(argv[4]), QImage::Format_RGB888);
        const int rgb[3] = {std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
        quint32 noise = 12345;
        for (int y = 0; y < image.height(); ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < 3 * image.width(); ++x) {
                noise = noise * 1664525u + 1013904223u;
                line[x] = uchar(std::clamp(rgb[x % 3] + int(noise >> 26) - 32, 0, 255));
            }
        }
        return testsupport::WriteFile(QString::fromLocal8Bit(argv[2]), testsupport::MakeJpeg(image)) ? 0 : 1;
    }
    if (argc >= 5 && std::strcmp(argv[1], "heavyjpeg") == 0) {
        QByteArray jpeg = testsupport::MakeSolidJpeg(64, 64, Qt::green, {testsupport::JpegKind::Rgb, 90, true});
        const qsizetype frame = jpeg.indexOf("\xFF\xC2");
        const int width = std::atoi(argv[3]);
        const int height = std::atoi(argv[4]);
        jpeg[frame + 5] = char(height >> 8);
        jpeg[frame + 6] = char(height & 0xFF);
        jpeg[frame + 7] = char(width >> 8);
        jpeg[frame + 8] = char(width & 0xFF);
        const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
        const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
        jpeg = jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(450) + jpeg.mid(end);
        return testsupport::WriteFile(QString::fromLocal8Bit(argv[2]), jpeg) ? 0 : 1;
    }
    if (argc >= 3 && (std::strcmp(argv[1], "pixel") == 0 || std::strcmp(argv[1], "shot") == 0)) {
        QGuiApplication app(argc, argv);
        const QImage screen = GrabDesktop();
        if (std::strcmp(argv[1], "shot") == 0)
            return screen.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
        for (int i = 2; i + 1 < argc; i += 2) {
            const QRgb p = screen.pixel(std::atoi(argv[i]), std::atoi(argv[i + 1]));
            std::printf("%d %d %d\n", qRed(p), qGreen(p), qBlue(p));
        }
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "screensize") == 0) {
        const std::optional<QSize> early = ScreenSizeBeforeQt(argc, argv);
        QGuiApplication app(argc, argv);
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QSize qt = primary->geometry().size() * primary->devicePixelRatio();
        std::printf("%s %dx%d\n",
                    early ? qPrintable(QStringLiteral("%1x%2").arg(early->width()).arg(early->height())) : "none",
                    qt.width(), qt.height());
        return 0;
    }
    if (argc >= 10 && std::strcmp(argv[1], "count") == 0) {
        QGuiApplication app(argc, argv);
        const QImage screen = GrabDesktop();
        const QRect area = QRect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]))
                               .intersected(screen.rect());
        const QColor want(std::atoi(argv[6]), std::atoi(argv[7]), std::atoi(argv[8]));
        const int tolerance = std::atoi(argv[9]);
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = screen.pixel(x, y);
                if (std::abs(qRed(p) - want.red()) <= tolerance && std::abs(qGreen(p) - want.green()) <= tolerance
                    && std::abs(qBlue(p) - want.blue()) <= tolerance)
                    ++count;
            }
        }
        std::printf("%d\n", count);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: e2e_tool jpeg|photo OUT W H R G B | pixel X Y ... | shot OUT.png | count X Y W H R G B TOL\n");
    return 2;
}
