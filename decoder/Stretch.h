#pragma once

// Inside the decoder: the streamed stretch. Decoded rows go straight to the screen, sampled
// nearest-neighbour, so memory does not grow with the picture.

#include "decoder/FitRect.h"
#include "decoder/JpegSetup.h"

#include <QImage>

#include <vector>

namespace decoder {

class BandBoard;

// Where the rows and columns of the picture land: target column x of a rectangle tw wide
// takes source column (2x + 1) * w / (2 * tw), likewise for rows.
struct Sampling {
    std::vector<int> SourceColumn;  // per target column
    std::vector<int> SourceRow;     // per target row
};

[[nodiscard]] Sampling MakeSampling(int w, int h, const FitRectangle& rect);

// Everything the scanline loop needs, as plain data: the loop runs under setjmp, so it
// owns nothing with a destructor.
struct ScanTarget {
    uchar* Bits;
    qsizetype BytesPerLine;
    FitRectangle Rect;
    const int* SourceColumn;
    const int* SourceRow;
    JSAMPLE* Row;
    OutputFormat Format;
    QRgb Palette[256];
    bool SkipUnsampled;  // rows no target row samples are passed over (see CanSkipRows)
    bool FromRing;       // the coefficients come from another thread (EntropySplit): the file is
                         // not read past the header, not even on to its end after the last row
};

// Whether rows the stretch does not sample may be passed over with jpeg_skip_scanlines, the rows
// that are sampled coming out exactly as when every row is decoded. Skipped rows are not colour
// converted (nor upsampled, nor even transformed where a skip spans whole rows of blocks), so
// nothing may carry state from row to row after that: not the quantiser's dither (its ordered
// pattern would fall out of step, two-pass quantisation cannot skip at all). Arithmetic-coded
// files, rare, are decoded row by row as ever.
[[nodiscard]] bool CanSkipRows(const jpeg_decompress_struct* cinfo);

// Decodes scanlines from the current one on and hands the sampled ones to the target, until
// the picture ends or, with a board, the row where the next band starts; with SkipUnsampled the
// rows between sampled ones are skipped. The last row of the picture is always read, so that
// jpeg_finish_decompress reads on to the end-of-image marker as after a full decode (a skip to
// the end would take the picture as read). Returns false on a libjpeg error up to the last row
// (warnings about damaged data are not errors; nor is damage after the picture data).
// `origin` is the picture row of the decoder's first row (a band begun at a restart marker).
bool DecodeRows(jpeg_decompress_struct* cinfo, ErrorManager* err, ScanTarget* t, BandBoard* board, int band,
                int origin);

// Passes over `rows` scanlines with entropy decoding only.
bool SkipRows(jpeg_decompress_struct* cinfo, ErrorManager* err, int rows);

}  // namespace decoder
