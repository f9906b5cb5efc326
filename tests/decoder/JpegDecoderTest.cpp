#include "decoder/JpegDecoder.h"
#include "CancelAtAnyMoment.h"
#include "decoder/FitRect.h"
#include "decoder/ScreenPicture.h"
#include "support/QStringPrint.h"
#include "support/TestJpeg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <set>
#include <thread>

#include <gtest/gtest.h>

using decoder::DecodeMode;
using testsupport::JpegKind;
using testsupport::JpegOptions;

namespace {

// Plain libjpeg: the whole picture decoded at full size with the viewer's settings, as the
// reference the streamed, sampled output must match exactly.
struct ErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf JumpBack;
};

struct Reference {
    int Width = 0;
    int Height = 0;
    std::vector<QRgb> Pixels;
};

bool RunReference(jpeg_decompress_struct* cinfo, ErrorManager* err, const QByteArray& jpeg, decoder::DecodeMode mode,
                  Reference* out, std::vector<JSAMPLE>* row)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(cinfo, TRUE);
    const bool quality = mode == decoder::DecodeMode::Quality;
    cinfo->dct_method = quality ? JDCT_FLOAT : JDCT_IFAST;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->do_block_smoothing = TRUE;
    const bool gray = cinfo->num_components == 1;
    cinfo->quantize_colors = gray ? TRUE : FALSE;
    cinfo->desired_number_of_colors = 236;
    cinfo->two_pass_quantize = quality ? TRUE : FALSE;
    cinfo->dither_mode = quality ? JDITHER_FS : JDITHER_ORDERED;
    jpeg_start_decompress(cinfo);
    out->Width = int(cinfo->output_width);
    out->Height = int(cinfo->output_height);
    out->Pixels.resize(std::size_t(out->Width) * out->Height);
    row->resize(std::size_t(out->Width) * cinfo->output_components);
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = int(cinfo->output_scanline);
        JSAMPROW p = row->data();
        jpeg_read_scanlines(cinfo, &p, 1);
        for (int x = 0; x < out->Width; ++x) {
            QRgb& pixel = out->Pixels[std::size_t(y) * out->Width + x];
            if (gray) {
                const int v = cinfo->colormap[0][(*row)[x]];
                pixel = qRgb(v, v, v);
            } else {
                pixel = qRgb((*row)[3 * x], (*row)[3 * x + 1], (*row)[3 * x + 2]);
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

Reference ReferenceDecode(const QByteArray& jpeg, decoder::DecodeMode mode)
{
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->JumpBack, 1); };
    jpeg_create_decompress(&cinfo);
    Reference ref;
    std::vector<JSAMPLE> row;
    const bool ok = RunReference(&cinfo, &err, jpeg, mode, &ref, &row);
    jpeg_destroy_decompress(&cinfo);
    EXPECT_TRUE(ok);
    return ref;
}

// Counts pixels of `screen` that differ from the reference sampled by the viewer's rule
// (column x of a target tw wide takes source column (2x+1)*w/(2tw)), and checks the border is black.
int CountMismatches(const QImage& screen, const Reference& ref, bool zoom)
{
    const decoder::FitRectangle r = decoder::FitRect(ref.Width, ref.Height, screen.width(), screen.height(), zoom);
    int mismatches = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            QRgb want = qRgb(0, 0, 0);
            if (x >= r.Left && x < r.Left + r.Width && y >= r.Top && y < r.Top + r.Height) {
                const long long sx = (2LL * (x - r.Left) + 1) * ref.Width / (2LL * r.Width);
                const long long sy = (2LL * (y - r.Top) + 1) * ref.Height / (2LL * r.Height);
                want = ref.Pixels[std::size_t(sy) * ref.Width + std::size_t(sx)];
            }
            if ((screen.pixel(x, y) | 0xFF000000u) != (want | 0xFF000000u))
                ++mismatches;
        }
    }
    return mismatches;
}

class DecoderTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = Dir.filePath(name);
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }

    QTemporaryDir Dir;
};

// Changes the picture size that a frame header (SOF0 or SOF2) claims.
QByteArray WithClaimedSize(QByteArray jpeg, int width, int height)
{
    for (qsizetype i = 2; i + 8 < jpeg.size(); ++i) {
        const uchar marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// Appends `copies` more copies of the last scan (from its SOS marker to the end-of-image
// marker): a few bytes each, as in a file forged to keep a decoder busy.
QByteArray WithRepeatedLastScan(const QByteArray& jpeg, int copies)
{
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    if (lastScan < 0 || end < lastScan) {
        ADD_FAILURE() << "no scan";
        return jpeg;
    }
    const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
    return jpeg.left(end) + scan.repeated(copies) + jpeg.mid(end);
}

// `copies` more copies of scan `index` (0: the first) just before the end-of-image marker.
QByteArray WithRepeatedScan(const QByteArray& jpeg, int index, int copies)
{
    std::vector<qsizetype> starts;
    for (qsizetype at = jpeg.indexOf("\xFF\xDA"); at >= 0; at = jpeg.indexOf("\xFF\xDA", at + 2))
        starts.push_back(at);
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    if (index >= qsizetype(starts.size()) || end < starts.back()) {
        ADD_FAILURE() << "no scan " << index;
        return jpeg;
    }
    starts.push_back(end);
    const QByteArray scan = jpeg.mid(starts[size_t(index)], starts[size_t(index) + 1] - starts[size_t(index)]);
    return jpeg.left(end) + scan.repeated(copies) + jpeg.mid(end);
}

}  // namespace

TEST_F(DecoderTest, StreamedSamplingEqualsFullDecodeThenSampling)
{
    struct Case {
        const char* name;
        JpegOptions options;
        decoder::DecodeMode mode;
        QSize screen;
        bool zoom;
    };
    // clang-format off
    const Case cases[] = {
        {"rgb fast enlarged", {}, decoder::DecodeMode::Fast, {640, 480}, true},
        {"rgb quality enlarged", {}, decoder::DecodeMode::Quality, {640, 480}, true},
        {"rgb fast reduced", {}, decoder::DecodeMode::Fast, {101, 77}, true},
        {"rgb fast own size", {}, decoder::DecodeMode::Fast, {640, 480}, false},
        {"progressive fast", {JpegKind::Rgb, 85, true}, decoder::DecodeMode::Fast, {333, 250}, true},
        {"progressive quality", {JpegKind::Rgb, 85, true}, decoder::DecodeMode::Quality, {333, 250}, true},
        {"gray fast (ordered dither)", {JpegKind::Gray}, decoder::DecodeMode::Fast, {640, 480}, true},
        {"gray quality (two-pass Floyd-Steinberg)", {JpegKind::Gray}, decoder::DecodeMode::Quality, {200, 100}, true},
    };
    // clang-format on
    const QImage picture = testsupport::GradientImage(301, 203);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = testsupport::MakeJpeg(picture, c.options);
        const QString path = Write("t.jpg", jpeg);
        QImage screen(c.screen, QImage::Format_RGB32);
        const decoder::RenderResult result = decoder::RenderJpegFile(path, c.mode, c.zoom, screen);
        EXPECT_TRUE(result.HeaderRead);
        EXPECT_TRUE(result.Decoded);
        EXPECT_EQ(result.Width, 301);
        EXPECT_EQ(result.Height, 203);
        EXPECT_EQ(CountMismatches(screen, ReferenceDecode(jpeg, c.mode), c.zoom), 0);
    }
}

