#pragma once

// Inside the decoder: where a band can begin right after a restart marker, without passing over
// the rows above it, and the bytes its decoder then reads.

#include "decoder/JpegSource.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <optional>

#include <jpeglib.h>

namespace decoder {

class BandBoard;

// Where a band can begin right after a restart marker.
struct RestartStart {
    int Row = 0;            // the band's first row
    int Origin = 0;         // the first row decoded: one row of blocks earlier, for the upsampling context
    int Shift = 0;          // the number of the marker the data continues after, mod 8
    qint64 HeightAt = -1;   // where the frame header holds the picture height
    qint64 HeaderEnd = -1;  // where the entropy-coded data of the scan begins
    qint64 DataAt = -1;     // where it continues after that marker
};

// Where band `band` of `board` can begin at a restart marker of the file `read` reads (whose
// header `cinfo` has read), if the file's restart markers fall on the starts of rows of blocks:
// at the row of a fixed plan, or at its share of the picture's cost, counting a row's entropy
// decoding by its compressed bytes. Band starts are multiples of `align` rows.
[[nodiscard]] std::optional<RestartStart> FindRestartStart(const jpeg_decompress_struct* cinfo, const ReadAt& read,
                                                           const BandBoard& board, int band, int align);

// The bytes a band's decoder reads to begin at a restart marker: the file's header, with the
// picture height cut to the rows from the band's origin on, then the file from that marker on.
// `file` must outlive the result.
[[nodiscard]] ReadAt RestartStream(const ReadAt& file, const RestartStart& start);

}  // namespace decoder
