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
};

// Decodes scanlines from the current one on and hands the sampled ones to the target, until
// the picture ends or, with a board, the row where the next band starts. Returns false on a
// libjpeg error (warnings about damaged data are not errors).
// `origin` is the picture row of the decoder's first row (a band begun at a restart marker).
bool DecodeRows(jpeg_decompress_struct* cinfo, ErrorManager* err, ScanTarget* t, BandBoard* board, int band,
                int origin);

// Passes over `rows` scanlines with entropy decoding only.
bool SkipRows(jpeg_decompress_struct* cinfo, ErrorManager* err, int rows);

}  // namespace decoder
