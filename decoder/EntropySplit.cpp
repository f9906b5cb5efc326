#include "decoder/EntropySplit.h"

#include "decoder/BandPlan.h"
#include "decoder/JpegSetup.h"

#include <cstring>
#include <memory>

#include <jerror.h>

#ifdef ORVALUNE_JPEG_INTERNALS
// Last: it defines macros of its own (MAX, MIN) that nothing after it should see.
#include <jpegint.h>
#endif

namespace decoder {

void CoefficientRing::Shape(int mcusPerRow, int blocksInMcu)
{
    const std::lock_guard<std::mutex> hold(Lock);
    Mcus = mcusPerRow;
    Blocks = blocksInMcu;
    Slots = std::make_unique<JBLOCK[]>(std::size_t(Depth) * std::size_t(mcusPerRow) * std::size_t(blocksInMcu));
    Shaped = true;
    Changed.notify_all();
}

JBLOCK* CoefficientRing::Slot(int row)
{
    return Slots.get() + std::size_t(row % Depth) * std::size_t(Mcus) * std::size_t(Blocks);
}

JBLOCK* CoefficientRing::BeginRow(int row)
{
    std::unique_lock<std::mutex> hold(Lock);
    Changed.wait(hold, [&] { return Stopped || row - Taken < Depth; });
    return Stopped ? nullptr : Slot(row);
}

void CoefficientRing::EndRow(int row)
{
    const std::lock_guard<std::mutex> hold(Lock);
    Written = row + 1;
    Changed.notify_all();
}

const JBLOCK* CoefficientRing::Row(int row, int mcusPerRow, int blocksInMcu)
{
    std::unique_lock<std::mutex> hold(Lock);
    Changed.wait(hold, [&] { return Stopped || (Shaped && Written > row); });
    if (Stopped || mcusPerRow != Mcus || blocksInMcu != Blocks)
        return nullptr;
    return Slot(row);
}

void CoefficientRing::Release(int row)
{
    // Zeroed here, on the decoder's side, which has time to spare: the entropy side is what the
    // render waits for, and its decoding writes only the coefficients that are not zero.
    std::memset(static_cast<void*>(Slot(row)), 0, std::size_t(Mcus) * std::size_t(Blocks) * sizeof(JBLOCK));
    const std::lock_guard<std::mutex> hold(Lock);
    Taken = row + 1;
    Changed.notify_all();
}

void CoefficientRing::Stop()
{
    const std::lock_guard<std::mutex> hold(Lock);
    Stopped = true;
    Changed.notify_all();
}

#ifdef ORVALUNE_JPEG_INTERNALS

namespace {

// Stands in for the decoder's entropy decoder: hands out the ring's coefficients MCU by MCU, in
// the order libjpeg asks for them (also when it skips rows: then without a place to put them).
// Lives in the decoder's image pool, so it has no destructor.
struct RingEntropy {
    jpeg_entropy_decoder Pub;  // first: libjpeg's pointer to it is cast back to the whole
    CoefficientRing* Ring;
    const JBLOCK* Current;
    int Row;
    int Mcu;
};

void StartRingPass(j_decompress_ptr) {}

boolean DecodeFromRing(j_decompress_ptr cinfo, JBLOCKROW* data)
{
    auto* self = reinterpret_cast<RingEntropy*>(cinfo->entropy);
    const int blocks = cinfo->blocks_in_MCU;
    if (!self->Current) {
        self->Current = self->Ring->Row(self->Row, int(cinfo->MCUs_per_row), blocks);
        if (!self->Current)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
    }
    if (data) {
        const JBLOCK* mcu = self->Current + std::size_t(self->Mcu) * std::size_t(blocks);
        for (int b = 0; b < blocks; ++b)
            std::memcpy(data[b], mcu + b, sizeof(JBLOCK));
    }
    if (++self->Mcu == int(cinfo->MCUs_per_row)) {
        self->Ring->Release(self->Row);
        ++self->Row;
        self->Mcu = 0;
        self->Current = nullptr;
    }
    return TRUE;
}

// Entropy-decodes every row of MCUs into the ring. False on a libjpeg error.
bool DecodeIntoRing(jpeg_decompress_struct* cinfo, ErrorManager* err, EntropyJob* job)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_read_header(cinfo, TRUE);
    OutputFormat format;
    ApplySettings(cinfo, job->Mode, &format);
    if (!CanSplitEntropy(cinfo))
        return false;
    jpeg_start_decompress(cinfo);  // sets the entropy decoder up for the scan
    const int mcus = int(cinfo->MCUs_per_row);
    const int blocks = cinfo->blocks_in_MCU;
    job->Ring->Shape(mcus, blocks);
    JBLOCKROW places[D_MAX_BLOCKS_IN_MCU];
    for (int row = 0; row < int(cinfo->total_iMCU_rows); ++row) {
        if ((job->Cancel && job->Cancel->load(std::memory_order_relaxed)) || job->Stop->load(std::memory_order_relaxed))
            return false;
        JBLOCK* slot = job->Ring->BeginRow(row);
        if (!slot)
            return false;
        for (int mcu = 0; mcu < mcus; ++mcu) {
            for (int b = 0; b < blocks; ++b)
                places[b] = slot + std::size_t(mcu) * std::size_t(blocks) + std::size_t(b);
            (*cinfo->entropy->decode_mcu)(cinfo, places);
        }
        job->Ring->EndRow(row);
    }
    return true;
}

}  // namespace

