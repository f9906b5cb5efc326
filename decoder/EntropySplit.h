#pragma once

// Inside the decoder: one picture on two cores when its scan has no restart markers. Entropy
// decoding runs from the top of such a scan to its bottom on one thread and is most of a decode,
// so a second band gains little: it must first pass over every row above it with entropy decoding
// of its own. Instead a thread of its own entropy-decodes the picture into a small ring of
// coefficient rows, and the render's decoder takes its coefficients from the ring and does
// everything else (transform, upsampling, colour, the stretch, skipped rows) as it always does,
// so the picture is the same to the byte. Taking the coefficients from elsewhere needs the
// entropy decoder's interface from libjpeg's internal header; where that header is missing,
// renders take bands instead.

#include "decoder/JpegSource.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace decoder {

// Whether the split is built in (libjpeg's internal header was found).
[[nodiscard]] bool EntropySplitBuilt();

// Whether a render of `cinfo` (header read, settings applied) may be split so: one interleaved,
// Huffman-coded colour scan without restart markers (with them, bands start at the markers and
// go faster), and no quantiser.
[[nodiscard]] bool CanSplitEntropy(const jpeg_decompress_struct* cinfo);

// The coefficient rows on their way from the entropy thread to the render's decoder: a few rows
// of MCUs (one row of blocks of each component), each handed over whole. Either side may stop;
// the other then sees no more rows.
class CoefficientRing {
public:
    CoefficientRing() = default;
    CoefficientRing(const CoefficientRing&) = delete;
    CoefficientRing& operator=(const CoefficientRing&) = delete;

    // The entropy side, before its first row: how many MCUs a row has, and blocks an MCU.
    void Shape(int mcusPerRow, int blocksInMcu);

    // The entropy side: the zeroed slot for row `row` once the decoder has taken the row that
    // held it before; null when stopped.
    [[nodiscard]] JBLOCK* BeginRow(int row);
    void EndRow(int row);

    // The decoder's side: row `row` once written (MCU after MCU, `BlocksInMcu` blocks each); null
    // when the entropy side stopped before it or the shape does not fit.
    [[nodiscard]] const JBLOCK* Row(int row, int mcusPerRow, int blocksInMcu);
    // Done with row `row`: its slot is zeroed for the row that takes it next.
    void Release(int row);

    // Either side gives up (an error, a cancel): the other sees no more rows.
    void Stop();

    [[nodiscard]] int BlocksInMcu() const { return Blocks; }

private:
    static constexpr int Depth = 8;

    [[nodiscard]] JBLOCK* Slot(int row);

    std::mutex Lock;
    std::condition_variable Changed;
    std::unique_ptr<JBLOCK[]> Slots;
    int Mcus = 0;
    int Blocks = 0;
    int Written = 0;  // rows the entropy side has finished
    int Taken = 0;    // rows the decoder has released
    bool Shaped = false;
    bool Stopped = false;
};

// The entropy thread's part: reads the file on a decoder of its own and writes every row of
// coefficients into the ring.
struct EntropyJob {
    DecodeMode Mode = DecodeMode::Fast;
    const ReadAt* Read = nullptr;
    const CancelFlag* Cancel = nullptr;
    std::atomic<bool>* Stop = nullptr;  // set by the render's decoder when it gives up
    CoefficientRing* Ring = nullptr;
    bool BackOff = true;  // a thread that got too little of a core keeps the next renders on one
    // results
    bool Ok = false;
    bool Cancelled = false;
    double CpuMs = 0;
    double Ms = 0;
};

// The body of the entropy thread. Stops the ring when it ends early.
void RunEntropy(EntropyJob* job);

// Makes the started decoder `cinfo` take its coefficients from `ring` instead of reading them
// from the file; it then reads nothing past the header.
void TakeCoefficients(jpeg_decompress_struct* cinfo, CoefficientRing* ring);

}  // namespace decoder
