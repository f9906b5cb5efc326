#include "viewer/JpegDecoder.h"

#include "viewer/FitRect.h"

#include "imagelist/DiskNames.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace viewer {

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
    qint64 Work = 0;       // blocks read so far, summed over all scans
    qint64 WorkLimit = 0;  // see MaxBlockWork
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
                progress->Work += (qint64)component->width_in_blocks * component->v_samp_factor;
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
        blocks += (qint64)cinfo->comp_info[i].width_in_blocks * cinfo->comp_info[i].height_in_blocks;
    return blocks;
}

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

// Decodes every scanline and hands the sampled ones to the target. Returns false on a
// libjpeg error (warnings about damaged data are not errors).
bool DecodeScanlines(jpeg_decompress_struct* cinfo, ErrorManager* err, ScanTarget* t)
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
    int nextTarget = 0;
    const int targetRows = t->Rect.Height;
    while (cinfo->output_scanline < cinfo->output_height) {
        const int source = int(cinfo->output_scanline);
        JSAMPROW row = t->Row;
        jpeg_read_scanlines(cinfo, &row, 1);
        int last = nextTarget;
        while (last < targetRows && t->SourceRow[last] == source)
            ++last;
        if (last > nextTarget)
            CopyRow(t, nextTarget, last);
        nextTarget = last;
    }
    jpeg_finish_decompress(cinfo);
    return true;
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
        Watch.WorkLimit = std::max(MinBlockPasses * BlocksInPicture(&Info), MaxBlockWork);
        return Width > 0 && Height > 0 && qint64(Width) * Height <= MaxPixels;
    }

    // Decodes into `rect` of `image` (Format_RGB32).
    bool DecodeInto(QImage& image, const FitRectangle& rect)
    {
        const Sampling sampling = MakeSampling(Width, Height, rect);
        std::vector<JSAMPLE> row(std::size_t(Width) * std::size_t(Info.output_components) + 4);
        auto target = std::make_unique<ScanTarget>();
        target->Bits = image.bits();
        target->BytesPerLine = image.bytesPerLine();
        target->Rect = rect;
        target->SourceColumn = sampling.SourceColumn.data();
        target->SourceRow = sampling.SourceRow.data();
        target->Row = row.data();
        target->Format = Format;
        return DecodeScanlines(&Info, &Error, target.get());
    }

    [[nodiscard]] bool Cancelled() const { return Watch.Cancelled; }
    [[nodiscard]] bool Cut() const { return Watch.Cut; }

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

}  // namespace

namespace {

RenderResult RenderJpeg(std::unique_ptr<QIODevice> file, DecodeMode mode, bool zoomToScreen, QImage& buffer,
                        const CancelFlag* cancel)
{
    RenderResult result;
    buffer.fill(Qt::black);
    Decoder decoder(std::move(file), cancel);
    if (!decoder.Open(mode))
        return result;
    result.HeaderRead = true;
    result.Width = decoder.Width;
    result.Height = decoder.Height;
    const FitRectangle rect = FitRect(decoder.Width, decoder.Height, buffer.width(), buffer.height(), zoomToScreen);
    result.Decoded = decoder.DecodeInto(buffer, rect);
    result.Cancelled = decoder.Cancelled();
    result.Cut = decoder.Cut();
    return result;
}

}  // namespace

namespace {

// The file opened for reading, or an empty source (which decodes to nothing) when the path
// names no regular file: a pipe or device is never read.
std::unique_ptr<QIODevice> OpenForDecoding(const QString& path)
{
    auto file = std::make_unique<QFile>();
    if (imagelist::OpenRegularFile(path, *file))
        return file;
    return std::make_unique<QBuffer>();
}

}  // namespace

RenderResult RenderJpegFile(const QString& path, DecodeMode mode, bool zoomToScreen, QImage& buffer,
                            const CancelFlag* cancel)
{
    return RenderJpeg(OpenForDecoding(path), mode, zoomToScreen, buffer, cancel);
}

RenderResult RenderJpegData(const QByteArray& bytes, DecodeMode mode, bool zoomToScreen, QImage& buffer)
{
    auto data = std::make_unique<QBuffer>();
    data->setData(bytes);
    return RenderJpeg(std::move(data), mode, zoomToScreen, buffer, nullptr);
}

QImage DecodeJpegFile(const QString& path, DecodeMode mode)
{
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

}  // namespace viewer
