#include "decoder/JpegDecoder.h"

#include "decoder/FitRect.h"

#include "base/DiskNames.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <cerrno>
#include <ctime>
#include <unistd.h>

#include <jerror.h>
#include <jpeglib.h>

namespace decoder {

namespace {

// libjpeg reports errors through this manager; error_exit jumps back to the setjmp of the
// helper that made the failing call. Warnings (damaged data) are ignored on purpose.
struct ErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf JumpBack;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->JumpBack, 1);
}

void OutputMessage(j_common_ptr) {}

// Feeds libjpeg from a QFile in small pieces, so the compressed file is never held whole.
// At the end of the data it inserts an end-of-image marker, as libjpeg's own file source
// does: a cut file then decodes with a grey tail instead of failing.
constexpr std::size_t SourceBufferSize = 64 * 1024;

struct FileSource {
    jpeg_source_mgr Pub;
    QIODevice* File;
    bool StartOfFile;
    JOCTET Buffer[SourceBufferSize];
};

void InitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<FileSource*>(cinfo->src)->StartOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    qint64 count = src->File->read(reinterpret_cast<char*>(src->Buffer), qint64(SourceBufferSize));
    if (count <= 0) {
        if (src->StartOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->Buffer[0] = JOCTET(0xFF);
        src->Buffer[1] = JOCTET(JPEG_EOI);
        count = 2;
    }
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = std::size_t(count);
    src->StartOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > long(src->Pub.bytes_in_buffer)) {
        count -= long(src->Pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    src->Pub.next_input_byte += count;
    src->Pub.bytes_in_buffer -= std::size_t(count);
}

void TermSource(j_decompress_ptr) {}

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

void MonitorProgress(j_common_ptr common)
{
    auto* progress = reinterpret_cast<Progress*>(common->progress);
    if (progress->Cancel && progress->Cancel->load(std::memory_order_relaxed)) {
        progress->Cancelled = true;
        (*common->err->error_exit)(common);
    }
    if (progress->Stop && progress->Stop->load(std::memory_order_relaxed))
        (*common->err->error_exit)(common);
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (progress->Cut)
        return;
    // Output rows leave the input where it is, so only rows read from the file count.
    if (cinfo->input_scan_number != progress->LastScan || cinfo->input_iMCU_row != progress->LastRow) {
        progress->LastScan = cinfo->input_scan_number;
        progress->LastRow = cinfo->input_iMCU_row;
        for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
            const jpeg_component_info* component = cinfo->cur_comp_info[i];
            if (component)
                progress->Work += static_cast<qint64>(component->width_in_blocks) * component->v_samp_factor;
        }
    }
    if (cinfo->input_scan_number > MaxScans || progress->Work > progress->WorkLimit) {
        progress->Cut = true;
        cinfo->unread_marker = JPEG_EOI;
    }
}

// The blocks of the whole picture, over all components; known once the header is read.
qint64 BlocksInPicture(const jpeg_decompress_struct* cinfo)
{
    qint64 blocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i)
        blocks += static_cast<qint64>(cinfo->comp_info[i].width_in_blocks) * cinfo->comp_info[i].height_in_blocks;
    return blocks;
}

// A band decodes a single-scan picture, which reads each of its blocks once: its limit only
// stops a file that lies about that, at one pass over the largest picture accepted.
constexpr qint64 BandBlockWork = 3 * (MaxPixels / (DCTSIZE * DCTSIZE));

// libjpeg may allocate at most this much for whole-image buffers (progressive coefficients,
// two-pass quantisation); past it, decoding ends with an error instead of exhausting memory.
constexpr long MaxDecoderMemory = 512L * 1024 * 1024;

enum class PixelKind { Bgrx, Indexed, Cmyk };

struct OutputFormat {
    PixelKind Kind = PixelKind::Bgrx;
    int BytesPerPixel = 4;
    bool InvertedCmyk = false;
};

// Settings of the two decoding modes, applied after the header is read (reading the header
// resets them). Grayscale files are quantised to 236 colours like on a palette display.
void ApplySettings(jpeg_decompress_struct* cinfo, DecodeMode mode, OutputFormat* format)
{
    const bool quality = mode == DecodeMode::Quality;
    cinfo->dct_method = quality ? JDCT_FLOAT : JDCT_IFAST;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->do_block_smoothing = TRUE;
    cinfo->scale_num = 1;
    cinfo->scale_denom = 1;
    cinfo->buffered_image = FALSE;
    cinfo->two_pass_quantize = quality ? TRUE : FALSE;
    cinfo->dither_mode = quality ? JDITHER_FS : JDITHER_ORDERED;
    cinfo->quantize_colors = FALSE;
    if (cinfo->num_components == 1) {
        cinfo->out_color_space = JCS_GRAYSCALE;
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = 236;
        *format = {PixelKind::Indexed, 1, false};
    } else if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        // Four-component files are converted for display; Adobe's files store the inks inverted.
        cinfo->out_color_space = JCS_CMYK;
        *format = {PixelKind::Cmyk, 4, cinfo->saw_Adobe_marker != 0};
    } else {
        // RGB written straight in the byte order of QImage::Format_RGB32; the values are
        // those of plain RGB output.
        cinfo->out_color_space = JCS_EXT_BGRX;
        *format = {PixelKind::Bgrx, 4, false};
    }
}