TEST_F(DecoderTest, GrayFilesAreQuantisedTo236Levels)
{
    const QString path = Write("g.jpg", testsupport::MakeJpeg(testsupport::GradientImage(256, 64), {JpegKind::Gray}));
    QImage screen(256, 64, QImage::Format_RGB32);
    ASSERT_TRUE(decoder::RenderJpegFile(path, decoder::DecodeMode::Fast, true, screen).Decoded);
    QSet<QRgb> levels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            levels.insert(screen.pixel(x, y));
    EXPECT_LE(levels.size(), 236);
    EXPECT_GT(levels.size(), 100);
}

TEST_F(DecoderTest, FullSizeDecodeEqualsReference)
{
    const QByteArray jpeg = testsupport::MakeJpeg(testsupport::GradientImage(97, 61));
    const QImage image = decoder::DecodeJpegFile(Write("f.jpg", jpeg), decoder::DecodeMode::Fast);
    ASSERT_EQ(image.size(), QSize(97, 61));
    EXPECT_EQ(CountMismatches(image, ReferenceDecode(jpeg, decoder::DecodeMode::Fast), true), 0);
}

TEST_F(DecoderTest, BadFilesGiveNoPicture)
{
    const QByteArray good = testsupport::MakeSolidJpeg(64, 64, Qt::red);
    QByteArray damagedHeader = good;
    damagedHeader[damagedHeader.indexOf("\xFF\xC0") + 4] = char(7);  // a sample precision libjpeg refuses
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"empty", {}},
        {"not a jpeg", QByteArray("GIF89a not a jpeg at all")},
        {"start of image only", QByteArray("\xFF\xD8", 2)},
        {"damaged header", damagedHeader},
        {"cut inside the header", good.left(40)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage screen(64, 48, QImage::Format_RGB32);
        screen.fill(Qt::white);
        const decoder::RenderResult result =
            decoder::RenderJpegFile(Write("bad.jpg", c.bytes), decoder::DecodeMode::Fast, true, screen);
        EXPECT_FALSE(result.HeaderRead && result.Decoded);
        EXPECT_EQ(screen.pixel(10, 10), qRgb(0, 0, 0));
        EXPECT_TRUE(decoder::DecodeJpegFile(Dir.filePath("bad.jpg"), decoder::DecodeMode::Fast).isNull());
    }
    QImage screen(64, 48, QImage::Format_RGB32);
    EXPECT_FALSE(
        decoder::RenderJpegFile(Dir.filePath("missing.jpg"), decoder::DecodeMode::Fast, true, screen).HeaderRead);
}

TEST_F(DecoderTest, CutPictureDataShowsWhatWasDecodedWithAGreyTail)
{
    QImage picture = testsupport::GradientImage(64, 256);
    picture.fill(QColor(200, 0, 0));
    for (int y = 0; y < 256; y += 2)
        for (int x = 0; x < 64; x += 3)
            picture.setPixel(x, y, qRgb(255, 255, 255));  // detail, so the picture data dwarfs the header
    const QByteArray full = testsupport::MakeJpeg(picture, {JpegKind::Rgb, 95});
    const QString path = Write("cut.jpg", full.left(full.size() * 6 / 10));
    QImage screen(64, 256, QImage::Format_RGB32);
    const decoder::RenderResult result = decoder::RenderJpegFile(path, decoder::DecodeMode::Fast, false, screen);
    ASSERT_TRUE(result.HeaderRead);
    EXPECT_TRUE(result.Decoded);
    EXPECT_GT(qRed(screen.pixel(32, 4)), 150);
    const QRgb tail = screen.pixel(32, 250);
    EXPECT_NEAR(qRed(tail), 128, 10);
    EXPECT_NEAR(qGreen(tail), 128, 10);
}

TEST_F(DecoderTest, FourComponentFilesAreConverted)
{
    const QColor colour(200, 40, 90);
    for (JpegKind kind : {JpegKind::Cmyk, JpegKind::AdobeInvertedCmyk, JpegKind::Ycck}) {
        SCOPED_TRACE(int(kind));
        const QString path = Write("cmyk.jpg", testsupport::MakeSolidJpeg(32, 32, colour, {kind, 95}));
        QImage screen(32, 32, QImage::Format_RGB32);
        ASSERT_TRUE(decoder::RenderJpegFile(path, decoder::DecodeMode::Fast, true, screen).Decoded);
        const QRgb p = screen.pixel(16, 16);
        EXPECT_NEAR(qRed(p), colour.red(), 6);
        EXPECT_NEAR(qGreen(p), colour.green(), 6);
        EXPECT_NEAR(qBlue(p), colour.blue(), 6);
    }
}

