// Start-up to the first picture on screen: Orvalune on a photo against a bare Qt Widgets window
// that shows one colour plus one cold render of the same photo, each in a fresh process, all
// measured in the same run, for a 24 MP and a 2 MP photo; and the memory each window holds
// once it has shown its picture and settled.
//   startup_bench [WxH of the photo, else both sizes] [rounds]
//   startup_bench photo WxH OUT.jpg (writes the photo, for profiling one start by hand)
// prints per size orvalune_ms=... bare_ms=... render_ms=... ratio=orvalune/(bare+render)
// bare_ratio=orvalune/bare, and once orvalune_rss_mb=... bare_rss_mb=... screen_mb=...
// rss_ratio=orvalune/(bare+screen) for the 24 MP photo.
//
// The child processes are this program again: "bare", "orvalune PHOTO" (the windows made by
// CreateWindows, the function the program's entry uses) and "render PHOTO". The first two print the monotonic clock
// when their first paint of the main window has ended; the parent took it before starting them.
// Given a settling time ("bare-rss", "orvalune-rss PHOTO"), they print their resident memory
// that long after the first paint instead.

#include "app/Windows.h"
#include "decoder/ScreenPicture.h"
#include "viewer/Main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

qint64 MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The settling time of the memory measurement: renders ahead, the EXIF read and Qt's own late
// work are over by then.
constexpr int SettleMs = 1500;

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

// Prints the clock as soon as the watched window's first paint has ended, and ends the process
// without tearing anything down; or, when measuring memory, the resident size once settled.
class FirstPaintApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool painting = event->type() == QEvent::Paint && receiver == Watched && !Painted;
        const bool result = QApplication::notify(receiver, event);
        if (painting) {
            Painted = true;
            if (!MeasureMemory) {
                std::printf("%lld\n", MonotonicNs());
                std::fflush(stdout);
                _exit(0);
            }
            QTimer::singleShot(SettleMs, [] {
                std::printf("%ld\n", ResidentKb());
                std::fflush(stdout);
                _exit(0);
            });
        }
        return result;
    }

    QWidget* Watched = nullptr;
    bool MeasureMemory = false;
    bool Painted = false;
};

class ColourWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkCyan); }
};

int Bare(int argc, char** argv, bool memory)
{
    FirstPaintApplication app(argc, argv);
    app.MeasureMemory = memory;
    ColourWindow window;
    app.Watched = &window;
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return app.exec();
}

