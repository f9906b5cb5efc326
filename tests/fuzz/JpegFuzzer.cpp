// libFuzzer target for the JPEG render path: each input is rendered as the viewer would, into
// a small screen picture, with fast and with quality decoding.
#include "decoder/JpegDecoder.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>

namespace {

// The frame header's picture size, or 0 when there is none in the first bytes.
std::int64_t ClaimedPixels(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 2; i + 9 < size; ++i) {
        const std::uint8_t marker = data[i + 1];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (data[i] == 0xFF && frame) {
            const int height = data[i + 5] << 8 | data[i + 6];
            const int width = data[i + 7] << 8 | data[i + 8];
            return std::int64_t(width) * height;
        }
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Pictures of hundreds of megapixels decode correctly but slowly; they would only make the
    // fuzzer crawl. The decoder's own size limits are tested elsewhere.
    if (ClaimedPixels(data, size) > (std::int64_t(1) << 24))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QImage screen(48, 32, QImage::Format_RGB32);
    for (const decoder::DecodeMode mode : {decoder::DecodeMode::Fast, decoder::DecodeMode::Quality}) {
        const decoder::RenderResult result = decoder::RenderJpegData(bytes, mode, true, screen);
        if (result.Decoded && (!result.HeaderRead || result.Width <= 0 || result.Height <= 0))
            __builtin_trap();
        if (result.Cancelled)
            __builtin_trap();
    }
    return 0;
}
