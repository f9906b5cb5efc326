/*
 * Builds JPEG test data in memory with libjpeg. MakeJpeg repacks an image into tight rows of one,
 * three or four components, and Compress passes them to the library in the order of calls it
 * demands. A libjpeg error jumps back into Compress, which returns false, and the caller then gets
 * an empty array.
 */
#include "TestJpeg.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace testsupport {

namespace {

// Pub must stay the first member: libjpeg knows only the jpeg_error_mgr pointer, and ErrorExit
// casts that to the whole struct to reach JumpBack.
struct ErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf JumpBack;
};

// libjpeg requires that error_exit never returns. The jump skips destructors, so Compress must
// keep no local object that needs one.
void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->JumpBack, 1);
}

bool Compress(jpeg_compress_struct* cinfo, const std::vector<unsigned char>& pixels, int w, int h, int components,
              const JpegOptions& options, unsigned char** buffer, unsigned long* size)
{
    if (setjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->JumpBack))
        return false;
    // Creating allocates, and a failed allocation leaves through error_exit: it needs the jump armed.
    jpeg_create_compress(cinfo);
    // Given a null buffer, libjpeg allocates and grows its own; jpeg_finish_compress stores the
    // final pointer and size.
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = JDIMENSION(w);
    cinfo->image_height = JDIMENSION(h);
    cinfo->input_components = components;
    cinfo->in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // Reads in_color_space, so that is set before; it resets sampling, restart and marker
    // settings, so those follow.
    jpeg_set_defaults(cinfo);
    if (options.Kind == JpegKind::Ycck)
        jpeg_set_colorspace(cinfo, JCS_YCCK);
    // libjpeg writes an Adobe marker for every four-component file; a plain CMYK file has none.
    cinfo->write_Adobe_marker = options.Kind == JpegKind::AdobeInvertedCmyk || options.Kind == JpegKind::Ycck;
    jpeg_set_quality(cinfo, options.Quality, TRUE);
    cinfo->restart_in_rows = options.RestartRows;
    // Chroma stays at the default 1x1, so luma's factors alone set the ratio: 2x1 gives 4:2:2, 1x2
    // gives 4:4:0.
    if (components == 3) {
        const bool halfWide = options.Sampling == Chroma::S420 || options.Sampling == Chroma::S422;
        const bool halfHigh = options.Sampling == Chroma::S420 || options.Sampling == Chroma::S440;
        cinfo->comp_info[0].h_samp_factor = halfWide ? 2 : 1;
        cinfo->comp_info[0].v_samp_factor = halfHigh ? 2 : 1;
    }
    if (options.Progressive)
        jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&pixels[std::size_t(cinfo->next_scanline) * w * components]);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace

QByteArray MakeJpeg(const QImage& image, const JpegOptions& options)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const int w = rgb.width(), h = rgb.height();
    const int components = options.Kind == JpegKind::Rgb ? 3 : options.Kind == JpegKind::Gray ? 1 : 4;
    std::vector<unsigned char> pixels(std::size_t(w) * h * components);
    for (int y = 0; y < h; ++y) {
        // QImage pads rows to four bytes (5 pixels take 16, not 15), so each row is looked up.
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar r = line[3 * x], g = line[3 * x + 1], b = line[3 * x + 2];
            unsigned char* out = &pixels[(std::size_t(y) * w + x) * components];
            if (components == 3) {
                out[0] = r, out[1] = g, out[2] = b;
            } else if (components == 1) {
                // The weights add up to 1000 and the 500 rounds: pure red gives 76745 / 1000 = 76.
                out[0] = uchar((299 * r + 587 * g + 114 * b + 500) / 1000);
            } else {
                // Adobe stores CMYK inverted: 255 means no ink, so the stored bytes are R, G, B, 255.
                const bool inverted = options.Kind != JpegKind::Cmyk;
                out[0] = inverted ? r : uchar(255 - r);
                out[1] = inverted ? g : uchar(255 - g);
                out[2] = inverted ? b : uchar(255 - b);
                out[3] = inverted ? 255 : 0;
            }
        }
    }
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    // Set before Compress runs, since even jpeg_create_compress reports its errors through it.
    cinfo.err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = ErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(&cinfo, pixels, w, h, components, options, &buffer, &size);
    jpeg_destroy_compress(&cinfo);
    QByteArray result = ok ? QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size)) : QByteArray();
    std::free(buffer);
    return result;
}

QByteArray MakeSolidJpeg(int w, int h, QColor color, const JpegOptions& options)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(color);
    return MakeJpeg(image, options);
}

// A side of one pixel gets 0, which avoids dividing by zero; three columns get red 0, 127, 255.
QImage GradientImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(w > 1 ? x * 255 / (w - 1) : 0, h > 1 ? y * 255 / (h - 1) : 0, 128));
    return image;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // write() may only fill QFile's buffer, so flush() is needed to notice a full disk.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace testsupport