// Where the rows and columns of the picture land: target column x of a rectangle tw wide
// takes source column (2x + 1) * w / (2 * tw), likewise for rows.
struct Sampling {
    std::vector<int> SourceColumn;  // per target column
    std::vector<int> SourceRow;     // per target row
};

Sampling MakeSampling(int w, int h, const FitRectangle& rect)
{
    Sampling s;
    s.SourceColumn.resize(std::size_t(rect.Width));
    for (int x = 0; x < rect.Width; ++x)
        s.SourceColumn[std::size_t(x)] = int((2LL * x + 1) * w / (2LL * rect.Width));
    s.SourceRow.resize(std::size_t(rect.Height));
    for (int y = 0; y < rect.Height; ++y)
        s.SourceRow[std::size_t(y)] = int((2LL * y + 1) * h / (2LL * rect.Height));
    return s;
}

// Everything the scanline loop needs, as plain data: the loop runs under setjmp, so it
// owns nothing with a destructor.
struct ScanTarget {
    uchar* Bits;
    qsizetype BytesPerLine;
    FitRectangle Rect;
    const int* SourceColumn;
    const int* SourceRow;
    JSAMPLE* Row;
    OutputFormat Format;
    QRgb Palette[256];
};

inline QRgb CmykPixel(const JSAMPLE* p, bool inverted)
{
    const int c = inverted ? p[0] : 255 - p[0];
    const int m = inverted ? p[1] : 255 - p[1];
    const int y = inverted ? p[2] : 255 - p[2];
    const int k = inverted ? p[3] : 255 - p[3];
    return qRgb(c * k / 255, m * k / 255, y * k / 255);
}

// Copies the sampled columns of one decoded row into the target rows [first, last).
void CopyRow(ScanTarget* t, int first, int last)
{
    auto* out = reinterpret_cast<QRgb*>(t->Bits + qsizetype(t->Rect.Top + first) * t->BytesPerLine) + t->Rect.Left;
    const int width = t->Rect.Width;
    switch (t->Format.Kind) {
    case PixelKind::Bgrx:
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;  // copied, not cast: the row is a byte buffer
            std::memcpy(&pixel, t->Row + 4 * std::size_t(t->SourceColumn[x]), sizeof pixel);
            out[x] = pixel | 0xFF000000u;
        }
        break;
    case PixelKind::Indexed:
        for (int x = 0; x < width; ++x)
            out[x] = t->Palette[t->Row[t->SourceColumn[x]]];
        break;
    case PixelKind::Cmyk:
        for (int x = 0; x < width; ++x)
            out[x] = CmykPixel(t->Row + 4 * t->SourceColumn[x], t->Format.InvertedCmyk);
        break;
    }
    // Enlarging repeats the row: copy the finished line instead of sampling it again.
    for (int y = first + 1; y < last; ++y)
        std::memcpy(t->Bits + qsizetype(t->Rect.Top + y) * t->BytesPerLine + qsizetype(t->Rect.Left) * 4, out,
                    std::size_t(width) * 4);
}

// Sets up the decoder state. Creating it allocates, and a failed allocation leaves through
// error_exit like any other libjpeg error, so the jump back must be armed before.
bool CreateDecompress(jpeg_decompress_struct* cinfo, ErrorManager* err)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_create_decompress(cinfo);
    return true;
}

// Reads the header and applies the settings. Returns false on any libjpeg error.
bool ReadHeader(jpeg_decompress_struct* cinfo, ErrorManager* err, DecodeMode mode, OutputFormat* format)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_read_header(cinfo, TRUE);
    ApplySettings(cinfo, mode, format);
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of the calling thread: what a band cost, however busy the machine was.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A band that found its thread short of a core says so here; the renders that follow within
// StarvedFor keep to one decoder, as the machine is likely still busy. Then a render tries
// bands again.
std::atomic<Clock::rep> StarvedUntil{0};
constexpr std::chrono::milliseconds StarvedFor{200};

void NoteStarved()
{
    StarvedUntil.store((Clock::now() + StarvedFor).time_since_epoch().count(), std::memory_order_relaxed);
}

