#pragma once

#include <QImage>
#include <QRect>
#include <QString>

// JPEG decoding with libjpeg: streamed straight into a screen-sized picture for the viewer,
// or whole for the preview.
namespace viewer {

enum class DecodeMode { Fast, Quality };

// Pictures with more pixels than this are refused (shown as the logo) before any
// allocation: 2^30 pixels, far beyond any camera, far below what a forged header claims.
inline constexpr qint64 MaxPixels = qint64(1) << 30;

// A whole decoded picture is kept in memory at 4 bytes a pixel: at most 512 MB.
inline constexpr qint64 MaxFullSizePixels = qint64(1) << 27;

struct RenderResult {
    bool HeaderRead = false;  // false: missing, unreadable, not a JPEG, damaged header, 0 x 0
    bool Decoded = false;     // the picture was drawn (possibly with a grey tail for cut data)
    int Width = 0;            // from the header, valid when HeaderRead
    int Height = 0;
};

// Decodes the JPEG file at `path` and draws it, fitted and centred, into `buffer`
// (Format_RGB32, the whole screen), which is first filled black. Rows and columns are
// sampled nearest-neighbour while decoding, so memory does not grow with the picture.
// The caller draws the logo when the result is not Decoded.
[[nodiscard]] RenderResult RenderJpegFile(const QString& path, DecodeMode mode, bool zoomToScreen, QImage& buffer);

// Decodes the whole picture at full size (RGB888, or Grayscale8 / Indexed8 where libjpeg
// quantises). A null image when the file cannot be decoded or is larger than MaxFullSizePixels.
[[nodiscard]] QImage DecodeJpegFile(const QString& path, DecodeMode mode);

}  // namespace viewer
