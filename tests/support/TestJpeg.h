#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace testsupport {

enum class JpegKind { Rgb, Gray, Cmyk, AdobeInvertedCmyk, Ycck };

// How colour files store their chroma: 4:2:0 halves it both ways (libjpeg's default).
enum class Chroma { S420, S422, S444, S440 };

struct JpegOptions {
    JpegKind Kind = JpegKind::Rgb;
    int Quality = 90;
    bool Progressive = false;
    int RestartRows = 0;  // a restart marker after every this many rows of blocks; 0: none
    Chroma Sampling = Chroma::S420;
};

// Compresses `image` with libjpeg in memory. Gray converts to luminance; the CMYK kinds
// store C = 255 - R, M = 255 - G, Y = 255 - B, K = 0 (inverted as Adobe writes them).
[[nodiscard]] QByteArray MakeJpeg(const QImage& image, const JpegOptions& options = {});

// A w x h picture of one colour, compressed.
[[nodiscard]] QByteArray MakeSolidJpeg(int w, int h, QColor color, const JpegOptions& options = {});

// A w x h picture whose pixel (x, y) is (x * 255 / (w - 1), y * 255 / (h - 1), 128): every
// row and column differs, so sampling mistakes show.
[[nodiscard]] QImage GradientImage(int w, int h);

// Writes bytes to a file; false when that fails.
bool WriteFile(const QString& path, const QByteArray& bytes);

}  // namespace testsupport