// The decoding threads of one decode, among those of all decodes of the process: the calling
// thread's from the start to the end of this object, and those of further bands, each given
// back when its band ends. A decode whose cancel flag is set counts no more: it ends within a
// row, or sits in a read that never returns (a dead share) and uses no core.
class ThreadClaim {
public:
    explicit ThreadClaim(const CancelFlag* cancel) : Cancel(cancel)
    {
        const std::lock_guard<std::mutex> hold(Lock());
        All().push_back(this);
    }
    ~ThreadClaim()
    {
        const std::lock_guard<std::mutex> hold(Lock());
        std::erase(All(), this);
    }
    ThreadClaim(const ThreadClaim&) = delete;
    ThreadClaim& operator=(const ThreadClaim&) = delete;

    // Claims up to `wanted` more threads: as many as there are cores that no decode uses, or
    // all of them when the count is `pinned`. A band on a core that another render already
    // uses would only add the cost of passing over its rows above. With `backOff`, none while
    // a band starved a short while ago. Returns how many.
    int More(int wanted, bool pinned, bool backOff)
    {
        if (!pinned && backOff
            && Clock::now().time_since_epoch().count() < StarvedUntil.load(std::memory_order_relaxed))
            return 0;
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        const std::lock_guard<std::mutex> hold(Lock());
        int busy = 0;
        for (const ThreadClaim* claim : All())
            if (!claim->Cancel || !claim->Cancel->load(std::memory_order_relaxed))
                busy += claim->Threads;
        const int take = pinned ? wanted : std::clamp(cores - busy, 0, wanted);
        Threads += take;
        return take;
    }

    void Release(int threads)
    {
        const std::lock_guard<std::mutex> hold(Lock());
        Threads -= threads;
    }

private:
    // Never destroyed: an abandoned render may still end while the program ends.
    static std::mutex& Lock()
    {
        static auto* lock = new std::mutex;
        return *lock;
    }
    static std::vector<ThreadClaim*>& All()
    {
        static auto* all = new std::vector<ThreadClaim*>;
        return *all;
    }

    const CancelFlag* Cancel;
    int Threads = 1;
};

// Where the bands of one render meet. Each band decodes from its first row until the row where
// the next band starts; that row is settled by the next band while both run, so a band asks
// before every row whether it is still its own.
class BandBoard {
public:
    enum class Step { Skip, Start, GiveUp };
    struct Decision {
        Step What = Step::Skip;
        int Row = 0;
    };

    // `fixedStarts`: when not empty, the first rows of bands 1.. (one fewer than `bands`).
    BandBoard(int bands, int height, int align, const std::vector<int>& fixedStarts)
        : Bands(std::size_t(bands)), Height(height), Align(align), Fixed(fixedStarts)
    {
        for (Band& band : Bands)
            band.Limit = height;
        Bands[0].Decoding = true;
        for (std::size_t i = 0; i < Fixed.size() && i + 1 < Bands.size(); ++i)
            Bands[i].Limit = std::min(Fixed[i], height);
    }

    // Band `band` (not the first) has passed over its first `skipped` rows at `skipRate` rows a
    // second and can pass over `chunk` more in one go: should it go on, start its own rows, or
    // give up because the bands above will be done before it could help?
    Decision Decide(int band, int skipped, double skipRate, int chunk)
    {
        const std::lock_guard<std::mutex> hold(Lock);
        Band& self = Bands[std::size_t(band)];
        if (!Fixed.empty())
            return Begin(self, Fixed[std::size_t(band) - 1]);
        const Band& above = Bands[std::size_t(band) - 1];
        const auto goOn = [&] { return Decision{skipped + chunk < Height ? Step::Skip : Step::GiveUp, 0}; };
        if (above.Ended)
            return {Step::GiveUp, 0};
        if (!above.Decoding || !above.Claimed || above.Next <= above.First || skipped <= 0 || skipRate <= 0)
            return goOn();
        const double aboveSeconds = std::chrono::duration<double>(Clock::now() - above.Since).count();
        if (aboveSeconds <= 0)
            return goOn();
        // In decoded rows a second: v for the band above, skipRate for this one; h = v / skipRate is
        // the share of a row's decoding spent on entropy decoding. If this band starts at row k,
        // the band above needs (k - next) / v, this band (k - skipped) / skipRate + (H - k) * g / v,
        // where g / v is what a row costs when the bands below share the rest; equal at
        // k = (H g + next - skipped h) / (1 + g - h). With one band left, g = 1.
        const double v = (above.Next - above.First) / aboveSeconds;
        const double h = std::clamp(v / skipRate, 0.05, 1.0);
        const int below = int(Bands.size()) - band;
        const double g = below == 1 ? 1.0 : h / (1.0 - std::pow(1.0 - h, below));
        const double k = (Height * g + above.Next - skipped * h) / (1.0 + g - h);
        if (k >= Height)
            return {Step::GiveUp, 0};  // passing over rows costs as much as the band above decoding them
        if (k > skipped + chunk)
            return goOn();
        const int row = std::max(skipped, (int(std::ceil(k)) + Align - 1) / Align * Align);
        if (row >= Height || above.Next >= row)
            return goOn();
        Bands[std::size_t(band) - 1].Limit = row;
        return Begin(self, row);
    }

