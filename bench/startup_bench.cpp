// Start-up to the first picture on screen: Orvalune on a photo against a bare Qt Widgets window
// that shows one colour plus one cold render of the same photo, each in a fresh process, all
// measured in the same run.
//   startup_bench [WxH of the photo] [rounds]
// prints orvalune_ms=... bare_ms=... render_ms=... ratio=orvalune/(bare+render)
//
// The child processes are this program again: "bare", "orvalune PHOTO" (the windows made by
// CreateWindows, the function the program's entry uses) and "render PHOTO". The first two print the monotonic clock
// when their first paint of the main window has ended; the parent took it before starting them.

#include "app/Windows.h"
#include "viewer/Main.h"
#include "viewer/ScreenPicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

qint64 MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Prints the clock as soon as the watched window's first paint has ended, and ends the process
// without tearing anything down.
class FirstPaintApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool painting = event->type() == QEvent::Paint && receiver == Watched;
        const bool result = QApplication::notify(receiver, event);
        if (painting) {
            std::printf("%lld\n", MonotonicNs());
            std::fflush(stdout);
            _exit(0);
        }
        return result;
    }

    QWidget* Watched = nullptr;
};

class ColourWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkCyan); }
};

int Bare(int argc, char** argv)
{
    FirstPaintApplication app(argc, argv);
    ColourWindow window;
    app.Watched = &window;
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return app.exec();
}

int Orvalune(int argc, char** argv, const QString& photo)
{
    // As the program's entry does it.
    FirstPaintApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvalune"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orvalune.Orvalune"));
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    QTemporaryDir noSettings;
    if (noSettings.isValid())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, noSettings.path());
    TMainForm* mainForm = CreateWindows(photo).Main;
    app.Watched = mainForm;
    mainForm->show();
    mainForm->activateWindow();
    mainForm->setFocus();
    return app.exec();
}

int Render(int argc, char** argv, const QString& photo)
{
    QGuiApplication app(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    QImage buffer(int(std::lround(screen->geometry().width() * ratio)),
                  int(std::lround(screen->geometry().height() * ratio)), QImage::Format_RGB32);
    const QImage logo(243, 64, QImage::Format_RGB32);
    QElapsedTimer timer;
    timer.start();
    const QString sizeText = viewer::RenderScreenPicture(photo, viewer::DecodeMode::Fast, true, logo, buffer);
    std::printf("%lld\n", timer.nsecsElapsed());
    return sizeText.isEmpty() ? 1 : 0;
}

bool MakePhoto(const QString& path, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    QRandomGenerator random{7};
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int noise = int(random.bounded(24));
            line[3 * x] = uchar((x * 200 / w + noise) & 0xFF);
            line[3 * x + 1] = uchar((y * 200 / h + noise) & 0xFF);
            line[3 * x + 2] = uchar((60 + noise) & 0xFF);
        }
    }
    return image.save(path, "JPEG", 90);
}

// Runs this program in a mode; the milliseconds from the start to the time it printed, or for
// "render" the time it printed itself.
double RunChild(const QString& mode, const QString& photo)
{
    QProcess child;
    const qint64 started = MonotonicNs();
    child.start(QCoreApplication::applicationFilePath(), {mode, photo});
    if (!child.waitForFinished(60000))
        return -1;
    const qint64 printed = child.readAllStandardOutput().trimmed().toLongLong();
    return mode == u"render"_qs ? printed / 1e6 : (printed - started) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString mode = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString photo = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (mode == u"bare"_qs)
        return Bare(argc, argv);
    if (mode == u"orvalune"_qs)
        return Orvalune(argc, argv, photo);
    if (mode == u"render"_qs)
        return Render(argc, argv, photo);

    QCoreApplication app(argc, argv);
    int w = 6000, h = 4000;
    if (argc >= 2 && std::sscanf(argv[1], "%dx%d", &w, &h) != 2)
        return 2;
    const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 7;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    if (!MakePhoto(path, w, h))
        return 1;
    std::vector<double> orvalune, bare, render;
    RunChild(QStringLiteral("orvalune"), path);  // once untimed: libraries and the photo in the cache
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(RunChild(QStringLiteral("bare"), path));
        render.push_back(RunChild(QStringLiteral("render"), path));
        orvalune.push_back(RunChild(QStringLiteral("orvalune"), path));
    }
    const double o = Median(orvalune), b = Median(bare), r = Median(render);
    std::printf("photo %dx%d, platform %s, median of %d\n", w, h, qgetenv("QT_QPA_PLATFORM").constData(), rounds);
    std::printf("orvalune_ms=%.1f bare_ms=%.1f render_ms=%.1f ratio=%.3f\n", o, b, r, o / (b + r));
    return 0;
}
