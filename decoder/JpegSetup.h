#pragma once

// Inside the decoder: how a libjpeg decompressor is set up for a render, how its errors come
// back, and the progress watch that enforces the work limits and cancels.

#include "decoder/JpegDecoder.h"

#include <QRgb>

#include <atomic>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

namespace decoder {

// libjpeg reports errors through this manager; error_exit jumps back to the setjmp of the
// helper that made the failing call. Warnings (damaged data) are ignored on purpose.
struct ErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf JumpBack;
};

// Makes `err` the error manager of `cinfo` (before jpeg_create_decompress).
void UseErrorManager(jpeg_decompress_struct* cinfo, ErrorManager* err);

// Watches every decode. libjpeg calls it before each row of blocks it reads from the file and
// before each output row. A cancel ends the decode through the error exit; past the scan or
// work limit, libjpeg is made to believe it met the end-of-image marker, so the scan under way
// completes without data and the picture shows what the earlier scans decoded.
struct Progress {
    jpeg_progress_mgr Pub{};
    const CancelFlag* Cancel = nullptr;
    const std::atomic<bool>* Stop = nullptr;  // another band of the same render failed or was cancelled
    qint64 Work = 0;                          // blocks read so far, summed over all scans
    qint64 WorkLimit = 0;                     // see MinBlockPasses
    int LastScan = -1;
    JDIMENSION LastRow = 0;
    bool Cut = false;
    bool Cancelled = false;
};

void MonitorProgress(j_common_ptr common);

// The blocks of the whole picture, over all components; known once the header is read.
[[nodiscard]] qint64 BlocksInPicture(const jpeg_decompress_struct* cinfo);

// A band decodes a single-scan picture, which reads each of its blocks once: its limit only
// stops a file that lies about that, at one pass over the largest picture accepted.
inline constexpr qint64 BandBlockWork = 3 * (MaxPixels / (DCTSIZE * DCTSIZE));

// libjpeg may allocate at most this much for whole-image buffers (progressive coefficients,
// two-pass quantisation); past it, decoding ends with an error instead of exhausting memory.
inline constexpr long MaxDecoderMemory = 512L * 1024 * 1024;

enum class PixelKind { Bgrx, Indexed, Cmyk };

struct OutputFormat {
    PixelKind Kind = PixelKind::Bgrx;
    int BytesPerPixel = 4;
    bool InvertedCmyk = false;
};

// Settings of the two decoding modes, applied after the header is read (reading the header
// resets them). Grayscale files are quantised to 236 colours like on a palette display.
void ApplySettings(jpeg_decompress_struct* cinfo, DecodeMode mode, OutputFormat* format);

// Each of these runs one libjpeg step under its own setjmp and returns false on a libjpeg
// error (warnings about damaged data are not errors).

// Sets up the decoder state, keeping its whole-picture coefficient arrays in memory of its own
// (BlockArrays). Creating it allocates, and a failed allocation leaves through error_exit like
// any other libjpeg error, so the jump back must be armed before.
bool CreateDecompress(jpeg_decompress_struct* cinfo, ErrorManager* err);

// Reads the header and applies the settings.
bool ReadHeader(jpeg_decompress_struct* cinfo, ErrorManager* err, DecodeMode mode, OutputFormat* format);

// Starts decompression and, for quantised output, takes over the colour map into `palette`
// (256 entries).
bool StartDecompress(jpeg_decompress_struct* cinfo, ErrorManager* err, const OutputFormat& format, QRgb* palette);

}  // namespace decoder