    // The first row of band `band` in a fixed plan; -1 when the plan is measured.
    int FixedStart(int band) const { return Fixed.empty() ? -1 : Fixed[std::size_t(band) - 1]; }
    int BandCount() const { return int(Bands.size()); }

    // Band `band` starts at `row` without passing over the rows above (a restart marker), if
    // the band above has not got there yet.
    bool StartAt(int band, int row)
    {
        const std::lock_guard<std::mutex> hold(Lock);
        if (!Fixed.empty())
            return Begin(Bands[std::size_t(band)], row).What == Step::Start;
        Band& above = Bands[std::size_t(band) - 1];
        if (above.Ended || (above.Claimed && above.Next >= row) || row >= Height)
            return false;
        above.Limit = row;
        return Begin(Bands[std::size_t(band)], row).What == Step::Start;
    }

    // Band `band` is about to decode `row`. False once the row belongs to the band below.
    bool Claim(int band, int row)
    {
        const std::lock_guard<std::mutex> hold(Lock);
        Band& self = Bands[std::size_t(band)];
        if (row >= self.Limit)
            return false;
        if (!self.Claimed) {
            self.Claimed = true;
            self.Since = Clock::now();
        }
        self.Next = row;
        return true;
    }

    // The band decodes no more rows: done, given up or failed.
    void End(int band)
    {
        const std::lock_guard<std::mutex> hold(Lock);
        Bands[std::size_t(band)].Ended = true;
    }

    // Set when a band fails or is cancelled: the others stop too.
    std::atomic<bool> Stop{false};

private:
    struct Band {
        bool Decoding = false;
        bool Claimed = false;
        bool Ended = false;
        int First = 0;
        int Next = 0;
        int Limit = 0;
        Clock::time_point Since;
    };

    Decision Begin(Band& self, int row)
    {
        if (row >= Height)
            return {Step::GiveUp, 0};
        self.Decoding = true;
        self.First = row;
        self.Next = row;
        return {Step::Start, row};
    }

    std::mutex Lock;
    std::vector<Band> Bands;
    int Height;
    int Align;
    std::vector<int> Fixed;
};

// The first target row whose source row is `source` or later.
int FirstTargetRow(const ScanTarget* t, int source)
{
    return int(std::lower_bound(t->SourceRow, t->SourceRow + t->Rect.Height, source) - t->SourceRow);
}

// Starts decompression and takes over the colour map of quantised output.
bool StartDecompress(jpeg_decompress_struct* cinfo, ErrorManager* err, ScanTarget* t)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_start_decompress(cinfo);
    if (t->Format.Kind == PixelKind::Indexed) {
        // The colour map exists only now; two-pass quantisation builds it in its first pass.
        for (int i = 0; i < cinfo->actual_number_of_colors && i < 256; ++i) {
            const int v = cinfo->colormap[0][i];
            t->Palette[i] = qRgb(v, v, v);
        }
    }
    return true;
}

// Decodes scanlines from the current one on and hands the sampled ones to the target, until
// the picture ends or, with a board, the row where the next band starts. Returns false on a
// libjpeg error (warnings about damaged data are not errors).
// `origin` is the picture row of the decoder's first row (see JumpToRestart).
bool DecodeRows(jpeg_decompress_struct* cinfo, ErrorManager* err, ScanTarget* t, BandBoard* board, int band, int origin)
{
    if (setjmp(err->JumpBack))
        return false;
    int nextTarget = FirstTargetRow(t, origin + int(cinfo->output_scanline));
    const int targetRows = t->Rect.Height;
    while (cinfo->output_scanline < cinfo->output_height) {
        const int source = origin + int(cinfo->output_scanline);
        if (board && !board->Claim(band, source))
            return true;  // the rest is the next band's
        JSAMPROW row = t->Row;
        jpeg_read_scanlines(cinfo, &row, 1);
        int last = nextTarget;
        while (last < targetRows && t->SourceRow[last] == source)
            ++last;
        if (last > nextTarget)
            CopyRow(t, nextTarget, last);
        nextTarget = last;
    }
    // Only the band that reaches the end reads on to the end-of-image marker, as a single
    // decoder would, so damage after the picture data fails a banded render alike.
    jpeg_finish_decompress(cinfo);
    return true;
}