TEST_F(DecoderTest, EnormousHeadersAreRefusedWithoutExhaustingMemory)
{
    const QByteArray small = testsupport::MakeSolidJpeg(64, 64, Qt::green);
    const QByteArray smallProgressive = testsupport::MakeSolidJpeg(64, 64, Qt::green, {JpegKind::Rgb, 90, true});
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"baseline 65000 x 65000", WithClaimedSize(small, 65000, 65000)},
        {"progressive 65000 x 65000", WithClaimedSize(smallProgressive, 65000, 65000)},
        // Under the pixel limit, but its coefficient buffer would need gigabytes.
        {"progressive 30000 x 30000", WithClaimedSize(smallProgressive, 30000, 30000)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write("huge.jpg", c.bytes);
        QImage screen(320, 240, QImage::Format_RGB32);
        const decoder::RenderResult result = decoder::RenderJpegFile(path, decoder::DecodeMode::Fast, true, screen);
        EXPECT_FALSE(result.Decoded);
        EXPECT_TRUE(decoder::DecodeJpegFile(path, decoder::DecodeMode::Fast).isNull());
    }
}

TEST_F(DecoderTest, ScreenPictureShowsTheLogoForFailuresAndSizeOtherwise)
{
    QImage logo(20, 10, QImage::Format_RGB32);
    logo.fill(Qt::yellow);
    QImage screen(200, 100, QImage::Format_RGB32);
    EXPECT_EQ(decoder::RenderScreenPicture("", decoder::DecodeMode::Fast, true, logo, screen), QString());
    EXPECT_EQ(screen.pixel(90, 19), qRgb(255, 255, 0));  // logo at (90, 19)
    EXPECT_EQ(screen.pixel(89, 19), qRgb(0, 0, 0));

    const QString empty = Write("empty.jpg", {});
    EXPECT_EQ(decoder::RenderScreenPicture(empty, decoder::DecodeMode::Fast, true, logo, screen), QString());
    EXPECT_EQ(screen.pixel(90, 19), qRgb(255, 255, 0));

    const QString wide = Write("wide.jpg", testsupport::MakeSolidJpeg(10000, 1, Qt::white));
    EXPECT_EQ(decoder::RenderScreenPicture(wide, decoder::DecodeMode::Fast, true, logo, screen), u" (10000x1)"_qs);
    EXPECT_EQ(screen.pixel(100, 50), qRgb(0, 0, 0));  // nothing of a 0-row picture is drawn
}

TEST_F(DecoderTest, ScanHeavyFilesShowWhatTheirFirstScansDecoded)
{
    const JpegOptions progressive{JpegKind::Rgb, 90, true};
    const QByteArray red = testsupport::MakeSolidJpeg(64, 64, QColor(200, 30, 30), progressive);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool cut;
    };
    // clang-format off
    const Case cases[] = {
        {"20 extra scans", WithRepeatedLastScan(red, 20), false},
        {"more scans than any encoder writes", WithRepeatedLastScan(red, decoder::MaxScans + 10), true},
        // Under the scan limit, but each empty scan passes over a picture of 16 million pixels.
        {"too much work for its size", WithRepeatedLastScan(WithClaimedSize(red, 4000, 4000), 300), true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 16 * 1024);
        const QString path = Write("scans.jpg", c.bytes);
        QImage screen(400, 400, QImage::Format_RGB32);
        const decoder::RenderResult result = decoder::RenderJpegFile(path, decoder::DecodeMode::Fast, true, screen);
        EXPECT_TRUE(result.Decoded);
        EXPECT_EQ(result.Cut, c.cut);
        EXPECT_FALSE(result.Cancelled);
        const QRgb corner = screen.pixel(0, 0);  // inside the 64 x 64 pixels the file holds data for
        EXPECT_NEAR(qRed(corner), 200, 12);
        EXPECT_NEAR(qGreen(corner), 30, 12);
        EXPECT_FALSE(decoder::DecodeJpegFile(path, decoder::DecodeMode::Quality).isNull());
    }
}

