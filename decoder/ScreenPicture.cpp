#include "decoder/ScreenPicture.h"

#include <QRect>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace decoder {

namespace {

#ifdef __linux__
// The size of a transparent huge page on the machines the program runs on.
constexpr std::size_t HugePage = std::size_t(2) << 20;

struct MappedArea {
    void* Start;
    std::size_t Bytes;
};

void UnmapArea(void* info)
{
    const auto* area = static_cast<MappedArea*>(info);
    munmap(area->Start, area->Bytes);
    delete area;
}
#endif

}  // namespace

QImage NewScreenBuffer(QSize size)
{
#ifdef __linux__
    // A fresh full-screen buffer costs a page fault for every 4 KiB at its first drawing, tens of
    // milliseconds before a picture can start; on huge pages it is a handful. Its memory is the
    // program's own, mapped and unmapped with the picture, so it never stays behind in malloc's
    // pools either.
    const std::size_t bytesPerLine = std::size_t(std::max(size.width(), 0)) * 4;
    const std::size_t bytes = bytesPerLine * std::size_t(std::max(size.height(), 0));
    if (bytes >= HugePage && bytesPerLine <= std::size_t(INT32_MAX) && size.height() > 0) {
        const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        void* mapped = mmap(nullptr, rounded + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            // Huge pages need an aligned start: the slack before and after it goes back at once.
            const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
            const std::uintptr_t aligned = (begin + HugePage - 1) / HugePage * HugePage;
            if (aligned > begin)
                munmap(mapped, aligned - begin);
            const std::uintptr_t end = begin + rounded + HugePage;
            if (end > aligned + rounded)
                munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
            auto* start = reinterpret_cast<uchar*>(aligned);
            madvise(start, rounded, MADV_HUGEPAGE);
            auto* area = new MappedArea{start, rounded};
            QImage buffer(start, size.width(), size.height(), qsizetype(bytesPerLine), QImage::Format_RGB32, UnmapArea,
                          area);
            if (!buffer.isNull())
                return buffer;
            UnmapArea(area);
        }
    }
#endif
    return QImage(size, QImage::Format_RGB32);
}

QPoint LogoPosition(int screenWidth, int screenHeight, int logoWidth)
{
    return {(screenWidth - logoWidth) >> 1, (screenHeight >> 1) - 31};
}

bool PrefaultPicture(const QImage& picture)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (picture.isNull())
        return false;
    const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(picture.constBits());
    const std::uintptr_t start = first / pageSize * pageSize;
    const std::uintptr_t end = first + std::uintptr_t(picture.sizeInBytes());
    // Populating for writing keeps what the pages hold; it only makes them present.
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) != 0)
        return false;
    // Present is not yet mapped everywhere: under some hypervisors the first touch of each page
    // still traps, which made the picture's copy at the first paint 25 times slower than any
    // later copy. One write per page, of the byte it holds, pays for that here, while the
    // picture still renders.
    for (std::uintptr_t at = first; at < end; at = (at / pageSize + 1) * pageSize) {
        auto* byte = reinterpret_cast<volatile uchar*>(at);
        *byte = *byte;
    }
    return true;
#else
    Q_UNUSED(picture);
    return false;
#endif
}

void DrawLogo(QImage& buffer, const QImage& logo, QPoint position)
{
    // Plain copies of rows, no QPainter: a painter asks the application for its font, and the
    // first picture may render before the application exists or while it is being torn down.
    buffer.fill(Qt::black);
    if (logo.isNull() || buffer.depth() != 32)
        return;
    // Over black, a premultiplied pixel is the colour it leaves.
    const QImage opaque = logo.hasAlphaChannel() ? logo.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                                 : logo.convertToFormat(QImage::Format_RGB32);
    const QRect target = QRect(position, opaque.size()).intersected(buffer.rect());
    if (target.isEmpty() || opaque.isNull())
        return;
    const int fromX = target.left() - position.x();
    const int fromY = target.top() - position.y();
    for (int y = 0; y < target.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(opaque.constScanLine(fromY + y)) + fromX;
        auto* to = reinterpret_cast<QRgb*>(buffer.scanLine(target.top() + y)) + target.left();
        for (int x = 0; x < target.width(); ++x)
            to[x] = from[x] | 0xff000000u;
    }
}

QString RenderScreenPicture(const QString& path, DecodeMode mode, bool zoomToScreen, const QImage& logo, QImage& buffer,
                            const CancelFlag* cancel)
{
    // An abandoned render's picture is thrown away: it draws nothing more and opens no file.
    if (cancel && *cancel)
        return {};
    const QPoint logoAt = LogoPosition(buffer.width(), buffer.height(), logo.width());
    if (path.isEmpty()) {
        DrawLogo(buffer, logo, logoAt);
        return {};
    }
    const RenderResult result = RenderJpegFile(path, mode, zoomToScreen, buffer, cancel);
    if (cancel && *cancel)
        return {};
    if (!result.HeaderRead || !result.Decoded) {
        DrawLogo(buffer, logo, logoAt);
        return {};
    }
    return SizeText(result.Width, result.Height);
}

QString SizeText(int width, int height)
{
    return QStringLiteral(" (%1x%2)").arg(width).arg(height).left(SizeTextLength);
}

}  // namespace decoder