// Passes over `rows` scanlines with entropy decoding only.
bool SkipRows(jpeg_decompress_struct* cinfo, ErrorManager* err, int rows)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_skip_scanlines(cinfo, JDIMENSION(rows));
    return true;
}

// Reads `count` bytes at `offset` of the file; fewer at its end, -1 on failure.
using ReadAt = std::function<qint64(qint64 offset, char* to, qint64 count)>;

// Feeds a band's decoder from its own position in the file, in pieces small enough that a
// cancel is seen within a row of blocks also while the band passes over the rows above it
// (libjpeg reports no progress then). At the end of the data it inserts an end-of-image
// marker, as FileSource does.
constexpr std::size_t BandSourceSize = 16 * 1024;

struct BandSource {
    jpeg_source_mgr Pub;
    const ReadAt* Read;
    qint64 Offset;
    bool StartOfFile;
    const CancelFlag* Cancel;
    const std::atomic<bool>* Stop;
    bool Cancelled;
    int RestartShift;  // see JumpToRestart
    JOCTET Buffer[BandSourceSize];
};

// A decoder that begins after the n-th restart marker expects marker 0 next, where the file
// holds marker n mod 8: the numbers are shifted back before they are checked, so a damaged
// file is resynchronised exactly as a decoder reading it from the start would.
boolean ResyncBand(j_decompress_ptr cinfo, int desired)
{
    const int expected = (desired + reinterpret_cast<BandSource*>(cinfo->src)->RestartShift) & 7;
    if (cinfo->unread_marker == JPEG_RST0 + expected) {
        cinfo->unread_marker = 0;
        return TRUE;
    }
    return jpeg_resync_to_restart(cinfo, expected);
}

void InitBandSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<BandSource*>(cinfo->src)->StartOfFile = true;
}

boolean FillBandBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<BandSource*>(cinfo->src);
    if (src->Cancel && src->Cancel->load(std::memory_order_relaxed)) {
        src->Cancelled = true;
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    }
    if (src->Stop->load(std::memory_order_relaxed))
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    qint64 count = (*src->Read)(src->Offset, reinterpret_cast<char*>(src->Buffer), qint64(BandSourceSize));
    if (count <= 0) {
        if (src->StartOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->Buffer[0] = JOCTET(0xFF);
        src->Buffer[1] = JOCTET(JPEG_EOI);
        count = 2;
    } else {
        src->Offset += count;
    }
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = std::size_t(count);
    src->StartOfFile = false;
    return TRUE;
}

void SkipBandData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<BandSource*>(cinfo->src);
    if (count <= 0)
        return;
    if (std::size_t(count) <= src->Pub.bytes_in_buffer) {
        src->Pub.next_input_byte += count;
        src->Pub.bytes_in_buffer -= std::size_t(count);
        return;
    }
    src->Offset += count - long(src->Pub.bytes_in_buffer);
    src->Pub.bytes_in_buffer = 0;
}

// One band after the first, run on a thread of its own.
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

// Reads the header again on the band's own decoder and starts decompression with the same
// settings as the first band.
bool StartBand(jpeg_decompress_struct* cinfo, ErrorManager* err, BandJob* job)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_read_header(cinfo, TRUE);
    OutputFormat format;
    ApplySettings(cinfo, job->Mode, &format);
    return StartDecompress(cinfo, err, &job->Target);
}

// The share of a row's decoding that entropy decoding takes, as last measured by banded renders
// (between 0.4 and 0.9 for photos; denser files spend more on it).
std::atomic<double> EntropyShare{0.6};

// Where a band can begin right after a restart marker.
struct RestartStart {
    int Row = 0;            // the band's first row
    int Origin = 0;         // the first row decoded: one row of blocks earlier, for the upsampling context
    int Shift = 0;          // the number of the marker the data continues after, mod 8
    qint64 HeightAt = -1;   // where the frame header holds the picture height
    qint64 HeaderEnd = -1;  // where the entropy-coded data of the scan begins
    qint64 DataAt = -1;     // where it continues after that marker
};