TEST_F(DecoderTest, APhotoWithThousandsOfScansCostsAFewDecodesOfItsSize)
{
    // Libjpeg's progressive script: 10 scans, the first the DC of all components, the last a
    // refinement of the luminance's AC.
    const JpegOptions progressive{JpegKind::Rgb, 90, true};
    const QByteArray photo = testsupport::MakeJpeg(testsupport::GradientImage(1024, 768), progressive);
    QImage screen(512, 384, QImage::Format_RGB32);
    const decoder::RenderResult normal = decoder::RenderJpegData(photo, decoder::DecodeMode::Fast, true, screen);
    ASSERT_TRUE(normal.Decoded);
    EXPECT_FALSE(normal.Cut);
    EXPECT_EQ(normal.Scans, 10);
    const QImage whole = screen.copy();
    const qint64 blocks = 1024 / 8 * 768 / 8 * 3 / 2;  // 4:2:0: the chroma has a quarter each
    struct Case {
        const char* name;
        int scan;
    };
    const Case cases[] = {{"5000 copies of the DC scan", 0}, {"5000 copies of the last refinement", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray heavy = WithRepeatedScan(photo, c.scan, 5000);
        const decoder::RenderResult result = decoder::RenderJpegData(heavy, decoder::DecodeMode::Fast, true, screen);
        EXPECT_TRUE(result.Decoded);
        EXPECT_TRUE(result.Cut);
        EXPECT_LE(result.Scans, decoder::MaxScans + 1);
        // Work, not time: the decoder stops within a row of blocks past its budget, a few
        // decodes of the photo, however many scans follow.
        EXPECT_LE(result.BlocksRead, decoder::MinBlockPasses * blocks + 1024 / 8 * 3);
        EXPECT_LE(result.BlocksRead, 4 * normal.BlocksRead);
        // The scans before the copies made the whole picture; a copy read over them changes
        // their coefficients a little, not the picture.
        EXPECT_NEAR(qRed(screen.pixel(256, 192)), qRed(whole.pixel(256, 192)), 16);
        EXPECT_NEAR(qGreen(screen.pixel(256, 192)), qGreen(whole.pixel(256, 192)), 16);
    }
}

TEST_F(DecoderTest, CancelledDecodeStopsAndSaysSo)
{
    const QString path = Write("c.jpg", testsupport::MakeJpeg(testsupport::GradientImage(640, 480)));
    for (const JpegOptions& options : {JpegOptions{}, JpegOptions{JpegKind::Rgb, 90, true}}) {
        SCOPED_TRACE(options.Progressive);
        ASSERT_TRUE(testsupport::WriteFile(path, testsupport::MakeJpeg(testsupport::GradientImage(640, 480), options)));
        decoder::CancelFlag cancel{true};
        QImage screen(64, 48, QImage::Format_RGB32);
        const decoder::RenderResult result =
            decoder::RenderJpegFile(path, decoder::DecodeMode::Quality, true, screen, &cancel);
        EXPECT_TRUE(result.Cancelled);
        EXPECT_FALSE(result.Decoded);

        cancel = false;
        EXPECT_TRUE(decoder::RenderJpegFile(path, decoder::DecodeMode::Quality, true, screen, &cancel).Decoded);
    }
}

namespace {

// A gradient with fine noise: its picture data is dense like a photo's, so the bands' decoders
// have real entropy-coded data to pass over.
QImage NoisyImage(int w, int h)
{
    QImage image = testsupport::GradientImage(w, h);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27);  // 0..31
            const QRgb p = image.pixel(x, y);
            image.setPixel(x, y, qRgb((qRed(p) + noise) & 0xFF, (qGreen(p) + 2 * noise) & 0xFF, qBlue(p) ^ noise));
        }
    }
    return image;
}

// Renders `jpeg` at full size with one decoder and with `bands`; the pixels that differ.
int BandedMismatches(const QByteArray& jpeg, decoder::DecodeMode mode, QSize screen, const decoder::BandOptions& bands,
                     decoder::RenderResult* banded)
{
    QImage one(screen, QImage::Format_RGB32);
    QImage split(screen, QImage::Format_RGB32);
    const decoder::RenderResult single = decoder::RenderJpegData(jpeg, mode, false, one, {1, {}});
    *banded = decoder::RenderJpegData(jpeg, mode, false, split, bands);
    EXPECT_EQ(single.Bands, 1);
    EXPECT_EQ(single.Decoded, banded->Decoded);
    EXPECT_EQ(single.Cut, banded->Cut);
    int mismatches = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(one.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(split.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            mismatches += a[x] != b[x];
    }
    return mismatches;
}

// Where a second band given `row` starts: gray files are dithered in a 16-row pattern, so their
// bands start on multiples of 16.
int FirstBandRow(int row, JpegKind kind)
{
    return kind == JpegKind::Gray ? (row + 15) / 16 * 16 : row;
}

}  // namespace

TEST(JpegBands, BandedRendersEqualOneDecoder)
{
    using testsupport::Chroma;
    struct Picture {
        const char* name;
        int w, h;
        JpegOptions options;
        bool bandable;  // for the fast setting; quality adds Floyd-Steinberg to gray files
    };
    // clang-format off
    const Picture pictures[] = {
        {"4:2:0, height not a multiple of its 16-row blocks", 301, 203, {}, true},
        {"4:2:2", 301, 203, {JpegKind::Rgb, 90, false, 0, Chroma::S422}, true},
        {"4:4:4", 301, 203, {JpegKind::Rgb, 90, false, 0, Chroma::S444}, true},
        {"4:4:0", 301, 203, {JpegKind::Rgb, 90, false, 0, Chroma::S440}, true},
        {"restart marker every row of blocks", 301, 203, {JpegKind::Rgb, 90, false, 1}, true},
        {"restart marker every 3 rows of blocks", 301, 203, {JpegKind::Rgb, 90, false, 3}, true},
        {"gray (ordered dithering)", 301, 203, {JpegKind::Gray}, true},
        {"CMYK", 120, 77, {JpegKind::Cmyk}, true},
        {"YCCK", 120, 77, {JpegKind::Ycck}, true},
        {"fewer rows than bands", 37, 3, {}, true},
        {"one row of blocks", 64, 16, {}, true},
        {"progressive: no bands (its scans may be shared)", 301, 203, {JpegKind::Rgb, 85, true}, false},
    };
    struct Plan {
        const char* name;
        decoder::BandOptions options;
        bool fixed;
    };
    const Plan plans[] = {
        {"measured, 2 bands", {2, {}, true, true, false}, false},
        {"measured, 3 bands", {3, {}}, false},
        {"measured, 4 bands", {4, {}}, false},
        {"second band from row 1", {0, {1}}, true},
        {"second band from the middle", {0, {101}}, true},
        {"three bands at block rows", {0, {16, 48}}, true},
        {"three bands inside block rows", {0, {7, 133}}, true},
        {"last band is the last row", {0, {202}}, true},
        {"bands past the end", {0, {2, 500, 900}}, true},
    };
    // clang-format on
    for (const Picture& p : pictures) {
        const QByteArray jpeg = testsupport::MakeJpeg(NoisyImage(p.w, p.h), p.options);
        ASSERT_FALSE(jpeg.isEmpty()) << p.name;
        for (const decoder::DecodeMode mode : {decoder::DecodeMode::Fast, decoder::DecodeMode::Quality}) {
            const bool bandable =
                p.bandable && !(mode == decoder::DecodeMode::Quality && p.options.Kind == JpegKind::Gray);
            for (const Plan& plan : plans) {
                SCOPED_TRACE(std::string(p.name) + ", " + plan.name
                             + (mode == decoder::DecodeMode::Fast ? ", fast" : ", quality"));
                decoder::RenderResult banded;
                EXPECT_EQ(BandedMismatches(jpeg, mode, {p.w, p.h}, plan.options, &banded), 0);
                EXPECT_TRUE(banded.Decoded);
                if (!bandable) {
                    EXPECT_LE(banded.Bands, p.options.Progressive ? 2 : 1);
                } else if (plan.fixed && FirstBandRow(plan.options.FirstRows.front(), p.options.Kind) < p.h) {
                    EXPECT_GT(banded.Bands, 1);
                }
            }
        }
    }
}

