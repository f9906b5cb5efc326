#pragma once

// Inside the decoder: a progressive picture on two cores. Its scans are read one after the
// other, each over the whole picture, and most of the time goes into a few large ones (with
// libjpeg's default script, the two refinements of the luma's AC coefficients). So the file's
// scans are shared out: an earlier decompressor reads the first scans, a later one the rest and
// then produces the picture, both into the same coefficient arrays (ScanHandOver in
// BlockArrays), the later one a few rows of blocks behind wherever its scan builds on
// coefficients of an earlier one. Each reads a stream of its own made of the file's pieces, so
// each decodes its scans from exactly the bytes a single decompressor would, and the picture is
// the same to the byte. Files the plan cannot vouch for that way stay on one decompressor.

#include "decoder/BlockArrays.h"
#include "decoder/JpegSource.h"

#include <array>
#include <optional>
#include <vector>

namespace decoder {

// One scan of the file: where its marker segments begin (right after the data of the scan
// before; the first scan's at its SOS marker), where its data ends, and what it codes.
struct ScanPiece {
    qint64 Begin = 0;
    qint64 End = 0;
    unsigned Components = 0;  // a bit for each component index
    int Ss = 0, Se = 0, Ah = 0, Al = 0;
    qint64 Blocks = 0;  // blocks it reads
};

struct ScanSplit {
    std::vector<ScanPiece> Scans;
    int First = 0;                                  // the later decompressor's first scan
    qint64 HeaderEnd = 0;                           // the first SOS marker
    std::vector<std::pair<qint64, qint64>> Tables;  // Huffman tables and restart intervals between the
                                                    // header and the later decompressor's first scan
};

// How the progressive file `read` reads (header read into `cinfo`, settings applied) is shared
// out, or nothing when it stays on one decompressor: not progressive or arithmetic coded, a
// marker out of place or no end-of-image marker (a cut or damaged file), quantisation tables
// between scans, more scans or blocks than a decode may read (`workLimit`), no share that both
// decompressors' scans would give the picture exactly as one decompressor (each component
// among the later one's scans; block smoothing off for both), or no share that gains. Nothing
// either once `cancel` (may be null) is set.
[[nodiscard]] std::optional<ScanSplit> PlanScanSplit(const jpeg_decompress_struct* cinfo, const ReadAt& read,
                                                     qint64 workLimit, const CancelFlag* cancel = nullptr);

// What the later decompressor waits for (see ScanHandOver).
[[nodiscard]] std::vector<std::array<int, MAX_COMPONENTS>> LaterScanNeeds(const ScanSplit& split);
[[nodiscard]] std::array<int, MAX_COMPONENTS> EarlierLastScans(const ScanSplit& split);

// The streams the two decompressors read: the file up to the later decompressor's first scan,
// then an end-of-image marker; and the file's header, the tables set between the earlier
// scans, and the file from that scan on. `file` and `split` must outlive the results.
[[nodiscard]] ReadAt EarlierScansStream(const ReadAt& file, const ScanSplit& split);
[[nodiscard]] ReadAt LaterScansStream(const ReadAt& file, const ScanSplit& split);

// The earlier decompressor's part, on a thread of its own.
struct EarlierScansJob {
    const ReadAt* Read = nullptr;  // EarlierScansStream
    const CancelFlag* Cancel = nullptr;
    std::atomic<bool>* Stop = nullptr;  // set by the later decompressor when it gives up
    ScanHandOver* HandOver = nullptr;
    bool BackOff = true;  // a thread that got too little of a core keeps the next renders on one
    // results
    bool Ok = false;
    bool Cancelled = false;
    int Scans = 0;
    qint64 BlocksRead = 0;
    double CpuMs = 0;
    double Ms = 0;
};

// The body of the earlier decompressor's thread: reads its scans into the shared arrays and
// tells the hand-over when it is done or gives up.
void RunEarlierScans(EarlierScansJob* job);

}  // namespace decoder