// Finds the frame header's height field and the start of the scan's data, walking the
// marker segments; false for anything but a baseline or extended sequential frame.
bool FindLayout(const ReadAt& read, RestartStart* layout)
{
    qint64 at = 2;
    for (int segments = 0; segments < 10000; ++segments) {
        unsigned char head[4];
        if (read(at, reinterpret_cast<char*>(head), 4) != 4 || head[0] != 0xFF)
            return false;
        if (head[1] == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const qint64 length = (qint64(head[2]) << 8) | head[3];
        if (length < 2)
            return false;
        if (head[1] == 0xC0 || head[1] == 0xC1)
            layout->HeightAt = at + 5;
        else if ((head[1] >= 0xC2 && head[1] <= 0xCF && head[1] != 0xC4 && head[1] != 0xC8 && head[1] != 0xCC))
            return false;
        if (head[1] == 0xDA) {
            layout->HeaderEnd = at + 2 + length;
            return layout->HeightAt > 0;
        }
        at += 2 + length;
    }
    return false;
}

// The offsets right after each restart marker of the scan starting at `from`, in order, up to
// `count` of them; also the offset where the scan's data ends (or the file does).
std::vector<qint64> RestartOffsets(const ReadAt& read, qint64 from, qint64 count, qint64* end)
{
    std::vector<qint64> offsets;
    std::vector<char> piece(64 * 1024 + 1);
    qint64 at = from;
    for (;;) {
        const qint64 got = read(at, piece.data(), qint64(piece.size()));
        if (got < 2) {
            *end = at + std::max<qint64>(got, 0);
            return offsets;
        }
        // A marker may straddle two pieces: the last byte is looked at again with the next one.
        const char* data = piece.data();
        const char* stop = data + got - 1;
        for (const char* p = data; p < stop;) {
            p = static_cast<const char*>(std::memchr(p, 0xFF, std::size_t(stop - p)));
            if (!p)
                break;
            const auto next = static_cast<unsigned char>(p[1]);
            if (next >= 0xD0 && next <= 0xD7) {
                offsets.push_back(at + (p - data) + 2);
                if (qint64(offsets.size()) >= count) {
                    *end = offsets.back();
                    return offsets;
                }
                p += 2;
            } else if (next == 0x00 || next == 0xFF) {
                ++p;
            } else {
                *end = at + (p - data);
                return offsets;
            }
        }
        at += got - 1;
    }
}

// Where band `job` can begin at a restart marker, if the file's restart markers fall on the
// starts of rows of blocks: at the row of a fixed plan, or at its share of the picture's cost,
// counting a row's entropy decoding by its compressed bytes.
std::optional<RestartStart> FindRestartStart(const jpeg_decompress_struct* cinfo, const BandJob* job)
{
    const bool oneBlockRows = cinfo->comps_in_scan > 1 || cinfo->max_v_samp_factor == 1;
    if (!oneBlockRows || cinfo->MCUs_per_row == 0)
        return std::nullopt;
    const qint64 interval = cinfo->restart_interval;
    const qint64 perRow = cinfo->MCUs_per_row;
    const int blockRows = cinfo->max_v_samp_factor * DCTSIZE;
    const int height = int(cinfo->output_height);
    RestartStart start;
    if (!FindLayout(*job->Read, &start))
        return std::nullopt;
    // A row r of blocks can begin a band when a marker stands at the start of row r - 1.
    const auto usable = [&](qint64 r) {
        return r >= 2 && r * blockRows < height && ((r - 1) * perRow) % interval == 0
               && (r * blockRows) % job->Align == 0;
    };
    const int fixed = job->Board->FixedStart(job->Index);
    qint64 row = -1;
    std::vector<qint64> offsets;
    qint64 end = 0;
    if (fixed >= 0) {
        if (fixed % blockRows != 0 || !usable(fixed / blockRows))
            return std::nullopt;
        row = fixed / blockRows;
        offsets = RestartOffsets(*job->Read, start.HeaderEnd, (row - 1) * perRow / interval, &end);
    } else {
        offsets = RestartOffsets(*job->Read, start.HeaderEnd, std::numeric_limits<qint64>::max(), &end);
        const double h = EntropyShare.load(std::memory_order_relaxed);
        const double bytes = double(std::max<qint64>(1, end - start.HeaderEnd));
        const auto cost = [&](qint64 r) {
            const qint64 markers = (r - 1) * perRow / interval;
            const qint64 before = markers == 0 ? 0
                                  : markers <= qint64(offsets.size())
                                      ? offsets[std::size_t(markers - 1)] - start.HeaderEnd
                                      : qint64(bytes);
            return h * double(before) / bytes + (1 - h) * double(r * blockRows) / height;
        };
        const double goal = double(job->Index) / job->Board->BandCount();
        double best = 2;
        for (qint64 r = 2; r * blockRows < height; ++r) {
            if (usable(r) && (r - 1) * perRow / interval <= qint64(offsets.size()) && std::abs(cost(r) - goal) < best) {
                best = std::abs(cost(r) - goal);
                row = r;
            }
        }
        if (row < 0 || best > 0.5 / job->Board->BandCount())
            return std::nullopt;
    }
    const qint64 markers = (row - 1) * perRow / interval;
    if (markers < 1 || markers > qint64(offsets.size()))
        return std::nullopt;
    start.Row = int(row) * blockRows;
    start.Origin = int(row - 1) * blockRows;
    start.Shift = int(markers & 7);
    start.DataAt = offsets[std::size_t(markers - 1)];
    return start;
}

// The bytes a band's decoder reads to begin at a restart marker: the file's header, with the
// picture height cut to the rows from the band's origin on, then the file from that marker on.
ReadAt RestartStream(const ReadAt& file, const RestartStart& start)
{
    return [&file, start](qint64 offset, char* to, qint64 count) -> qint64 {
        if (offset >= start.HeaderEnd)
            return file(start.DataAt + offset - start.HeaderEnd, to, count);
        count = std::min(count, start.HeaderEnd - offset);
        const qint64 got = file(offset, to, count);
        for (qint64 i = std::max(offset, start.HeightAt); i < start.HeightAt + 2 && i < offset + got; ++i) {
            unsigned char bytes[2];
            if (file(start.HeightAt, reinterpret_cast<char*>(bytes), 2) != 2)
                return -1;
            const int rows = ((bytes[0] << 8) | bytes[1]) - start.Origin;
            to[i - offset] = char(i == start.HeightAt ? (rows >> 8) & 0xFF : rows & 0xFF);
        }
        return got;
    };
}

// Starts the decoder again on the band's own stream (RestartStream) and passes over the
// `context` rows it decodes only so that upsampling sees the rows above the band.
bool JumpToRestart(jpeg_decompress_struct* cinfo, ErrorManager* err, BandJob* job, int context)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_abort_decompress(cinfo);
    cinfo->src->bytes_in_buffer = 0;
    if (!StartBand(cinfo, err, job))
        return false;
    if (setjmp(err->JumpBack))
        return false;
    jpeg_skip_scanlines(cinfo, JDIMENSION(context));
    return true;
}