TEST(JpegBands, RestartMarkersLetBandsBeginWithoutPassingOverTheRowsAbove)
{
    using testsupport::Chroma;
    struct Case {
        const char* name;
        JpegOptions options;
        decoder::BandOptions bands;
    };
    // clang-format off
    const Case cases[] = {
        {"marker every row, fixed", {JpegKind::Rgb, 90, false, 1}, {0, {64, 112}}},
        {"marker every 3 rows, fixed", {JpegKind::Rgb, 90, false, 3}, {0, {64, 112}}},
        {"marker every row, measured", {JpegKind::Rgb, 90, false, 1}, {2, {}}},
        {"marker every row, measured, 4 bands", {JpegKind::Rgb, 90, false, 1}, {4, {}}},
        {"4:4:4, marker every row", {JpegKind::Rgb, 90, false, 1, Chroma::S444}, {0, {40, 120}}},
        {"4:2:2, marker every 2 rows", {JpegKind::Rgb, 90, false, 2, Chroma::S422}, {0, {24, 120}}},
        {"gray, marker every row", {JpegKind::Gray, 90, false, 1}, {0, {64, 112}}},
        {"CMYK, marker every row", {JpegKind::Cmyk, 90, false, 1}, {0, {64, 112}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = testsupport::MakeJpeg(NoisyImage(150, 203), c.options);
        for (const decoder::DecodeMode mode : {decoder::DecodeMode::Fast, decoder::DecodeMode::Quality}) {
            if (mode == decoder::DecodeMode::Quality && c.options.Kind == JpegKind::Gray)
                continue;  // Floyd-Steinberg: one decoder
            QImage one(150, 203, QImage::Format_RGB32);
            QImage split(150, 203, QImage::Format_RGB32);
            ASSERT_TRUE(decoder::RenderJpegData(jpeg, mode, false, one, {1, {}}).Decoded);
            std::vector<decoder::BandCost> costs;
            const decoder::RenderResult result = decoder::RenderJpegData(jpeg, mode, false, split, c.bands, &costs);
            EXPECT_TRUE(result.Decoded);
            EXPECT_EQ(split, one);
            if (c.bands.FirstRows.empty())
                continue;  // measured: the first band may be done before the others begin
            ASSERT_EQ(costs.size(), c.bands.FirstRows.size() + 1);
            for (std::size_t i = 1; i < costs.size(); ++i)
                EXPECT_TRUE(costs[i].Restart) << "band " << i << " from row " << costs[i].FirstRow;
        }
    }
}

TEST(JpegBands, CutFilesShowTheSameGreyTail)
{
    const QByteArray full = testsupport::MakeJpeg(NoisyImage(200, 300), {JpegKind::Rgb, 95});
    for (const double keep : {0.3, 0.7, 0.98}) {
        SCOPED_TRACE(keep);
        decoder::RenderResult banded;
        EXPECT_EQ(BandedMismatches(full.left(qsizetype(full.size() * keep)), decoder::DecodeMode::Fast, {200, 300},
                                   {0, {64, 160}}, &banded),
                  0);
        EXPECT_TRUE(banded.Decoded);
    }
}

TEST(JpegBands, CancelledBandedRenderStopsEveryBand)
{
    const QByteArray jpeg = testsupport::MakeJpeg(NoisyImage(640, 480));
    decoder::CancelFlag cancel{true};
    QImage screen(64, 48, QImage::Format_RGB32);
    for (const decoder::BandOptions& bands :
         {decoder::BandOptions{3, {}}, decoder::BandOptions{0, {160, 320}}, decoder::BandOptions{2, {}}}) {
        const decoder::RenderResult result =
            decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, true, screen, bands, nullptr, &cancel);
        EXPECT_TRUE(result.Cancelled);
        EXPECT_FALSE(result.Decoded);
    }
}

// Two decoders on a colour picture without restart markers: one entropy-decodes it, the other takes
// its coefficients and draws. Whatever the picture, its damage and the rows skipped, the screen
// is the same as from one decoder.
TEST(JpegEntropySplit, SplitRendersEqualOneDecoder)
{
    using testsupport::Chroma;
    using testsupport::MakeJpeg;
    const QByteArray plain = MakeJpeg(NoisyImage(301, 203));
    QByteArray damaged = plain;
    for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 60; i += 7)
        damaged[i] = char(damaged[i] ^ 0x5A);
    struct Picture {
        const char* name;
        QByteArray jpeg;
        bool splits;
    };
    // clang-format off
    const Picture pictures[] = {
        {"4:2:0, height not a multiple of its rows of blocks", plain, true},
        {"4:2:2", MakeJpeg(NoisyImage(301, 203), {JpegKind::Rgb, 90, false, 0, Chroma::S422}), true},
        {"4:4:4", MakeJpeg(NoisyImage(301, 203), {JpegKind::Rgb, 90, false, 0, Chroma::S444}), true},
        {"4:4:0", MakeJpeg(NoisyImage(301, 203), {JpegKind::Rgb, 90, false, 0, Chroma::S440}), true},
        {"CMYK", MakeJpeg(NoisyImage(120, 77), {JpegKind::Cmyk}), true},
        {"YCCK", MakeJpeg(NoisyImage(120, 77), {JpegKind::Ycck}), true},
        {"one row of blocks", MakeJpeg(NoisyImage(64, 16)), true},
        {"tiny", MakeJpeg(NoisyImage(5, 3)), true},
        {"cut in the middle", plain.left(plain.size() / 2), true},
        {"damaged in the middle", damaged, true},
        {"restart markers: bands", MakeJpeg(NoisyImage(301, 203), {JpegKind::Rgb, 90, false, 1}), false},
        {"gray: bands or one decoder", MakeJpeg(NoisyImage(301, 203), {JpegKind::Gray}), false},
        {"progressive: scans shared", MakeJpeg(NoisyImage(301, 203), {JpegKind::Rgb, 85, true}), true},
    };
    // clang-format on
    const QSize screens[] = {{301, 203}, {97, 61}, {640, 480}};
    for (const Picture& p : pictures) {
        ASSERT_FALSE(p.jpeg.isEmpty()) << p.name;
        for (const decoder::DecodeMode mode : {decoder::DecodeMode::Fast, decoder::DecodeMode::Quality}) {
            for (const QSize screen : screens) {
                for (const bool skip : {true, false}) {
                    SCOPED_TRACE(std::string(p.name) + (mode == decoder::DecodeMode::Fast ? ", fast" : ", quality")
                                 + ", screen " + std::to_string(screen.width()) + "x" + std::to_string(screen.height())
                                 + (skip ? "" : ", every row"));
                    QImage one(screen, QImage::Format_RGB32);
                    QImage two(screen, QImage::Format_RGB32);
                    const decoder::RenderResult single =
                        decoder::RenderJpegData(p.jpeg, mode, true, one, {1, {}, true, skip});
                    std::vector<decoder::BandCost> costs;
                    const decoder::RenderResult split =
                        decoder::RenderJpegData(p.jpeg, mode, true, two, {2, {}, false, skip}, &costs);
                    EXPECT_TRUE(split.Decoded);
                    EXPECT_EQ(single.Decoded, split.Decoded);
                    EXPECT_TRUE(one == two);
                    // The entropy decoder draws no rows.
                    const bool wasSplit = split.Bands == 2 && costs.size() == 2 && costs[1].Rows == 0;
                    EXPECT_EQ(wasSplit, p.splits);
                }
            }
        }
    }
}

