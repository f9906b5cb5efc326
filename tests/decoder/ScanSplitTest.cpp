/*
 * Checks that a progressive JPEG rendered with its scans shared between two decoders gives the
 * same pixels as a render by one. Progressive paints a picture, turns the Scan list into libjpeg's
 * script form and hands both to Compress, which encodes into memory. The resulting bytes go
 * through decoder::RenderJpegData twice with different last arguments, and the images and result
 * fields are compared. Further tests cancel such a render midway and repeat the comparison on
 * camera photos. Libjpeg errors travel through ErrorManager: a long jump back into Compress
 * becomes a false return, and Progressive then returns an empty array.
 */
#include "CancelAtAnyMoment.h"
#include "decoder/JpegDecoder.h"
#include "support/TestJpeg.h"

#include <QDir>
#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using decoder::DecodeMode;

namespace {

// A scan of a script: components (-1 ends the list), spectral band, approximation bits.
struct Scan {
    int c0, c1, c2;
    int Ss, Se, Ah, Al;
};

// Pub has to stay the first member: libjpeg only keeps a pointer to it, and the casts back to
// ErrorManager rely on both having the same address.
struct ErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf JumpBack;
};

// The caller must have set cinfo->err, with an error_exit that jumps to JumpBack. The output
// buffer is allocated by libjpeg and belongs to the caller, who frees it.
bool Compress(jpeg_compress_struct* cinfo, const QImage& rgb, bool gray, int hSamp, int vSamp,
              const std::vector<jpeg_scan_info>& script, unsigned char** out, unsigned long* size)
{
    // Set before the first libjpeg call, so that even an error while creating the compressor lands
    // here. The jump is valid only while this function is still running.
    if (setjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->JumpBack))
        return false;
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, out, size);
    cinfo->image_width = JDIMENSION(rgb.width());
    cinfo->image_height = JDIMENSION(rgb.height());
    cinfo->input_components = gray ? 1 : 3;
    cinfo->in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    // Needs in_color_space to be set already. It resets the sampling factors and the scan script,
    // so both are chosen after it.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, 88, TRUE);
    if (!gray) {
        // Only the luma factors change; chroma keeps 1x1 from the defaults. So 2 and 2 give 4:2:0,
        // 2 and 1 give 4:2:2, and 1 and 1 give 4:4:4.
        cinfo->comp_info[0].h_samp_factor = hSamp;
        cinfo->comp_info[0].v_samp_factor = vSamp;
    }
    if (script.empty()) {
        jpeg_simple_progression(cinfo);
    } else {
        // Libjpeg keeps this pointer without copying the scans, so the script must outlive the
        // compression. An invalid script is reported as an error by jpeg_start_compress.
        cinfo->scan_info = script.data();
        cinfo->num_scans = int(script.size());
    }
    jpeg_start_compress(cinfo, TRUE);
    std::vector<unsigned char> line(std::size_t(rgb.width()) * 3);
    while (cinfo->next_scanline < cinfo->image_height) {
        // Rows are fetched one at a time because QImage pads them to four bytes: 517 pixels take
        // 1551 bytes but occupy 1552.
        const uchar* from = rgb.constScanLine(int(cinfo->next_scanline));
        for (int x = 0; x < rgb.width(); ++x) {
            // The weights add up to 10, so the result stays within a byte: (100, 200, 50) gives
            // (300 + 1000 + 100) / 10 = 140.
            if (gray)
                line[std::size_t(x)] = uchar((from[3 * x] * 3 + from[3 * x + 1] * 5 + from[3 * x + 2] * 2) / 10);
            else
                std::copy(from + 3 * x, from + 3 * x + 3, line.begin() + 3 * x);
        }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// A photo-like picture (detail in every row, so every scan carries data to the bottom) made
// progressive with `scans` (empty: libjpeg's default script).
QByteArray Progressive(int w, int h, bool gray, int hSamp, int vSamp, const std::vector<Scan>& scans)
{
    QImage picture = testsupport::GradientImage(w, h).convertToFormat(QImage::Format_RGB888);
    // Recolours every seventh pixel, starting at x = 0, 3, 6, 2 in the first four rows, so the
    // dots don't line up in columns.
    for (int y = 0; y < h; ++y)
        for (int x = (y * 3) % 7; x < w; x += 7)
            picture.setPixel(x, y, qRgb((x * 37) & 0xFF, (y * 11) & 0xFF, ((x ^ y) * 5) & 0xFF));
    std::vector<jpeg_scan_info> script;
    for (const Scan& s : scans) {
        // Zeroed because comps_in_scan serves as the write index below: {0, 1, 2} ends with 3
        // components, {0, None, None} with 1.
        jpeg_scan_info info{};
        const int ids[3] = {s.c0, s.c1, s.c2};
        for (int id : ids)
            if (id >= 0)
                info.component_index[info.comps_in_scan++] = id;
        info.Ss = s.Ss;
        info.Se = s.Se;
        info.Ah = s.Ah;
        info.Al = s.Al;
        script.push_back(info);
    }
    // Zeroed so that jpeg_destroy_compress can also run when creation failed: it then finds no
    // memory manager to release.
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.Pub);
    // Must follow jpeg_std_error, which installs the default handler that would end the whole test
    // program.
    err.Pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->JumpBack, 1); };
    // Null and zero make jpeg_mem_dest allocate the buffer itself.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(&cinfo, picture, gray, hSamp, vSamp, script, &out, &size);
    jpeg_destroy_compress(&cinfo);
    // Copies the data, since destroying the compressor doesn't release the output buffer and it is
    // freed next.
    QByteArray bytes = ok ? QByteArray(reinterpret_cast<const char*>(out), qsizetype(size)) : QByteArray();
    std::free(out);
    EXPECT_TRUE(ok);
    return bytes;
}