// A band passing over its rows with less than this share of a core, measured over at least
// MinStarvedSeconds, leaves them to the band above. Over a shorter time one time slice given to
// another thread (a few ms) would look like a busy machine.
constexpr double MinCoreShare = 0.7;
constexpr double MinStarvedSeconds = 0.008;

// Whether the calling thread got less than MinCoreShare of a core since `since`, when it had
// used `cpuSince` ms of processor time; false while too short a time has passed to tell.
bool Starved(Clock::time_point since, double cpuSince)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
    return seconds >= MinStarvedSeconds && ThreadCpuMs() - cpuSince < MinCoreShare * seconds * 1e3;
}

// Passes over the rows above the band in pieces until the board says where the band starts,
// then decodes it. True when the band did its part (also when it gave up).
bool RunBandSteps(jpeg_decompress_struct* cinfo, ErrorManager* err, BandSource* source, BandJob* job,
                  const Clock::time_point started, double cpuStart)
{
    if (!StartBand(cinfo, err, job))
        return false;
    ReadAt restartStream;
    if (cinfo->restart_interval > 0) {
        const std::optional<RestartStart> jump = FindRestartStart(cinfo, job);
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
            source->Read = &restartStream;
            source->Offset = 0;
            source->RestartShift = jump->Shift;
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

void RunBand(BandJob* job)
{
    const Clock::time_point started = Clock::now();
    const double cpuStart = ThreadCpuMs();
    jpeg_decompress_struct info{};
    ErrorManager error{};
    info.err = jpeg_std_error(&error.Pub);
    error.Pub.error_exit = ErrorExit;
    error.Pub.output_message = OutputMessage;
    Progress watch;
    auto source = std::make_unique<BandSource>();
    if (CreateDecompress(&info, &error)) {
        info.mem->max_memory_to_use = MaxDecoderMemory;
        watch.Pub.progress_monitor = MonitorProgress;
        watch.Cancel = job->Cancel;
        watch.Stop = &job->Board->Stop;
        watch.WorkLimit = BandBlockWork;
        info.progress = &watch.Pub;
        source->Pub.init_source = InitBandSource;
        source->Pub.fill_input_buffer = FillBandBuffer;
        source->Pub.skip_input_data = SkipBandData;
        source->Pub.resync_to_restart = ResyncBand;
        source->Pub.term_source = TermSource;
        source->Pub.bytes_in_buffer = 0;
        source->Pub.next_input_byte = nullptr;
        source->RestartShift = 0;
        source->Read = job->Read;
        source->Offset = 0;
        source->Cancel = job->Cancel;
        source->Stop = &job->Board->Stop;
        source->Cancelled = false;
        info.src = &source->Pub;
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

// Opens the file and prepares the decoder. The decoder state is owned by the caller.
class Decoder {
public:
    Decoder(std::unique_ptr<QIODevice> file, const CancelFlag* cancel) : File(std::move(file))
    {
        Info.err = jpeg_std_error(&Error.Pub);
        Error.Pub.error_exit = ErrorExit;
        Error.Pub.output_message = OutputMessage;
        Created = CreateDecompress(&Info, &Error);
        if (!Created)
            return;
        Info.mem->max_memory_to_use = MaxDecoderMemory;
        Watch.Pub.progress_monitor = MonitorProgress;
        Watch.Cancel = cancel;
        Info.progress = &Watch.Pub;
        Source = std::make_unique<FileSource>();
        Source->Pub.init_source = InitSource;
        Source->Pub.fill_input_buffer = FillInputBuffer;
        Source->Pub.skip_input_data = SkipInputData;
        Source->Pub.resync_to_restart = jpeg_resync_to_restart;
        Source->Pub.term_source = TermSource;
        Source->Pub.bytes_in_buffer = 0;
        Source->Pub.next_input_byte = nullptr;
        Source->File = File.get();
        Info.src = &Source->Pub;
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
        if (!Created || !(File->isOpen() || File->open(QIODevice::ReadOnly))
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

    // Reads the file at any position, independently of the decoder's own reading; empty when
    // the device cannot do that.
    ReadAt Positional() const
    {
        if (auto* buffer = qobject_cast<QBuffer*>(File.get())) {
            const QByteArray* data = &buffer->data();
            return [data](qint64 offset, char* to, qint64 count) -> qint64 {
                if (offset >= data->size())
                    return 0;
                count = std::min(count, data->size() - offset);
                std::memcpy(to, data->constData() + offset, std::size_t(count));
                return count;
            };
        }
        if (auto* file = qobject_cast<QFile*>(File.get()); file && file->handle() >= 0) {
            const int fd = file->handle();
            return [fd](qint64 offset, char* to, qint64 count) -> qint64 {
                for (;;) {
                    const ssize_t got = ::pread(fd, to, std::size_t(count), off_t(offset));
                    if (got >= 0 || errno != EINTR)
                        return got;
                }
            };
        }
        return {};
    }

    // Decodes into `rect` of `image` (Format_RGB32); with a board, only the first band.
    bool DecodeInto(QImage& image, const FitRectangle& rect, BandBoard* board = nullptr,
                    const Sampling* shared = nullptr)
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
        if (board)
            Watch.Stop = &board->Stop;
        return StartDecompress(&Info, &Error, target.get()) && DecodeRows(&Info, &Error, target.get(), board, 0, 0);
    }

    [[nodiscard]] bool Cancelled() const { return Watch.Cancelled; }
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
    jpeg_decompress_struct Info{};
    ErrorManager Error{};
    bool Created = false;
    std::unique_ptr<FileSource> Source;
    OutputFormat Format;
    Progress Watch;
};

// Below this many pixels a picture is decoded on one core: starting the other decoders would
// cost more than they save.
constexpr qint64 MinBandPixels = qint64(1) << 19;

// How many bands the picture gets.
int BandCount(const BandOptions& options, int width, int height, int align)
{
    if (!options.FirstRows.empty())
        return int(options.FirstRows.size()) + 1;
    if (options.Bands > 0)
        return options.Bands;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    if (qint64(width) * height < MinBandPixels)
        return 1;
    // Each band gets a few rows of blocks at least.
    return std::clamp(height / (4 * align), 1, cores);
}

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
    int bands = decoder.Bandable() ? BandCount(options, decoder.Width, decoder.Height, align) : 1;
    const ReadAt read = bands > 1 ? decoder.Positional() : ReadAt{};
    if (!read)
        bands = 1;
    bands = 1 + claim.More(bands - 1, options.Bands > 0 || !options.FirstRows.empty(), options.BackOff);
    const Clock::time_point started = Clock::now();
    const double cpuStart = ThreadCpuMs();
    if (bands == 1) {
        result.Decoded = decoder.DecodeInto(buffer, rect);
        result.Cancelled = decoder.Cancelled();
        result.Cut = decoder.Cut();
        result.Scans = decoder.Scans();
        result.BlocksRead = decoder.BlocksRead();
        if (costs)
            *costs = {{0, decoder.RowsDecoded(), 0, MsSince(started), ThreadCpuMs() - cpuStart}};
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
    const bool firstOk = decoder.DecodeInto(buffer, rect, &board, &sampling);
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
    if (!decoder.DecodeInto(image, {0, 0, decoder.Width, decoder.Height}))
        return {};
    return image;
}

}  // namespace decoder