// A cancel at any moment ends both threads, whichever of them waits for the other: the render
// returns, cancelled or, when the cancel came too late, with the whole picture.
TEST(JpegEntropySplit, ACancelAtAnyMomentEndsBothThreads)
{
    ExpectACancelAtAnyMomentEndsTheRender(testsupport::MakeJpeg(NoisyImage(1600, 1200)), {2, {}, false});
}

// Bands are for cores nothing else needs. A render started while another runs takes only the
// cores left free; a band whose thread must share its core with busy programs leaves its rows
// to the band above. The picture is the same either way.
TEST(JpegBands, BandsBackOffWhenTheCoresAreBusy)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const QByteArray jpeg = testsupport::MakeJpeg(NoisyImage(1600, 1200));
    QImage one(400, 300, QImage::Format_RGB32);
    ASSERT_TRUE(decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, true, one, {1, {}}).Decoded);
    const auto sameAsOneDecoder = [&](const decoder::BandOptions& bands) {
        QImage split(400, 300, QImage::Format_RGB32);
        const decoder::RenderResult result =
            decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, true, split, bands);
        EXPECT_TRUE(result.Decoded);
        EXPECT_TRUE(split == one);
        return result.Bands;
    };
    {
        SCOPED_TRACE("another render runs");
        std::atomic<bool> stop{false};
        std::atomic<int> rendered{0};
        std::thread other([&] {
            QImage screen(400, 300, QImage::Format_RGB32);
            while (!stop) {
                (void)decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, true, screen);
                ++rendered;
            }
        });
        while (rendered == 0)
            std::this_thread::yield();
        for (int i = 0; i < 3; ++i)  // the cores left, whatever the bands measure
            EXPECT_LE(sameAsOneDecoder({0, {}, false}), std::max(1, cores - 1));
        stop = true;
        other.join();
    }
    {
        SCOPED_TRACE("busy loops on every core");
        std::atomic<bool> stop{false};
        std::vector<std::thread> spinners;
        for (int i = 0; i < cores; ++i)
            spinners.emplace_back([&stop] {
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
        for (int i = 0; i < 3; ++i)
            (void)sameAsOneDecoder({2, {}});
        // A band of a fixed plan has no band above to leave its rows to: it decodes them
        // however little of a core it gets, also where it begins at a restart marker.
        const QByteArray marked = testsupport::MakeJpeg(NoisyImage(4000, 3000), {JpegKind::Rgb, 90, false, 1});
        QImage whole(600, 450, QImage::Format_RGB32);
        ASSERT_TRUE(decoder::RenderJpegData(marked, decoder::DecodeMode::Fast, true, whole, {1, {}}).Decoded);
        for (int i = 0; i < 3; ++i) {
            QImage split(600, 450, QImage::Format_RGB32);
            EXPECT_TRUE(
                decoder::RenderJpegData(marked, decoder::DecodeMode::Fast, true, split, {0, {1000, 2000}}).Decoded);
            EXPECT_TRUE(split == whole);
        }
        stop = true;
        for (std::thread& spinner : spinners)
            spinner.join();
    }
}

// The camera photos of the shared corpus (skipped when it is absent), each cut into three bands
// and into measured ones. Large photos are compared at a quarter of their size, which still
// samples every few rows around the band edges.
TEST(JpegBands, CameraPhotosDecodeAlikeInBands)
{
    const QDir corpus(QStringLiteral(ORVALUNE_EXIF_CORPUS));
    const QStringList names = corpus.entryList({"*.jpg", "*.JPG", "*.jpeg"}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        GTEST_SKIP() << "no camera corpus at " << ORVALUNE_EXIF_CORPUS;
    int banded = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray jpeg = file.readAll();
        QImage probe(1, 1, QImage::Format_RGB32);
        const decoder::RenderResult header =
            decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, true, probe, {1, {}});
        if (!header.HeaderRead)
            continue;
        const bool large = qint64(header.Width) * header.Height > 4'000'000;
        const QSize size = large ? QSize(header.Width / 4, header.Height / 4) : QSize(header.Width, header.Height);
        QImage one(size, QImage::Format_RGB32);
        const decoder::RenderResult single =
            decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, false, one, {1, {}});
        for (const decoder::BandOptions& bands :
             {decoder::BandOptions{0, {header.Height / 3, header.Height * 2 / 3}}, decoder::BandOptions{2, {}}}) {
            QImage split(size, QImage::Format_RGB32);
            const decoder::RenderResult result =
                decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, false, split, bands);
            EXPECT_EQ(result.Decoded, single.Decoded);
            EXPECT_TRUE(split == one) << "bands " << bands.Bands;
            banded += result.Bands > 1;
        }
    }
    EXPECT_GT(banded, 0);
}

