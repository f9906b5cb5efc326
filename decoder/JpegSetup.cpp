/*
 * Takes a libjpeg decompressor from creation to the start of its output, one step per function,
 * and watches the decode while it runs. The error manager goes in first, since creation can
 * already fail through it; the header then decides the output format, which tells the start step
 * whether there is a palette to copy. An error jumps from ErrorExit back into the step under way,
 * which returns false. MonitorProgress is called from inside libjpeg and uses the same exit.
 */
#include "decoder/JpegSetup.h"

#include "decoder/BlockArrays.h"

namespace decoder {

namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    // The cast holds because Pub is the first member of ErrorManager. The function that filled
    // JumpBack must still be running, so a libjpeg call made after a step has returned needs a
    // setjmp of its own.
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->JumpBack, 1);
}

void OutputMessage(j_common_ptr) {}

bool Create(jpeg_decompress_struct* cinfo, ErrorManager* err)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_create_decompress(cinfo);
    return true;
}

bool KeepOwnBlockArrays(jpeg_decompress_struct* cinfo, ErrorManager* err)
{
    if (setjmp(err->JumpBack))
        return false;
    UseOwnBlockArrays(reinterpret_cast<j_common_ptr>(cinfo));
    return true;
}

}  // namespace

void UseErrorManager(jpeg_decompress_struct* cinfo, ErrorManager* err)
{
    cinfo->err = jpeg_std_error(&err->Pub);
    err->Pub.error_exit = ErrorExit;
    err->Pub.output_message = OutputMessage;
}

void MonitorProgress(j_common_ptr common)
{
    auto* progress = reinterpret_cast<Progress*>(common->progress);
    if (progress->Cancel && progress->Cancel->load(std::memory_order_relaxed)) {
        // Set before the error exit, which does not return; a Stop leaves it false, so the two
        // endings can be told apart.
        progress->Cancelled = true;
        (*common->err->error_exit)(common);
    }
    if (progress->Stop && progress->Stop->load(std::memory_order_relaxed))
        (*common->err->error_exit)(common);
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (progress->Cut)
        return;
    // Output rows leave the input where it is, so only rows read from the file count. Skipped
    // rows of blocks (jpeg_skip_scanlines) were read without a call here: they count at the next.
    if (cinfo->input_scan_number != progress->LastScan || cinfo->input_iMCU_row != progress->LastRow) {
        // Going from row 4 to row 9 of one scan counts 5 rows; a new scan counts 1. The comparison
        // comes first because row numbers are unsigned and the difference could wrap.
        const qint64 rows = cinfo->input_scan_number == progress->LastScan && cinfo->input_iMCU_row > progress->LastRow
                                ? qint64(cinfo->input_iMCU_row - progress->LastRow)
                                : 1;
        progress->LastScan = cinfo->input_scan_number;
        progress->LastRow = cinfo->input_iMCU_row;
        for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
            const jpeg_component_info* component = cinfo->cur_comp_info[i];
            // With 4:2:0 sampling, luma 100 blocks wide and chroma 50, one row of an interleaved
            // scan adds 100 * 2 + 50 + 50 = 300 blocks.
            if (component)
                progress->Work += rows * component->width_in_blocks * component->v_samp_factor;
        }
    }
    if (cinfo->input_scan_number > MaxScans || progress->Work > progress->WorkLimit) {
        progress->Cut = true;
        cinfo->unread_marker = JPEG_EOI;
    }
}

qint64 BlocksInPicture(const jpeg_decompress_struct* cinfo)
{
    qint64 blocks = 0;
    for (int i = 0; i < cinfo->num_components; ++i)
        blocks += static_cast<qint64>(cinfo->comp_info[i].width_in_blocks) * cinfo->comp_info[i].height_in_blocks;
    return blocks;
}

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
    // Dithering acts on quantised output only, here the one-component files.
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

bool CreateDecompress(jpeg_decompress_struct* cinfo, ErrorManager* err)
{
    if (!Create(cinfo, err))
        return false;
    if (KeepOwnBlockArrays(cinfo, err))
        return true;
    // The decompressor exists by now, so a failure to set up its arrays has to release it.
    jpeg_destroy_decompress(cinfo);
    return false;
}

bool ReadHeader(jpeg_decompress_struct* cinfo, ErrorManager* err, DecodeMode mode, OutputFormat* format)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_read_header(cinfo, TRUE);
    ApplySettings(cinfo, mode, format);
    // Derives the output size and component count from the settings, so it has to follow them.
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

bool StartDecompress(jpeg_decompress_struct* cinfo, ErrorManager* err, const OutputFormat& format, QRgb* palette)
{
    if (setjmp(err->JumpBack))
        return false;
    // A file with several scans is read to its end in this call, so the limits and cancels of
    // MonitorProgress already act here. Its result needs no check with a source that never
    // suspends, such as ByteSource.
    jpeg_start_decompress(cinfo);
    if (format.Kind == PixelKind::Indexed) {
        // The colour map exists only now; two-pass quantisation builds it in its first pass.
        for (int i = 0; i < cinfo->actual_number_of_colors && i < 256; ++i) {
            const int v = cinfo->colormap[0][i];
            palette[i] = qRgb(v, v, v);
        }
    }
    return true;
}

}  // namespace decoder