bool EntropySplitBuilt()
{
    return true;
}

bool CanSplitEntropy(const jpeg_decompress_struct* cinfo)
{
    // A sequential file whose first scan holds every component has no other scan.
    return !cinfo->progressive_mode && !cinfo->arith_code && cinfo->restart_interval == 0 && cinfo->num_components > 1
           && cinfo->comps_in_scan == cinfo->num_components && !cinfo->quantize_colors;
}

void RunEntropy(EntropyJob* job)
{
    const Clock::time_point started = Clock::now();
    const double cpuStart = ThreadCpuMs();
    jpeg_decompress_struct info{};
    ErrorManager error{};
    UseErrorManager(&info, &error);
    auto source = std::make_unique<ByteSource>();
    if (CreateSharingDecompress(&info, &error, nullptr, 0, source.get(), job->Read, WholePiece, job->Cancel,
                                job->Stop)) {
        job->Ok = DecodeIntoRing(&info, &error, job);
        job->Cancelled = source->Cancelled || (job->Cancel && job->Cancel->load(std::memory_order_relaxed));
        jpeg_destroy_decompress(&info);
    }
    if (!job->Ok)
        job->Ring->Stop();
    // As with bands: on a core shared with busy programs the other thread waits for this one,
    // and one decoder would have been done sooner.
    if (job->BackOff && Starved(started, cpuStart))
        NoteStarved();
    job->CpuMs = ThreadCpuMs() - cpuStart;
    job->Ms = MsSince(started);
}

void TakeCoefficients(jpeg_decompress_struct* cinfo, CoefficientRing* ring)
{
    auto* self = static_cast<RingEntropy*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(RingEntropy)));
    self->Pub.start_pass = StartRingPass;
    self->Pub.decode_mcu = DecodeFromRing;
    self->Pub.insufficient_data = FALSE;
    self->Ring = ring;
    self->Current = nullptr;
    self->Row = 0;
    self->Mcu = 0;
    cinfo->entropy = &self->Pub;
}

#else

bool EntropySplitBuilt()
{
    return false;
}

bool CanSplitEntropy(const jpeg_decompress_struct*)
{
    return false;
}

void RunEntropy(EntropyJob* job)
{
    job->Ring->Stop();
}

void TakeCoefficients(jpeg_decompress_struct*, CoefficientRing*) {}

#endif

}  // namespace decoder