namespace {

// A render that decodes every row, on one decoder: what a render that skips the rows its
// stretch does not sample must give, byte for byte.
QImage FullRender(const QByteArray& jpeg, decoder::DecodeMode mode, bool zoom, QSize screen)
{
    QImage full(screen, QImage::Format_RGB32);
    EXPECT_TRUE(decoder::RenderJpegData(jpeg, mode, zoom, full, {1, {}, true, false}).Decoded);
    return full;
}

}  // namespace

// Skipping rows leaves out their colour conversion, and where a skip spans whole rows of blocks
// also their transform and upsampling; the sampled rows around them must not notice. Pictures
// of every sampling kind, cut to odd sizes, reduced by a little and by more than a row of blocks
// per screen row, enlarged, on one decoder and in bands.
TEST(JpegSkip, SkippedRowsLeaveTheSampledOnesAsAFullDecodeGivesThem)
{
    using testsupport::Chroma;
    struct Picture {
        const char* name;
        int w, h;
        JpegOptions options;
    };
    // clang-format off
    const Picture pictures[] = {
        {"4:2:0", 301, 203, {}},
        {"4:2:2", 301, 203, {JpegKind::Rgb, 90, false, 0, Chroma::S422}},
        {"4:4:4", 301, 203, {JpegKind::Rgb, 90, false, 0, Chroma::S444}},
        {"4:4:0", 301, 203, {JpegKind::Rgb, 90, false, 0, Chroma::S440}},
        {"4:2:0, restart marker every row of blocks", 301, 203, {JpegKind::Rgb, 90, false, 1}},
        {"4:2:2, restart marker every 3 rows of blocks", 301, 203, {JpegKind::Rgb, 90, false, 3, Chroma::S422}},
        {"gray", 301, 203, {JpegKind::Gray}},
        {"CMYK", 161, 97, {JpegKind::Cmyk}},
        {"YCCK", 161, 97, {JpegKind::Ycck}},
        {"progressive 4:2:0", 301, 203, {JpegKind::Rgb, 85, true}},
        {"progressive 4:4:4", 301, 203, {JpegKind::Rgb, 85, true, 0, Chroma::S444}},
        {"tall, 4:2:0", 97, 1203, {}},
        {"one row of blocks", 64, 16, {}},
        {"tiny", 5, 3, {}},
    };
    const QSize screens[] = {{80, 55}, {1024, 768}, {30, 18}, {7, 5}, {1, 1}};
    const decoder::BandOptions plans[] = {{1, {}}, {0, {48, 130}}, {2, {}, false}};
    // clang-format on
    for (const Picture& p : pictures) {
        const QByteArray jpeg = testsupport::MakeJpeg(NoisyImage(p.w, p.h), p.options);
        ASSERT_FALSE(jpeg.isEmpty()) << p.name;
        for (const decoder::DecodeMode mode : {decoder::DecodeMode::Fast, decoder::DecodeMode::Quality}) {
            for (const QSize screen : screens) {
                for (const bool zoom : {true, false}) {
                    const QImage full = FullRender(jpeg, mode, zoom, screen);
                    for (const decoder::BandOptions& plan : plans) {
                        SCOPED_TRACE(std::string(p.name) + (mode == decoder::DecodeMode::Fast ? ", fast" : ", quality")
                                     + ", screen " + std::to_string(screen.width()) + "x"
                                     + std::to_string(screen.height()) + (zoom ? ", zoom" : "") + ", bands "
                                     + std::to_string(plan.Bands) + "/" + std::to_string(plan.FirstRows.size()));
                        QImage skipped(screen, QImage::Format_RGB32);
                        EXPECT_TRUE(decoder::RenderJpegData(jpeg, mode, zoom, skipped, plan).Decoded);
                        EXPECT_TRUE(skipped == full);
                    }
                }
            }
        }
    }
}