constexpr int None = -1;

}  // namespace

TEST(ScanSplit, SharedScansDrawThePictureOfOneDecoder)
{
    // clang-format off
    const std::vector<Scan> spectralOnly = {
        {0, 1, 2, 0, 0, 0, 0}, {0, None, None, 1, 63, 0, 0}, {1, None, None, 1, 63, 0, 0}, {2, None, None, 1, 63, 0, 0}};
    // A refinement's Ah must equal the Al its band had before. Luma AC starts as two bands at 3,
    // then goes 3 to 2, 2 to 1 and 1 to 0 over the whole band.
    const std::vector<Scan> bitByBit = {
        {0, 1, 2, 0, 0, 0, 2}, {0, None, None, 1, 9, 0, 3}, {1, None, None, 1, 63, 0, 2}, {2, None, None, 1, 63, 0, 2},
        {0, None, None, 10, 63, 0, 3}, {0, 1, 2, 0, 0, 2, 1}, {0, None, None, 1, 63, 3, 2}, {0, None, None, 1, 63, 2, 1},
        {1, None, None, 1, 63, 2, 1}, {2, None, None, 1, 63, 2, 1}, {0, 1, 2, 0, 0, 1, 0}, {0, None, None, 1, 63, 1, 0},
        {2, None, None, 1, 63, 1, 0}, {1, None, None, 1, 63, 1, 0}};
    const std::vector<Scan> dcApart = {
        {0, None, None, 0, 0, 0, 1}, {1, None, None, 0, 0, 0, 0}, {0, None, None, 1, 63, 0, 1}, {2, None, None, 0, 0, 0, 0},
        {2, None, None, 1, 63, 0, 0}, {0, None, None, 0, 0, 1, 0}, {1, None, None, 1, 63, 0, 0},
        {0, None, None, 1, 63, 1, 0}};
    // The luma's AC never exact: the single decoder smooths blocks, so the scans stay together.
    const std::vector<Scan> neverExact = {
        {0, 1, 2, 0, 0, 0, 0}, {0, None, None, 1, 63, 0, 1}, {1, None, None, 1, 63, 0, 0}, {2, None, None, 1, 63, 0, 0}};
    const std::vector<Scan> grayBits = {
        {0, None, None, 0, 0, 0, 1}, {0, None, None, 1, 5, 0, 2}, {0, None, None, 6, 63, 0, 2}, {0, None, None, 1, 63, 2, 1},
        {0, None, None, 0, 0, 1, 0}, {0, None, None, 1, 63, 1, 0}};
    // clang-format on
    struct Case {
        const char* name;
        QByteArray jpeg;
        DecodeMode mode;
        bool shared;  // whether the scans are shared out
    };
    // Neither side is a multiple of the 16-pixel 4:2:0 unit (517 = 32 * 16 + 5, 389 = 24 * 16 +
    // 5), so the right and bottom edges have partly filled units.
    const QByteArray standard = Progressive(517, 389, false, 2, 2, {});
    const Case cases[] = {
        {"default script 4:2:0", standard, DecodeMode::Fast, true},
        {"default script 4:2:0, quality", standard, DecodeMode::Quality, true},
        {"default script 4:4:4", Progressive(400, 300, false, 1, 1, {}), DecodeMode::Fast, true},
        {"default script 4:2:2", Progressive(333, 222, false, 2, 1, {}), DecodeMode::Fast, true},
        {"default script gray", Progressive(400, 300, true, 1, 1, {}), DecodeMode::Fast, true},
        {"default script gray, two-pass quantiser", Progressive(400, 300, true, 1, 1, {}), DecodeMode::Quality, true},
        // Its first scan, the DC coefficients, is too little to share.
        {"spectral selection only", Progressive(400, 300, false, 2, 2, spectralOnly), DecodeMode::Fast, false},
        {"bit by bit", Progressive(450, 350, false, 2, 2, bitByBit), DecodeMode::Fast, true},
        {"DC of each component apart", Progressive(450, 350, false, 2, 1, dcApart), DecodeMode::Fast, true},
        {"gray bit by bit", Progressive(300, 200, true, 1, 1, grayBits), DecodeMode::Fast, true},
        {"never exact", Progressive(400, 300, false, 2, 2, neverExact), DecodeMode::Fast, false},
        {"cut in the last scan", standard.left(standard.size() * 9 / 10), DecodeMode::Fast, false},
        {"cut early", standard.left(standard.size() / 4), DecodeMode::Fast, false},
        {"data after the end", standard + QByteArray(300, char(0x55)), DecodeMode::Fast, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.isEmpty());
        // At its own size every pixel is compared; on a small screen the rows skipped too.
        for (const QSize screen : {QSize(600, 400), QSize(160, 90)}) {
            SCOPED_TRACE(screen.width());
            // QImage leaves its pixels uninitialised, so the comparison also relies on both
            // renders filling the whole screen image.
            QImage one(screen, QImage::Format_RGB32);
            QImage two(screen, QImage::Format_RGB32);
            const bool zoom = screen.width() < 200;
            const decoder::RenderResult single = decoder::RenderJpegData(c.jpeg, c.mode, zoom, one, {1, {}});
            const decoder::RenderResult shared = decoder::RenderJpegData(c.jpeg, c.mode, zoom, two, {2, {}, false});
            // Demanded of the cut files too: a truncated picture still has to decode.
            ASSERT_TRUE(single.Decoded);
            EXPECT_TRUE(shared.Decoded);
            EXPECT_EQ(shared.Bands, c.shared ? 2 : 1);
            EXPECT_EQ(shared.Scans, single.Scans);
            EXPECT_TRUE(one == two);
        }
    }
}

