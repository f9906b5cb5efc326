// How long Page Down takes in the main window when the user looked at the current photo for
// a moment (the next one was rendered meanwhile), against a jump to a photo nobody expected;
// how long after the last of a flick of ten Page Down keys, 50 ms apart, its photo is on
// screen, in cold renders; and Page Down held for three seconds of keys at the platform's
// auto-repeat interval: how many different photos came on screen meanwhile, the longest time
// without a new one and how long after the last key its photo came, in cold renders. The list
// is longer than any run of keys, so no key meets its end.
//   step_bench [WxH of the photos] [count of different photos]
// prints step_ms=... cold_ms=... ratio=..., burst_ms=... cold_ms=... ratio=... (the landing in
// cold renders) and held_photos=... held_per_render=... held_gap_ratio=... held_last_ratio=...
#include "app/Windows.h"
#include "viewer/Main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

bool MakePhoto(const QString& path, int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB888);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int noise = int(random.bounded(24));
            line[3 * x] = uchar((x * 200 / w + noise + seed * 40) & 0xFF);
            line[3 * x + 1] = uchar((y * 200 / h + noise) & 0xFF);
            line[3 * x + 2] = uchar((60 + noise) & 0xFF);
        }
    }
    return image.save(path, "JPEG", 90);
}

constexpr int Keys = 10;
constexpr int KeyGapMs = 50;
constexpr int HeldMs = 3000;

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
    QApplication app(argc, argv);
    int w = 6000, h = 4000;
    if (argc >= 2 && std::sscanf(argv[1], "%dx%d", &w, &h) != 2)
        return 2;
    const int count = argc >= 3 ? std::max(Keys + 1, std::atoi(argv[2])) : Keys + 1;
    // The pace of a held key on this platform, as the window sees it.
    const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
    const int repeatMs = rate > 0 ? std::max(1, 1000 / rate) : 40;
    const int heldKeys = HeldMs / repeatMs;
    QTemporaryDir dir;
    for (int i = 0; i < count; ++i) {
        if (!MakePhoto(dir.filePath(QStringLiteral("%1.jpg").arg(i, 3, 10, QChar('0'))), w, h, i))
            return 1;
    }
    // Held keys step further than there are photos: more names for the same ones, and one
    // more, so that the last key still has a photo after it.
    for (int i = count; i <= heldKeys + 1; ++i) {
        const QByteArray from =
            QFile::encodeName(dir.filePath(QStringLiteral("%1.jpg").arg(i % count, 3, 10, QChar('0'))));
        const QByteArray to = QFile::encodeName(dir.filePath(QStringLiteral("%1.jpg").arg(i, 3, 10, QChar('0'))));
        if (::link(from.constData(), to.constData()) != 0)
            return 1;
    }
    // As main() makes them.
    const std::unique_ptr<TMainForm> owner = CreateWindows(dir.path()).Owner();
    TMainForm& form = *owner;
    form.show();
    std::vector<double> stepped, cold;
    QElapsedTimer timer;
    for (int i = count - 1; i >= 2; i -= 2) {
        // A jump against the direction of travel finds nothing rendered ahead.
        form.GoToImage(i);
        timer.start();
        form.GoToImage(i - 2);
        cold.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // The user looks at each photo for a moment; meanwhile the next one is rendered.
    const unsigned long lookMs = static_cast<unsigned long>(3 * Median(cold)) + 50;
    form.GoToImage(0);
    for (int i = 0; i + 1 < count; ++i) {
        QThread::msleep(lookMs);
        timer.start();
        form.MNextImageClick();
        stepped.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double s = Median(stepped), c = Median(cold);

    // Ten keys 50 ms apart, as a user holding Page Down on a slow machine: they arrive as
    // queued events whatever the window is doing, the way the window system delivers keys.
    std::vector<double> bursts, burstColds, burstRatios;
    for (int round = 0; round < 5; ++round) {
        form.GoToImage(0);
        QThread::msleep(lookMs);
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> lastKeyNs{0};
        std::thread keys([&] {
            for (int k = 0; k < Keys; ++k) {
                if (k > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(KeyGapMs));
                lastKeyNs = clock.nsecsElapsed();
                QMetaObject::invokeMethod(
                    &form, [&form] { form.MNextImageClick(); }, Qt::QueuedConnection);
            }
        });
        while (form.List.CurrentIndex() != Keys || form.PictureWaiting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 shownNs = clock.nsecsElapsed();
        keys.join();
        bursts.push_back(double(shownNs - lastKeyNs) / 1e6);
        // A cold render right after it, on a machine whose load changes: the landing of each
        // flick in renders of its own time.
        form.GoToImage(Keys + 4);
        timer.start();
        form.GoToImage(Keys + 2);
        const double coldNow = double(timer.nsecsElapsed()) / 1e6;
        burstColds.push_back(coldNow);
        burstRatios.push_back(bursts.back() / coldNow);
    }
    const double b = Median(bursts);

    // Page Down held: the keys come at the auto-repeat's pace whatever the window does. Every
    // picture handed over is another photo, as the keys only go forwards.
    form.GoToImage(0);
    QThread::msleep(lookMs);
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> lastKeyNs{0};
    std::atomic<bool> keysDone{false};
    std::thread keys([&] {
        for (int k = 0; k < heldKeys; ++k) {
            if (k > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(repeatMs));
            lastKeyNs = clock.nsecsElapsed();
            QMetaObject::invokeMethod(
                &form, [&form] { form.MNextImageClick(); }, Qt::QueuedConnection);
        }
        keysDone = true;
    });
    qint64 shownKey = form.BackBuffer.cacheKey();
    qint64 lastShownNs = 0;
    qint64 longestGapNs = 0;
    int heldPhotos = 0;
    while (!keysDone || form.List.CurrentIndex() != heldKeys || form.PictureWaiting()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (form.BackBuffer.cacheKey() == shownKey)
            continue;
        shownKey = form.BackBuffer.cacheKey();
        const qint64 now = clock.nsecsElapsed();
        if (!keysDone) {
            ++heldPhotos;
            longestGapNs = std::max(longestGapNs, now - lastShownNs);
            lastShownNs = now;
        }
    }
    const qint64 heldLastNs = clock.nsecsElapsed() - lastKeyNs;
    keys.join();
    // Cold renders of the same moment, as for the flicks.
    std::vector<double> heldColds;
    for (int i = heldKeys - 1; i >= heldKeys - 5; i -= 2) {
        form.GoToImage(i);
        timer.start();
        form.GoToImage(i - 2);
        heldColds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double ch = Median(heldColds);
    std::printf("photos %dx%d, screen %dx%d\n", w, h, form.ScreenWidth(), form.ScreenHeight());
    std::printf("step_ms=%.1f cold_ms=%.1f ratio=%.3f\n", s, c, s / c);
    std::printf("burst_ms=%.1f cold_ms=%.1f ratio=%.3f   (photo %d on screen after the last of %d keys %d ms apart, "
                "in cold renders of the same moment)\n",
                b, Median(burstColds), Median(burstRatios), Keys, Keys, KeyGapMs);
    const double heldMs = double(lastKeyNs) / 1e6;
    std::printf("held_photos=%d held_per_render=%.3f held_gap_ratio=%.3f held_last_ratio=%.3f   (%.0f ms of keys %d ms "
                "apart; different photos on screen while held, and per cold render of that time; longest time "
                "without a new one and the last photo after the last key, in cold renders)\n",
                heldPhotos, heldPhotos * ch / heldMs, double(longestGapNs) / 1e6 / ch, double(heldLastNs) / 1e6 / ch,
                heldMs, repeatMs);
    return 0;
}
