#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <vector>

// JPEG decoding with libjpeg: streamed straight into a screen-sized picture for the viewer,
// or whole for the preview.
namespace decoder {

enum class DecodeMode { Fast, Quality };

// Pictures with more pixels than this are refused (shown as the logo) before any
// allocation: 2^30 pixels, far beyond any camera, far below what a forged header claims.
inline constexpr qint64 MaxPixels = qint64(1) << 30;

// A whole decoded picture is kept in memory at 4 bytes a pixel: at most 512 MB.
inline constexpr qint64 MaxFullSizePixels = qint64(1) << 27;

// Every decode does bounded work, whatever the file holds. Encoders write a handful of scans
// (libjpeg's progressive files 10, the most elaborate scripts a few dozen), each passing once
// over the blocks of one or all components: a progressive photo reads about six passes over
// the whole picture, one whose script refines every coefficient bit by bit a few more. A file
// with more than MaxScans scans, or whose scans together read more blocks than MinBlockPasses
// passes over the picture (at least MinBlockWork, a millisecond or two, so that a small
// picture is judged by its scans), is read no further: what its scans decoded so far is
// shown, as for a file cut short. No photo an encoder wrote comes near either limit, so every
// such photo decodes to exactly the same picture; a forged one costs a few renders of its
// size. (5000 copies of the last scan of an 800 x 533 photo kept the decoder busy 110 times
// as long as the photo itself under a fixed budget of 40 million blocks; a 34 KB file
// declaring 8000 x 8000 with 3000 empty scans keeps plain libjpeg busy for 30 s.)
inline constexpr int MaxScans = 100;
inline constexpr int MinBlockPasses = 16;
inline constexpr qint64 MinBlockWork = 100'000;

// Abandoning a decode from another thread: hand a flag to the decode and set it (a relaxed
// store is enough) while the decode runs. The decode notices within one row of blocks (well
// under a millisecond), stops, and reports Cancelled; what it drew is then of no use. A flag
// that is already set when the decode starts stops it right after the header.
//     std::atomic<bool> cancel{false};
//     auto job = std::async(std::launch::async, [&] { return RenderJpegFile(path, mode, zoom, buffer, &cancel); });
//     cancel = true;  // on quit: job.get() returns at once
using CancelFlag = std::atomic<bool>;

struct RenderResult {
    bool HeaderRead = false;  // false: missing, unreadable, not a JPEG, damaged header, 0 x 0
    bool Decoded = false;     // the picture was drawn (possibly with a grey tail for cut data)
    bool Cancelled = false;   // the decode was abandoned through its cancel flag
    bool Cut = false;         // read no further than the scan or work limit allowed
    int Scans = 0;            // scans begun, as far as the decoder read
    qint64 BlocksRead = 0;    // blocks read from the file over all scans (all bands)
    int Width = 0;            // from the header, valid when HeaderRead
    int Height = 0;
    int Bands = 1;  // how many decoders shared the picture
};

// How a render shares one picture among several decoders working at once. A single-scan
// (baseline) picture is cut into horizontal bands: the first band is decoded from the top; each
// further decoder reads the same bytes, passes over the rows above its band with entropy
// decoding only (jpeg_skip_scanlines, the output is identical), and decodes its band. Where a
// band starts is decided while the decoders run, from their measured speeds, so that all finish
// together. Gray files with Floyd-Steinberg dithering (its error spreads from row to row) stay on
// one decoder. With two decoders, a colour picture without restart
// markers is not cut at all: its second band would pass over about half the picture for
// nothing. One decoder entropy-decodes it on a thread of its own and hands the coefficients to
// the other, which does the rest (transform, upsampling, colour, skipped rows).
// A progressive picture is not cut either: on two cores one decoder reads its first scans, the
// other its last scans a few rows of blocks behind, and draws it; the picture is the same. One
// decoder reads it all where its scans cannot be shared out so (a cut or damaged file).
//
// Bands pay off only on cores nothing else wants: passing over the rows above costs processor
// time that a single decoder never spends. So a render takes only the cores that the other
// renders and decodes of this process leave free (at least its own), and a band whose thread
// gets only part of a core (another program keeps the machine busy) leaves its rows to the
// band above before it starts them; the renders of the next fifth of a second then take one band.
struct BandOptions {
    int Bands = 0;               // 0: one per free core (std::thread::hardware_concurrency); 1: no bands
    std::vector<int> FirstRows;  // when given: the first rows of bands 2, 3, ... instead of measured
                                 // ones (at least 1, ascending); Bands is then their count + 1
    bool BackOff = true;         // false: bands start and stay whatever else keeps the cores busy
    bool SkipRows = true;        // false: every row is decoded, also those the stretch does not sample
                                 // (the picture is the same; for tests and the benchmark)
    bool SplitEntropy = true;    // two decoders on a colour picture without restart markers (and no
                                 // FirstRows) do not take bands: one entropy-decodes it, the other does
                                 // the rest (the picture is the same). false: bands (for tests and the
                                 // benchmark)
};

// What each band of a render cost, for the benchmark.
struct BandCost {
    int FirstRow = 0;
    int Rows = 0;          // decoded
    double SkipMs = 0;     // entropy decoding of the rows above the band
    double DecodeMs = 0;   // decoding the band
    double CpuMs = 0;      // processor time of the band's thread, skip and decode
    bool Restart = false;  // began at a restart marker instead of passing over the rows above
    bool Starved = false;  // left its rows to the band above: its thread got too little of a core
};

// Decodes the JPEG file at `path` and draws it, fitted and centred, into `buffer`
// (Format_RGB32, the whole screen), which is first filled black. Rows and columns are
// sampled nearest-neighbour while decoding, so memory does not grow with the picture; the rows
// no screen row samples are skipped (jpeg_skip_scanlines: no colour conversion, and over whole
// rows of blocks no transform either) wherever the sampled rows come out exactly as from a
// decode of every row: not for gray files, whose dither runs from row to row.
// The caller draws the logo when the result is not Decoded. `cancel` may be null.
[[nodiscard]] RenderResult RenderJpegFile(const QString& path, DecodeMode mode, bool zoomToScreen, QImage& buffer,
                                          const CancelFlag* cancel = nullptr);

// RenderJpegFile for a file already in memory; `bands` pins how the picture is shared out, and
// `costs` (may be null) receives what each band took.
[[nodiscard]] RenderResult RenderJpegData(const QByteArray& bytes, DecodeMode mode, bool zoomToScreen, QImage& buffer,
                                          const BandOptions& bands = {}, std::vector<BandCost>* costs = nullptr,
                                          const CancelFlag* cancel = nullptr);

// Decodes the whole picture at full size (RGB888, or Grayscale8 / Indexed8 where libjpeg
// quantises). A null image when the file cannot be decoded or is larger than MaxFullSizePixels.
[[nodiscard]] QImage DecodeJpegFile(const QString& path, DecodeMode mode);

}  // namespace decoder
