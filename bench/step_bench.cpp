// How long Page Down takes in the main window when the user looked at the current photo for
// a moment (the next one was rendered meanwhile), against a jump to a photo nobody expected.
//   step_bench [WxH of the photos] [count]       prints step_ms=... cold_ms=... ratio=...
#include "viewer/Main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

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
    const int count = argc >= 3 ? std::max(4, std::atoi(argv[2])) : 6;
    QTemporaryDir dir;
    for (int i = 0; i < count; ++i) {
        if (!MakePhoto(dir.filePath(QStringLiteral("%1.jpg").arg(i)), w, h, i))
            return 1;
    }
    TMainForm form(dir.path());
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
    std::printf("photos %dx%d, screen %dx%d\n", w, h, form.ScreenWidth, form.ScreenHeight);
    std::printf("step_ms=%.1f cold_ms=%.1f ratio=%.3f\n", s, c, s / c);
    return 0;
}
