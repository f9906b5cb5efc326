#include "decoder/Stretch.h"

#include "decoder/BandPlan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace decoder {

namespace {

inline QRgb CmykPixel(const JSAMPLE* p, bool inverted)
{
    const int c = inverted ? p[0] : 255 - p[0];
    const int m = inverted ? p[1] : 255 - p[1];
    const int y = inverted ? p[2] : 255 - p[2];
    const int k = inverted ? p[3] : 255 - p[3];
    return qRgb(c * k / 255, m * k / 255, y * k / 255);
}

// Copies the sampled columns of one decoded row into the target rows [first, last).
void CopyRow(ScanTarget* t, int first, int last)
{
    auto* out = reinterpret_cast<QRgb*>(t->Bits + qsizetype(t->Rect.Top + first) * t->BytesPerLine) + t->Rect.Left;
    const int width = t->Rect.Width;
    switch (t->Format.Kind) {
    case PixelKind::Bgrx:
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;  // copied, not cast: the row is a byte buffer
            std::memcpy(&pixel, t->Row + 4 * std::size_t(t->SourceColumn[x]), sizeof pixel);
            out[x] = pixel | 0xFF000000u;
        }
        break;
    case PixelKind::Indexed:
        for (int x = 0; x < width; ++x)
            out[x] = t->Palette[t->Row[t->SourceColumn[x]]];
        break;
    case PixelKind::Cmyk:
        for (int x = 0; x < width; ++x)
            out[x] = CmykPixel(t->Row + 4 * t->SourceColumn[x], t->Format.InvertedCmyk);
        break;
    }
    // Enlarging repeats the row: copy the finished line instead of sampling it again.
    for (int y = first + 1; y < last; ++y)
        std::memcpy(t->Bits + qsizetype(t->Rect.Top + y) * t->BytesPerLine + qsizetype(t->Rect.Left) * 4, out,
                    std::size_t(width) * 4);
}

// The first target row whose source row is `source` or later.
int FirstTargetRow(const ScanTarget* t, int source)
{
    return int(std::lower_bound(t->SourceRow, t->SourceRow + t->Rect.Height, source) - t->SourceRow);
}

// Reads on to the end-of-image marker; an error there (a broken marker after the picture data)
// is left unanswered: the caller has every row already.
void FinishAfterLastRow(jpeg_decompress_struct* cinfo, ErrorManager* err)
{
    if (setjmp(err->JumpBack))
        return;
    jpeg_finish_decompress(cinfo);
}

}  // namespace

Sampling MakeSampling(int w, int h, const FitRectangle& rect)
{
    Sampling s;
    s.SourceColumn.resize(std::size_t(rect.Width));
    for (int x = 0; x < rect.Width; ++x)
        s.SourceColumn[std::size_t(x)] = int((2LL * x + 1) * w / (2LL * rect.Width));
    s.SourceRow.resize(std::size_t(rect.Height));
    for (int y = 0; y < rect.Height; ++y)
        s.SourceRow[std::size_t(y)] = int((2LL * y + 1) * h / (2LL * rect.Height));
    return s;
}

bool CanSkipRows(const jpeg_decompress_struct* cinfo)
{
    return !cinfo->quantize_colors && !cinfo->arith_code;
}

bool DecodeRows(jpeg_decompress_struct* cinfo, ErrorManager* err, ScanTarget* t, BandBoard* board, int band, int origin)
{
    if (setjmp(err->JumpBack))
        return false;
    int nextTarget = FirstTargetRow(t, origin + int(cinfo->output_scanline));
    const int targetRows = t->Rect.Height;
    const int lastRow = origin + int(cinfo->output_height) - 1;
    const JDIMENSION blockRows = JDIMENSION(cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size);
    // libjpeg-turbo 2.1 loses a row of blocks when a skip that ended inside one, before that row
    // of blocks was decoded, is followed by a skip past its end: the second skip takes it as
    // done. So a skip begins only at the start of a row of blocks or after a row was read (which
    // decodes the row of blocks); in a band that began inside one the rows up to its end are read.
    bool mayBeginSkip = false;
    while (cinfo->output_scanline < cinfo->output_height) {
        const int source = origin + int(cinfo->output_scanline);
        if (board && !board->Claim(band, source))
            return true;  // the rest is the next band's
        if (t->SkipUnsampled && (mayBeginSkip || cinfo->output_scanline % blockRows == 0)) {
            const int wanted = nextTarget < targetRows ? std::min(t->SourceRow[nextTarget], lastRow) : lastRow;
            if (wanted > source) {
                jpeg_skip_scanlines(cinfo, JDIMENSION(wanted - source));
                mayBeginSkip = false;
                continue;  // the sampled row is claimed like any other
            }
        }
        JSAMPROW row = t->Row;
        jpeg_read_scanlines(cinfo, &row, 1);
        mayBeginSkip = true;
        int last = nextTarget;
        while (last < targetRows && t->SourceRow[last] == source)
            ++last;
        if (last > nextTarget)
            CopyRow(t, nextTarget, last);
        nextTarget = last;
    }
    // Only the band that reaches the end reads on to the end-of-image marker, as a single
    // decoder would. Every row is drawn by then: damage after the picture data leaves the
    // picture whole, so it fails neither this band nor the others still drawing theirs.
    if (!t->FromRing)
        FinishAfterLastRow(cinfo, err);
    return true;
}

bool SkipRows(jpeg_decompress_struct* cinfo, ErrorManager* err, int rows)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_skip_scanlines(cinfo, JDIMENSION(rows));
    return true;
}

}  // namespace decoder
