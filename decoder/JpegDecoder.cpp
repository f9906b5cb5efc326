#include "decoder/JpegDecoder.h"

#include "decoder/BandJob.h"
#include "decoder/BandPlan.h"
#include "decoder/EntropySplit.h"
#include "decoder/FitRect.h"
#include "decoder/JpegSetup.h"
#include "decoder/JpegSource.h"
#include "decoder/ScanSplit.h"
#include "decoder/Stretch.h"

#include "base/DiskNames.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

// The render: opens the file, reads its header, plans the bands (BandPlan), starts the bands
// after the first on threads of their own (BandJob) and decodes the first band itself, each
// decoder streaming its rows to the screen (Stretch).
namespace decoder {

namespace {

// Opens the file and prepares the decoder. The decoder state is owned by the caller.
class Decoder {
public:
    Decoder(std::unique_ptr<QIODevice> file, const CancelFlag* cancel)
        : File(std::move(file)), Read(ReadAtDevice(File.get()))
    {
        UseErrorManager(&Info, &Error);
        Created = CreateDecompress(&Info, &Error);
        if (!Created)
            return;
        Info.mem->max_memory_to_use = MaxDecoderMemory;
        Watch.Pub.progress_monitor = MonitorProgress;
        Watch.Cancel = cancel;
        Info.progress = &Watch.Pub;
        Source = std::make_unique<ByteSource>();
        UseSource(&Info, Source.get(), &Read, WholePiece);
    }
    ~Decoder()
    {
        if (Created)
            jpeg_destroy_decompress(&Info);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // False when the file cannot be opened or its header cannot be read, or the picture is
    // empty or larger than MaxPixels.
    bool Open(DecodeMode mode)
    {
        if (!Created || !Read || !(File->isOpen() || File->open(QIODevice::ReadOnly))
            || !ReadHeader(&Info, &Error, mode, &Format))
            return false;
        Width = int(Info.output_width);
        Height = int(Info.output_height);
        Watch.WorkLimit = std::max(MinBlockPasses * BlocksInPicture(&Info), MinBlockWork);
        return Width > 0 && Height > 0 && qint64(Width) * Height <= MaxPixels;
    }

    // Whether bands of this picture decode to exactly what one decoder gives: one scan, Huffman
    // coded, and no error diffusion or two-pass quantisation (they carry state across rows).
    bool Bandable()
    {
        return !jpeg_has_multiple_scans(&Info) && !Info.arith_code
               && !(Info.quantize_colors && (Info.two_pass_quantize || Info.dither_mode == JDITHER_FS));
    }

    // Rows a band start is a multiple of: a whole row of blocks (a skip ends there without
    // decoding part of one), and with ordered dithering also its 16-row pattern, which restarts
    // at the first row a decoder outputs.
    int BandAlign() const
    {
        const int blockRows = Info.max_v_samp_factor * DCTSIZE;
        return Info.quantize_colors ? std::lcm(blockRows, 16) : blockRows;
    }

    // Reads the file at any position, independently of the decoder's own reading.
    [[nodiscard]] const ReadAt& Positional() const { return Read; }

    // Whether the rows the stretch does not sample may be skipped (see CanSkipRows).
    [[nodiscard]] bool SkipsRows() const { return CanSkipRows(&Info); }

    // Whether the picture's scans may be shared out among two decoders (see ScanSplit).
    [[nodiscard]] bool SharesScans() const { return Info.progressive_mode && !Info.arith_code; }

    // How the file's scans are shared out, if they can be.
    [[nodiscard]] std::optional<ScanSplit> PlanScans() const
    {
        return PlanScanSplit(&Info, Read, Watch.WorkLimit, Watch.Cancel);
    }

    // Makes this the later of the two decoders sharing the picture's scans: it reads `stream`,
    // whose header it reads again, and its coefficients are `handOver`'s.
    bool FollowScans(const ReadAt* stream, ScanHandOver* handOver, DecodeMode mode)
    {
        jpeg_abort_decompress(&Info);
        SwitchSource(Source.get(), stream, 0);
        Source->StartOfFile = true;
        ShareBlockArrays(reinterpret_cast<j_common_ptr>(&Info), handOver, true);
        return ReadHeader(&Info, &Error, mode, &Format);
    }

    // Whether another thread may do the entropy decoding (see CanSplitEntropy).
    [[nodiscard]] bool SplitsEntropy() const { return EntropySplitBuilt() && CanSplitEntropy(&Info); }

    // Decodes into `rect` of `image` (Format_RGB32); with a board, only the first band; with a
    // ring, from the coefficients another thread puts there. With `skip`, rows no target row
    // samples are skipped where that gives the same picture.
    bool DecodeInto(QImage& image, const FitRectangle& rect, bool skip, BandBoard* board = nullptr,
                    const Sampling* shared = nullptr, CoefficientRing* ring = nullptr)
    {
        const Sampling own = shared ? Sampling{} : MakeSampling(Width, Height, rect);
        const Sampling& sampling = shared ? *shared : own;
        std::vector<JSAMPLE> row(std::size_t(Width) * std::size_t(Info.output_components) + 4);
        auto target = std::make_unique<ScanTarget>();
        target->Bits = image.bits();
        target->BytesPerLine = image.bytesPerLine();
        target->Rect = rect;
        target->SourceColumn = sampling.SourceColumn.data();
        target->SourceRow = sampling.SourceRow.data();
        target->Row = row.data();
        target->Format = Format;
        target->SkipUnsampled = skip && SkipsRows();
        target->FromRing = ring != nullptr;
        // Past the header the source sees a cancel too: a skip over rows of blocks reports no
        // progress.
        Source->Cancel = Watch.Cancel;
        if (board) {
            Watch.Stop = &board->Stop;
            Source->Stop = &board->Stop;
        }
        if (!StartDecompress(&Info, &Error, target->Format, target->Palette))
            return false;
        if (ring)
            TakeCoefficients(&Info, ring);
        return DecodeRows(&Info, &Error, target.get(), board, 0, 0);
    }

    [[nodiscard]] bool Cancelled() const { return Watch.Cancelled || (Source && Source->Cancelled); }
    [[nodiscard]] bool Cut() const { return Watch.Cut; }
    [[nodiscard]] int Scans() const { return std::max(Info.input_scan_number, 0); }
    [[nodiscard]] qint64 BlocksRead() const { return Watch.Work; }
    [[nodiscard]] int OutputComponents() const { return Info.output_components; }
    [[nodiscard]] int RowsDecoded() const { return int(Info.output_scanline); }
    [[nodiscard]] OutputFormat PixelFormat() const { return Format; }

    int Width = 0;
    int Height = 0;

private:
    std::unique_ptr<QIODevice> File;
    ReadAt Read;
    jpeg_decompress_struct Info{};
    ErrorManager Error{};
    bool Created = false;
    std::unique_ptr<ByteSource> Source;
    OutputFormat Format;
    Progress Watch;
};

RenderResult RenderJpeg(std::unique_ptr<QIODevice> file, DecodeMode mode, bool zoomToScreen, QImage& buffer,
                        const CancelFlag* cancel, const BandOptions& options, std::vector<BandCost>* costs)
{
    ThreadClaim claim(cancel);
    RenderResult result;
    buffer.fill(Qt::black);
    Decoder decoder(std::move(file), cancel);
    if (!decoder.Open(mode))
        return result;
    result.HeaderRead = true;
    result.Width = decoder.Width;
    result.Height = decoder.Height;
    const FitRectangle rect = FitRect(decoder.Width, decoder.Height, buffer.width(), buffer.height(), zoomToScreen);
    const int align = decoder.BandAlign();
    const bool sharesScans = decoder.SharesScans() && options.FirstRows.empty();
    int bands = decoder.Bandable() ? BandCount(options, decoder.Width, decoder.Height, align)
                : sharesScans      ? std::min(2, BandCount(options, decoder.Width, decoder.Height, align))
                                   : 1;
    const ReadAt& read = decoder.Positional();
    bands = 1 + claim.More(bands - 1, options.Bands > 0 || !options.FirstRows.empty(), options.BackOff);
    const Clock::time_point started = Clock::now();
    const double cpuStart = ThreadCpuMs();
    // A progressive picture on two cores: an earlier decoder reads the first scans on the other
    // core, this one the rest behind it, and then draws the picture (ScanSplit).
    if (sharesScans && bands == 2) {
        const std::optional<ScanSplit> plan = decoder.PlanScans();
        std::thread thread;
        ScanHandOver handOver(plan ? LaterScanNeeds(*plan) : std::vector<std::array<int, MAX_COMPONENTS>>{},
                              plan ? EarlierLastScans(*plan) : std::array<int, MAX_COMPONENTS>{});
        const ReadAt earlierStream = plan ? EarlierScansStream(read, *plan) : ReadAt{};
        const ReadAt laterStream = plan ? LaterScansStream(read, *plan) : ReadAt{};
        std::atomic<bool> stop{false};
        EarlierScansJob earlier;
        earlier.Read = &earlierStream;
        earlier.Cancel = cancel;
        earlier.Stop = &stop;
        earlier.HandOver = &handOver;
        earlier.BackOff = options.BackOff;
        if (plan) {
            try {
                thread = std::thread(RunEarlierScans, &earlier);
            } catch (const std::system_error&) {
            }
        }
        if (!thread.joinable()) {
            claim.Release(1);  // one decoder reads them all
            bands = 1;
        } else {
            result.Decoded = decoder.FollowScans(&laterStream, &handOver, mode)
                             && decoder.DecodeInto(buffer, rect, options.SkipRows);
            const double ms = MsSince(started);
            const double cpuMs = ThreadCpuMs() - cpuStart;
            if (!result.Decoded)
                stop = true;
            thread.join();
            claim.Release(1);
            result.Cancelled = decoder.Cancelled() || earlier.Cancelled;
            result.Decoded = result.Decoded && earlier.Ok && !result.Cancelled;
            result.Cut = decoder.Cut();
            result.Scans = earlier.Scans + decoder.Scans();
            result.BlocksRead = earlier.BlocksRead + decoder.BlocksRead();
            result.Bands = 2;
            if (costs)
                *costs = {{0, decoder.RowsDecoded(), 0, ms, cpuMs}, {0, 0, earlier.Ms, 0, earlier.CpuMs}};
            return result;
        }
    }
    // On two cores a picture without restart markers gets its entropy decoding done on the other
    // core (EntropySplit) instead of a second band, which would first have to entropy-decode all
    // the rows above it.
    bool split = bands == 2 && options.SplitEntropy && options.FirstRows.empty() && decoder.SplitsEntropy();
    if (bands == 1 || split) {
        CoefficientRing ring;
        std::atomic<bool> stop{false};
        EntropyJob entropy;
        entropy.Mode = mode;
        entropy.Read = &read;
        entropy.Cancel = cancel;
        entropy.Stop = &stop;
        entropy.Ring = &ring;
        entropy.BackOff = options.BackOff;
        std::thread thread;
        if (split) {
            try {
                thread = std::thread(RunEntropy, &entropy);
            } catch (const std::system_error&) {
                split = false;  // no thread to be had: this one decodes it all
                claim.Release(1);
            }
        }
        result.Decoded = decoder.DecodeInto(buffer, rect, options.SkipRows, nullptr, nullptr, split ? &ring : nullptr);
        const double ms = MsSince(started);
        const double cpuMs = ThreadCpuMs() - cpuStart;
        result.Cancelled = decoder.Cancelled();
        if (split) {
            if (!result.Decoded) {
                stop = true;
                ring.Stop();
            }
            thread.join();
            claim.Release(1);
            result.Decoded = result.Decoded && entropy.Ok;
            result.Cancelled = result.Cancelled || entropy.Cancelled;
            if (result.Cancelled)
                result.Decoded = false;
            result.Bands = 2;
        }
        result.Cut = decoder.Cut();
        result.Scans = decoder.Scans();
        result.BlocksRead = decoder.BlocksRead();
        if (costs) {
            *costs = {{0, decoder.RowsDecoded(), 0, ms, cpuMs}};
            if (split)
                costs->push_back({0, 0, entropy.Ms, 0, entropy.CpuMs});
        }
        return result;
    }

    std::vector<int> fixed;
    for (int first : options.FirstRows) {
        // Quantised output needs its dither pattern in step: such starts are rounded up.
        const int rounded = (std::max(first, 1) + align - 1) / align * align;
        fixed.push_back(decoder.PixelFormat().Kind == PixelKind::Indexed ? rounded : std::max(first, 1));
    }
    for (std::size_t i = 1; i < fixed.size(); ++i)
        fixed[i] = std::max(fixed[i], fixed[i - 1]);
    BandBoard board(bands, decoder.Height, align, fixed);
    const Sampling sampling = MakeSampling(decoder.Width, decoder.Height, rect);
    const std::size_t rowBytes = std::size_t(decoder.Width) * std::size_t(decoder.OutputComponents()) + 4;
    std::vector<std::vector<JSAMPLE>> rows(static_cast<std::size_t>(bands));
    std::vector<BandJob> jobs(static_cast<std::size_t>(bands));
    // Skipping with fancy upsampling decodes the last row of blocks of every skip in full, so a
    // band skips in a few large pieces (1/8 of the picture), measuring as it goes, and once the
    // balance point is in reach skips straight to it.
    const int chunk = std::max(align, decoder.Height / 8 / align * align);
    for (int i = 1; i < bands; ++i) {
        BandJob& job = jobs[std::size_t(i)];
        rows[std::size_t(i)].resize(rowBytes);
        job.Index = i;
        job.Mode = mode;
        job.Read = &read;
        job.Cancel = cancel;
        job.Board = &board;
        job.Chunk = chunk;
        job.Align = align;
        // A band of a fixed plan has no band above to leave its rows to: the one above stops
        // where this one begins.
        job.BackOff = options.BackOff && fixed.empty();
        job.Claim = &claim;
        job.Target.Bits = buffer.bits();
        job.Target.BytesPerLine = buffer.bytesPerLine();
        job.Target.Rect = rect;
        job.Target.SourceColumn = sampling.SourceColumn.data();
        job.Target.SourceRow = sampling.SourceRow.data();
        job.Target.Row = rows[std::size_t(i)].data();
        job.Target.Format = decoder.PixelFormat();
        job.Target.SkipUnsampled = options.SkipRows && decoder.SkipsRows();
    }
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(bands) - 1);
    for (int i = 1; i < bands; ++i) {
        try {
            threads.emplace_back(RunBand, &jobs[std::size_t(i)]);
        } catch (const std::system_error&) {
            // No thread to be had: the bands above decode these rows instead.
            for (int unstarted = i; unstarted < bands; ++unstarted) {
                jobs[std::size_t(unstarted)].Ok = true;
                board.End(unstarted);
            }
            claim.Release(bands - i);
            break;
        }
    }
    const bool firstOk = decoder.DecodeInto(buffer, rect, options.SkipRows, &board, &sampling);
    if (!firstOk)
        board.Stop = true;
    board.End(0);
    const double firstMs = MsSince(started);
    const double firstCpuMs = ThreadCpuMs() - cpuStart;
    for (std::thread& thread : threads)
        thread.join();

