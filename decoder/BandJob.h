#pragma once

// Inside the decoder: a band after the first, decoded on a thread of its own with a decoder of
// its own that reads the same file.

#include "decoder/JpegSource.h"
#include "decoder/Stretch.h"

namespace decoder {

class BandBoard;
class ThreadClaim;

// One band after the first: what it is given, and what it reports.
struct BandJob {
    int Index = 0;
    DecodeMode Mode = DecodeMode::Fast;
    const ReadAt* Read = nullptr;
    const CancelFlag* Cancel = nullptr;
    BandBoard* Board = nullptr;
    ScanTarget Target{};  // Row is set by the band
    int Chunk = 0;
    int Align = 8;
    bool BackOff = true;
    ThreadClaim* Claim = nullptr;
    // results
    bool Ok = false;
    bool Cancelled = false;
    bool Cut = false;
    qint64 BlocksRead = 0;
    BandCost Cost;
};

// Runs the band (the body of its thread): passes over the rows above it, or begins at a restart
// marker, and decodes its rows until the band below takes over. Ends the band on the board and
// gives its thread back to the claim.
void RunBand(BandJob* job);

}  // namespace decoder