int Orvalune(int argc, char** argv, const QString& photo, bool memory)
{
    // As the program's entry does it.
    std::shared_ptr<viewer::TEarlyStart> early = StartBeforeApplication(argc, argv, photo);
    FirstPaintApplication app(argc, argv);
    app.MeasureMemory = memory;
    QCoreApplication::setApplicationName(QStringLiteral("Orvalune"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orvalune.Orvalune"));
    UseProgramIcon();
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    QTemporaryDir noSettings;
    if (noSettings.isValid())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, noSettings.path());
    TMainForm* mainForm = CreateWindows(photo, std::move(early)).Main;
    app.Watched = mainForm;
    mainForm->show();
    mainForm->activateWindow();
    mainForm->setFocus();
    return app.exec();
}

// The primary screen's size in device pixels, printed as WxH.
int Screen(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    std::printf("%ldx%ld\n", std::lround(screen->geometry().width() * ratio),
                std::lround(screen->geometry().height() * ratio));
    return 0;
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
    const QString sizeText = decoder::RenderScreenPicture(photo, decoder::DecodeMode::Fast, true, logo, buffer);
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
// "render" the time it printed itself, or for the memory modes the megabytes it printed.
double RunChild(const QString& mode, const QString& photo)
{
    QProcess child;
    const qint64 started = MonotonicNs();
    child.start(QCoreApplication::applicationFilePath(), {mode, photo});
    if (!child.waitForFinished(60000))
        return -1;
    const qint64 printed = child.readAllStandardOutput().trimmed().toLongLong();
    if (mode.endsWith(u"-rss"_qs))
        return printed / 1024.0;
    return mode == u"render"_qs ? printed / 1e6 : (printed - started) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct PhotoSize {
    int Width;
    int Height;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString mode = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString photo = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (mode == u"bare"_qs || mode == u"bare-rss"_qs)
        return Bare(argc, argv, mode == u"bare-rss"_qs);
    if (mode == u"orvalune"_qs || mode == u"orvalune-rss"_qs)
        return Orvalune(argc, argv, photo, mode == u"orvalune-rss"_qs);
    if (mode == u"render"_qs)
        return Render(argc, argv, photo);
    if (mode == u"screen"_qs)
        return Screen(argc, argv);
    // For profiling a single start by hand: "photo WxH OUT.jpg" writes the photo the runs use.
    if (mode == u"photo"_qs && argc >= 4) {
        int w = 0, h = 0;
        return std::sscanf(argv[2], "%dx%d", &w, &h) == 2 && MakePhoto(QString::fromLocal8Bit(argv[3]), w, h) ? 0 : 1;
    }

    QCoreApplication app(argc, argv);
    std::vector<PhotoSize> sizes{{6000, 4000}, {1728, 1152}};
    int next = 1;
    if (argc >= 2 && std::strchr(argv[1], 'x')) {
        PhotoSize size{};
        if (std::sscanf(argv[1], "%dx%d", &size.Width, &size.Height) != 2)
            return 2;
        sizes = {size};
        next = 2;
    }
    const int rounds = argc > next ? std::max(1, std::atoi(argv[next])) : 7;
    QTemporaryDir dir;
    std::vector<QString> paths;
    for (const PhotoSize& size : sizes) {
        // Each photo alone in its folder: nothing renders ahead.
        const QString folder = dir.filePath(QStringLiteral("%1x%2").arg(size.Width).arg(size.Height));
        if (!QDir().mkpath(folder) || !MakePhoto(folder + u"/photo.jpg"_qs, size.Width, size.Height))
            return 1;
        paths.push_back(folder + u"/photo.jpg"_qs);
        RunChild(QStringLiteral("orvalune"), paths.back());  // once untimed: libraries and the photo in the cache
    }
    std::vector<std::vector<double>> orvalune(sizes.size()), bare(sizes.size()), render(sizes.size());
    std::vector<double> orvaluneRss, bareRss;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            bare[i].push_back(RunChild(QStringLiteral("bare"), paths[i]));
            render[i].push_back(RunChild(QStringLiteral("render"), paths[i]));
            orvalune[i].push_back(RunChild(QStringLiteral("orvalune"), paths[i]));
        }
        if (round < 3) {
            bareRss.push_back(RunChild(QStringLiteral("bare-rss"), paths[0]));
            orvaluneRss.push_back(RunChild(QStringLiteral("orvalune-rss"), paths[0]));
        }
    }
    std::printf("platform %s, median of %d\n", qgetenv("QT_QPA_PLATFORM").constData(), rounds);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const double o = Median(orvalune[i]), b = Median(bare[i]), r = Median(render[i]);
        std::printf("photo %dx%d: orvalune_ms=%.1f bare_ms=%.1f render_ms=%.1f ratio=%.3f bare_ratio=%.3f\n",
                    sizes[i].Width, sizes[i].Height, o, b, r, o / (b + r), o / b);
    }
    // One screen-sized picture of the primary screen, as the main window holds it.
    QProcess screenChild;
    screenChild.start(QCoreApplication::applicationFilePath(), {QStringLiteral("screen")});
    screenChild.waitForFinished(60000);
    QSize screen;
    std::sscanf(screenChild.readAllStandardOutput().constData(), "%dx%d", &screen.rwidth(), &screen.rheight());
    const double screenMb = double(screen.width()) * screen.height() * 4 / (1024.0 * 1024.0);
    const double o = Median(orvaluneRss), b = Median(bareRss);
    std::printf("after %d ms, photo %dx%d, screen %dx%d: orvalune_rss_mb=%.1f bare_rss_mb=%.1f screen_mb=%.1f "
                "rss_ratio=%.3f\n",
                SettleMs, sizes[0].Width, sizes[0].Height, screen.width(), screen.height(), o, b, screenMb,
                o / (b + screenMb));
    return 0;
}