    result.Bands = 1;
    result.Decoded = firstOk;
    result.Cancelled = decoder.Cancelled();
    result.Cut = decoder.Cut();
    result.Scans = decoder.Scans();
    result.BlocksRead = decoder.BlocksRead();
    if (costs)
        *costs = {{0, decoder.RowsDecoded(), 0, firstMs, firstCpuMs}};
    for (int i = 1; i < bands; ++i) {
        const BandJob& job = jobs[std::size_t(i)];
        result.Decoded = result.Decoded && job.Ok;
        result.Cancelled = result.Cancelled || job.Cancelled;
        result.Cut = result.Cut || job.Cut;
        result.BlocksRead += job.BlocksRead;
        if (job.Cost.Rows > 0) {
            ++result.Bands;
            if (costs)
                costs->push_back(job.Cost);
        }
    }
    if (result.Cancelled)
        result.Decoded = false;
    // What passing over a row costs against decoding it, for the next restart-marker plan.
    const BandCost& second = jobs[1].Cost;
    if (result.Decoded && !second.Restart && second.FirstRow > decoder.Height / 4 && decoder.RowsDecoded() > 0) {
        const double share = (second.SkipMs / second.FirstRow) / (firstMs / decoder.RowsDecoded());
        if (share > 0.2 && share < 1.2)
            EntropyShare = 0.7 * EntropyShare.load(std::memory_order_relaxed) + 0.3 * share;
    }
    return result;
}

}  // namespace

namespace {

// The file opened for reading, or an empty source (which decodes to nothing) when the path
// names no regular file: a pipe or device is never read.
std::unique_ptr<QIODevice> OpenForDecoding(const QString& path)
{
    auto file = std::make_unique<QFile>();
    if (base::OpenRegularFile(path, *file))
        return file;
    return std::make_unique<QBuffer>();
}

}  // namespace

RenderResult RenderJpegFile(const QString& path, DecodeMode mode, bool zoomToScreen, QImage& buffer,
                            const CancelFlag* cancel)
{
    return RenderJpeg(OpenForDecoding(path), mode, zoomToScreen, buffer, cancel, {}, nullptr);
}

RenderResult RenderJpegData(const QByteArray& bytes, DecodeMode mode, bool zoomToScreen, QImage& buffer,
                            const BandOptions& bands, std::vector<BandCost>* costs, const CancelFlag* cancel)
{
    auto data = std::make_unique<QBuffer>();
    data->setData(bytes);
    return RenderJpeg(std::move(data), mode, zoomToScreen, buffer, cancel, bands, costs);
}

QImage DecodeJpegFile(const QString& path, DecodeMode mode)
{
    const ThreadClaim claim(nullptr);
    Decoder decoder(OpenForDecoding(path), nullptr);
    if (!decoder.Open(mode))
        return {};
    if (qint64(decoder.Width) * decoder.Height > MaxFullSizePixels)
        return {};
    // Every pixel is written by the decoder, so the picture needs no clearing first.
    QImage image(decoder.Width, decoder.Height, QImage::Format_RGB32);
    if (image.isNull())
        return {};  // too large to allocate
    if (!decoder.DecodeInto(image, {0, 0, decoder.Width, decoder.Height}, false))
        return {};
    return image;
}

}  // namespace decoder
