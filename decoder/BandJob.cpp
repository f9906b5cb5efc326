#include "decoder/BandJob.h"

#include "decoder/BandPlan.h"
#include "decoder/RestartStart.h"

#include <memory>
#include <optional>

namespace decoder {

namespace {

// Reads the header again on the band's own decoder and starts decompression with the same
// settings as the first band.
bool StartBand(jpeg_decompress_struct* cinfo, ErrorManager* err, BandJob* job)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_read_header(cinfo, TRUE);
    OutputFormat format;
    ApplySettings(cinfo, job->Mode, &format);
    return StartDecompress(cinfo, err, job->Target.Format, job->Target.Palette);
}

// Starts the decoder again on the band's own stream (RestartStream) and passes over the
// `context` rows it decodes only so that upsampling sees the rows above the band.
bool JumpToRestart(jpeg_decompress_struct* cinfo, ErrorManager* err, BandJob* job, int context)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_abort_decompress(cinfo);
    if (!StartBand(cinfo, err, job))
        return false;
    if (setjmp(err->JumpBack))
        return false;
    jpeg_skip_scanlines(cinfo, JDIMENSION(context));
    return true;
}

// Passes over the rows above the band in pieces until the board says where the band starts,
// then decodes it. True when the band did its part (also when it gave up).
bool RunBandSteps(jpeg_decompress_struct* cinfo, ErrorManager* err, ByteSource* source, BandJob* job,
                  const Clock::time_point started, double cpuStart)
{
    if (!StartBand(cinfo, err, job))
        return false;
    ReadAt restartStream;
    if (cinfo->restart_interval > 0) {
        const std::optional<RestartStart> jump =
            FindRestartStart(cinfo, *job->Read, *job->Board, job->Index, job->Align);
        if (jump) {
            // Once begun, the band's rows are its own: a thread that got only part of a core
            // while it looked for its marker leaves them to the band above now.
            if (job->BackOff && Starved(started, cpuStart)) {
                job->Cost.Starved = true;
                NoteStarved();
                return true;
            }
            if (!job->Board->StartAt(job->Index, jump->Row))
                return true;
            restartStream = RestartStream(*job->Read, *jump);
            SwitchSource(source, &restartStream, jump->Shift);
            if (!JumpToRestart(cinfo, err, job, jump->Row - jump->Origin))
                return false;
            job->Cost.FirstRow = jump->Row;
            job->Cost.Restart = true;
            job->Cost.SkipMs = MsSince(started);
            const Clock::time_point decodeStart = Clock::now();
            const bool ok = DecodeRows(cinfo, err, &job->Target, job->Board, job->Index, jump->Origin);
            job->Cost.DecodeMs = MsSince(decodeStart);
            job->Cost.Rows = jump->Origin + int(cinfo->output_scanline) - jump->Row;
            return ok;
        }
    }
    const Clock::time_point skipStart = Clock::now();
    const double skipCpuStart = ThreadCpuMs();
    int skipped = 0;
    for (;;) {
        const double seconds = std::chrono::duration<double>(Clock::now() - skipStart).count();
        const double skipRate = skipped > 0 && seconds > 0 ? skipped / seconds : 0;
        // Passing over rows only pays when this thread has a core to itself. Given a part of one
        // (another program keeps the machine busy), its rows pass by at a fraction of the rate its
        // processor time allows; it would then only slow down the band above, which gets the rows.
        if (job->BackOff && skipped > 0 && Starved(skipStart, skipCpuStart)) {
            job->Cost.Starved = true;
            NoteStarved();
            return true;
        }
        // Short pieces until that is known.
        const int piece = job->BackOff && seconds < MinStarvedSeconds
                              ? std::max(job->Align, job->Chunk / 4 / job->Align * job->Align)
                              : job->Chunk;
        const BandBoard::Decision decision = job->Board->Decide(job->Index, skipped, skipRate, piece);
        if (decision.What == BandBoard::Step::GiveUp)
            return true;
        const int rows = decision.What == BandBoard::Step::Skip ? piece : decision.Row - skipped;
        if (rows > 0 && !SkipRows(cinfo, err, rows))
            return false;
        skipped += rows;
        if (decision.What == BandBoard::Step::Start)
            break;
    }
    job->Cost.FirstRow = skipped;
    job->Cost.SkipMs = MsSince(started);
    const Clock::time_point decodeStart = Clock::now();
    const bool ok = DecodeRows(cinfo, err, &job->Target, job->Board, job->Index, 0);
    job->Cost.DecodeMs = MsSince(decodeStart);
    job->Cost.Rows = int(cinfo->output_scanline) - skipped;
    return ok;
}

}  // namespace

void RunBand(BandJob* job)
{
    const Clock::time_point started = Clock::now();
    const double cpuStart = ThreadCpuMs();
    jpeg_decompress_struct info{};
    ErrorManager error{};
    UseErrorManager(&info, &error);
    Progress watch;
    auto source = std::make_unique<ByteSource>();
    if (CreateSharingDecompress(&info, &error, &watch, BandBlockWork, source.get(), job->Read, BandPiece, job->Cancel,
                                &job->Board->Stop)) {
        job->Ok = RunBandSteps(&info, &error, source.get(), job, started, cpuStart);
        job->Cancelled = watch.Cancelled || source->Cancelled;
        job->Cut = watch.Cut;
        job->BlocksRead = watch.Work;
        jpeg_destroy_decompress(&info);
    }
    // A band that decoded its rows on part of a core held the render up: the next renders keep
    // to one band.
    if (job->BackOff && !job->Cost.Starved && job->Cost.Rows > 0 && Starved(started, cpuStart))
        NoteStarved();
    job->Cost.CpuMs = ThreadCpuMs() - cpuStart;
    if (!job->Ok)
        job->Board->Stop = true;
    job->Board->End(job->Index);
    job->Claim->Release(1);
}

}  // namespace decoder
