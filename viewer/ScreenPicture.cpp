/*
 * Fills a buffer with the decoded JPEG or, failing that, with the logo on black; an empty size
 * text means the logo was drawn.
 */
#include "viewer/ScreenPicture.h"

#include "viewer/StatusText.h"

#include <QPainter>

namespace viewer {

QPoint LogoPosition(int screenWidth, int screenHeight, int logoWidth)
{
    // The shift rounds down, also below zero: a logo 5 pixels wider than the screen starts at -3.
    return {(screenWidth - logoWidth) >> 1, (screenHeight >> 1) - 31};
}

void DrawLogo(QImage& buffer, const QImage& logo, QPoint position)
{
    // Wipes the old content, which the logo alone would not cover.
    buffer.fill(Qt::black);
    QPainter painter(&buffer);
    painter.drawImage(position, logo);
}

QString RenderScreenPicture(const QString& path, DecodeMode mode, bool zoomToScreen, const QImage& logo, QImage& buffer,
                            const CancelFlag* cancel)
{
    const QPoint logoAt = LogoPosition(buffer.width(), buffer.height(), logo.width());
    if (path.isEmpty()) {
        DrawLogo(buffer, logo, logoAt);
        return {};
    }
    const RenderResult result = RenderJpegFile(path, mode, zoomToScreen, buffer, cancel);
    if (!result.HeaderRead || !result.Decoded) {
        DrawLogo(buffer, logo, logoAt);
        return {};
    }
    return SizeText(result.Width, result.Height);
}

}  // namespace viewer
