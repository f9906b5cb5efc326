#pragma once

// Inside the decoder: where libjpeg gets its bytes. Every decoder of a render, the first band's
// and those of further bands, reads through the same source manager from its own position in
// the file, whether the file is on disk or in memory.

#include "decoder/JpegDecoder.h"
#include "decoder/JpegSetup.h"

#include <QIODevice>

#include <atomic>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <functional>

#include <jpeglib.h>

namespace decoder {

// Reads `count` bytes at `offset` of the file; fewer at its end, -1 on failure.
using ReadAt = std::function<qint64(qint64 offset, char* to, qint64 count)>;

// Reads the device at any position, independently of any other reader of it: a QBuffer's bytes
// or an open QFile's descriptor (positional reads). Empty for any other device.
[[nodiscard]] ReadAt ReadAtDevice(QIODevice* device);

// The pieces a decoder reads: the first band's decoder reads large ones; a further band's small
// enough that a cancel is seen within a row of blocks also while it passes over the rows above
// its band (libjpeg reports no progress then). libjpeg-turbo's Huffman decoder takes its fast
// path only while 512 bytes a block of an MCU (3 KB for 4:2:0) are in the buffer, so the end of
// every piece is decoded slowly: with 256 KB a piece about 1 % of the data, with 64 KB 5 %,
// which cost a render 2-3 % of its time.
inline constexpr std::size_t WholePiece = 256 * 1024;
inline constexpr std::size_t BandPiece = 16 * 1024;

// Feeds libjpeg in pieces, so the compressed file is never held twice. At the end of the data
// it inserts an end-of-image marker, as libjpeg's own file source does: a cut file then decodes
// with a grey tail instead of failing. Made with std::make_unique (it holds its buffer).
struct ByteSource {
    jpeg_source_mgr Pub;  // first: libjpeg's pointer to it is cast back to the whole
    const ReadAt* Read;
    qint64 Offset;
    std::size_t Piece;  // at most WholePiece
    bool StartOfFile;
    const CancelFlag* Cancel;       // may be null: checked before every piece read
    const std::atomic<bool>* Stop;  // may be null: another band failed
    bool Cancelled;                 // a piece was refused because of Cancel
    int RestartShift;               // see ResyncBand in JpegSource.cpp
    JOCTET Buffer[WholePiece];
};

// Makes `source` the source of `cinfo`, reading with `read` from offset 0 in pieces of `piece`
// bytes; `cancel` and `stop` may be null.
void UseSource(jpeg_decompress_struct* cinfo, ByteSource* source, const ReadAt* read, std::size_t piece,
               const CancelFlag* cancel = nullptr, const std::atomic<bool>* stop = nullptr);

// Creates the decoder of a thread that shares a render with the render's own (a band, the
// entropy thread, the earlier scans): under the memory limit, watched by `watch` (may be null)
// for `cancel` and `stop` up to `workLimit` blocks, and reading `read` in pieces of `piece`
// bytes. False when it cannot be created.
bool CreateSharingDecompress(jpeg_decompress_struct* cinfo, ErrorManager* err, Progress* watch, qint64 workLimit,
                             ByteSource* source, const ReadAt* read, std::size_t piece, const CancelFlag* cancel,
                             const std::atomic<bool>* stop);

// Reads on with `read` from its offset 0, after `restartShift` restart markers mod 8 (a band
// that begins at a restart marker; see ResyncBand), discarding what the buffer holds.
void SwitchSource(ByteSource* source, const ReadAt* read, int restartShift);

}  // namespace decoder