// A cancel at any moment ends both decoders, also the later one waiting for rows of the
// earlier: the render returns, cancelled or, when the cancel came too late, with the picture.
TEST(ScanSplit, ACancelAtAnyMomentEndsBothDecoders)
{
    ExpectACancelAtAnyMomentEndsTheRender(Progressive(1600, 1200, false, 2, 2, {}), {2, {}, false});
}

// The progressive photos of the shared camera corpus (skipped when it is absent), damaged ones
// among them, on a full-HD screen and at their own size.
TEST(ScanSplit, CameraPhotosDrawAlikeWithSharedScans)
{
    const QDir corpus(QStringLiteral(ORVALUNE_EXIF_CORPUS));
    const QStringList names = corpus.entryList({"*.jpg", "*.JPG", "*.jpeg"}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        GTEST_SKIP() << "no camera corpus at " << ORVALUNE_EXIF_CORPUS;
    int shared = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray jpeg = file.readAll();
        // The search covers the whole file, so a match inside metadata also lets a photo through.
        // It is then compared like the others.
        if (!jpeg.contains(QByteArray("\xFF\xC2", 2)))
            continue;  // no progressive frame header
        for (const bool zoom : {true, false}) {
            QImage one(1920, 1080, QImage::Format_RGB32);
            QImage two(1920, 1080, QImage::Format_RGB32);
            const decoder::RenderResult single = decoder::RenderJpegData(jpeg, DecodeMode::Fast, zoom, one, {1, {}});
            const decoder::RenderResult split =
                decoder::RenderJpegData(jpeg, DecodeMode::Fast, zoom, two, {2, {}, false});
            // Damaged photos may fail to decode, so only agreement between the two renders is
            // required.
            EXPECT_EQ(split.Decoded, single.Decoded);
            EXPECT_TRUE(one == two);
            // Adds 1 for each render that was really split, so one photo can count twice.
            shared += split.Bands == 2 && single.Scans > 1;
        }
    }
    // Without this the test would pass even if no photo were ever split.
    EXPECT_GT(shared, 0);
}