// The sampled rows of a reduced picture fall anywhere in its rows of blocks: some right at the
// start of one, some at its end, some right after a skip that ended a row of blocks early. Every
// screen height from 2 to 70 over pictures with rows of blocks 8 and 16 high, which between
// them sample rows at each place in a row of blocks.
TEST(JpegSkip, SampledRowsAtTheEdgesOfRowsOfBlocks)
{
    using testsupport::Chroma;
    struct Picture {
        const char* name;
        JpegOptions options;
        int blockRows;
    };
    // clang-format off
    const Picture pictures[] = {
        {"4:2:0", {}, 16},
        {"4:4:0", {JpegKind::Rgb, 90, false, 0, Chroma::S440}, 16},
        {"4:4:4", {JpegKind::Rgb, 90, false, 0, Chroma::S444}, 8},
        {"4:2:2, restart markers", {JpegKind::Rgb, 90, false, 2, Chroma::S422}, 8},
    };
    // clang-format on
    for (const Picture& p : pictures) {
        for (const int height : {256, 263}) {
            const QByteArray jpeg = testsupport::MakeJpeg(NoisyImage(40, height), p.options);
            std::set<int> places;  // where in its row of blocks a sampled row stands
            for (int screenHeight = 2; screenHeight <= 70; ++screenHeight) {
                SCOPED_TRACE(std::string(p.name) + ", height " + std::to_string(height) + " onto "
                             + std::to_string(screenHeight));
                const QSize screen(400, screenHeight);
                const decoder::FitRectangle rect = decoder::FitRect(40, height, 400, screenHeight, true);
                for (int y = 0; y < rect.Height; ++y)
                    places.insert(int((2LL * y + 1) * height / (2LL * rect.Height)) % p.blockRows);
                for (const decoder::DecodeMode mode : {decoder::DecodeMode::Fast, decoder::DecodeMode::Quality}) {
                    const QImage full = FullRender(jpeg, mode, true, screen);
                    QImage skipped(screen, QImage::Format_RGB32);
                    EXPECT_TRUE(decoder::RenderJpegData(jpeg, mode, true, skipped, {1, {}}).Decoded);
                    EXPECT_TRUE(skipped == full);
                }
            }
            EXPECT_EQ(int(places.size()), p.blockRows) << p.name;
        }
    }
}

// Cut files and files whose data goes on past the picture end as after a full decode: a skip never
// takes the decoder past the last row, which reads on to the end-of-image marker. A broken marker
// after the picture data leaves the picture whole, on one decoder and in bands alike.
TEST(JpegSkip, CutAndOverlongFilesEndAsAfterAFullDecode)
{
    const QByteArray full = testsupport::MakeJpeg(NoisyImage(400, 300), {JpegKind::Rgb, 95});
    const QByteArray end = full.right(2);
    const QByteArray damagedTail = full.left(full.size() - 2) + QByteArray("\xFF\xC3\x00\x02", 4) + end;
    const QByteArray cutEarly = full.left(full.size() * 3 / 10);
    const QByteArray cutLate = full.left(full.size() * 98 / 100);
    for (const QByteArray& jpeg : {full, cutEarly, cutLate, damagedTail}) {
        // A cut file is compared on one decoder only: in bands, the rows past the cut are drawn by
        // whichever band reaches them first.
        std::vector<decoder::BandOptions> plans{decoder::BandOptions{1, {}}};
        if (jpeg == full || jpeg == damagedTail)
            plans.push_back(decoder::BandOptions{0, {96, 200}, false});
        for (const decoder::BandOptions& plan : plans) {
            QImage all(97, 73, QImage::Format_RGB32);
            QImage skipped(97, 73, QImage::Format_RGB32);
            const decoder::RenderResult a =
                decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, true, all, {1, {}, true, false});
            const decoder::RenderResult b =
                decoder::RenderJpegData(jpeg, decoder::DecodeMode::Fast, true, skipped, plan);
            EXPECT_EQ(a.Decoded, b.Decoded);
            EXPECT_TRUE(all == skipped);
            if (jpeg == damagedTail) {
                QImage whole(97, 73, QImage::Format_RGB32);
                ASSERT_TRUE(decoder::RenderJpegData(full, decoder::DecodeMode::Fast, true, whole, {1, {}}).Decoded);
                EXPECT_TRUE(b.Decoded);
                EXPECT_TRUE(skipped == whole);
            }
        }
    }
}

// The camera photos of the shared corpus (skipped when it is absent): on a full-HD screen fast and
// zoomed as the viewer mostly shows them, and quality at their own size, and on a small screen,
// on one decoder and in bands: skipping rows changes no pixel.
TEST(JpegSkip, CameraPhotosRenderAlikeWithRowsSkipped)
{
    const QDir corpus(QStringLiteral(ORVALUNE_EXIF_CORPUS));
    const QStringList names = corpus.entryList({"*.jpg", "*.JPG", "*.jpeg"}, QDir::Files, QDir::Name);
    if (names.isEmpty())
        GTEST_SKIP() << "no camera corpus at " << ORVALUNE_EXIF_CORPUS;
    struct View {
        decoder::DecodeMode Mode;
        QSize Screen;
        bool Zoom;
    };
    const View views[] = {{decoder::DecodeMode::Fast, {1920, 1080}, true},
                          {decoder::DecodeMode::Quality, {1920, 1080}, false},
                          {decoder::DecodeMode::Fast, {320, 200}, false}};
    int skipping = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray jpeg = file.readAll();
        for (const View& view : views) {
            QImage all(view.Screen, QImage::Format_RGB32);
            const decoder::RenderResult full =
                decoder::RenderJpegData(jpeg, view.Mode, view.Zoom, all, {1, {}, true, false});
            if (!full.HeaderRead)
                break;
            skipping += full.Height > view.Screen.height();
            for (const decoder::BandOptions& plan :
                 {decoder::BandOptions{1, {}}, decoder::BandOptions{0, {full.Height / 3, full.Height * 2 / 3}}}) {
                QImage skipped(view.Screen, QImage::Format_RGB32);
                const decoder::RenderResult result = decoder::RenderJpegData(jpeg, view.Mode, view.Zoom, skipped, plan);
                EXPECT_EQ(result.Decoded, full.Decoded);
                EXPECT_TRUE(skipped == all) << view.Screen.width() << "x" << view.Screen.height()
                                            << (view.Zoom ? " zoomed" : "") << ", bands " << plan.FirstRows.size() + 1;
            }
        }
    }
    EXPECT_GT(skipping, 0);
}
