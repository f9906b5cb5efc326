#include "decoder/BlockArrays.h"
#include "decoder/JpegDecoder.h"
#include "decoder/JpegSetup.h"
#include "support/TestJpeg.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using decoder::DecodeMode;
using testsupport::Chroma;
using testsupport::JpegKind;
using testsupport::JpegOptions;

namespace {

// One full-size decode with the viewer's settings, on libjpeg's own arrays or on ours.
struct DecodeRun {
    bool Own = true;
    DecodeMode Mode = DecodeMode::Fast;
    long Limit = 0;                // max_memory_to_use; 0: none
    int FailAtProgressCall = 0;    // > 0: an error (as a cancel) at that call of the progress monitor
    bool AbortAfterStart = false;  // jpeg_abort_decompress right after jpeg_start_decompress
};

struct Outcome {
    bool Ok = false;
    std::vector<JSAMPLE> Pixels;  // quantised output: the indices, then the colour map
    std::size_t Held = 0;         // our arrays' bytes once decompression started
    std::size_t HeldAtEnd = 0;    // and after the decode finished, was aborted or failed
};

struct FailingProgress {
    jpeg_progress_mgr Pub{};
    int Calls = 0;
    int FailAt = 0;
};

bool CreatePlain(jpeg_decompress_struct* cinfo, decoder::ErrorManager* err)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_create_decompress(cinfo);
    return true;
}

bool Decode(jpeg_decompress_struct* cinfo, decoder::ErrorManager* err, const QByteArray& jpeg, const DecodeRun& run,
            Outcome* out)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(cinfo, TRUE);
    decoder::OutputFormat format;
    decoder::ApplySettings(cinfo, run.Mode, &format);
    jpeg_start_decompress(cinfo);
    out->Held = decoder::OwnBlockArrayBytes(reinterpret_cast<j_common_ptr>(cinfo));
    if (run.AbortAfterStart) {
        jpeg_abort_decompress(cinfo);
        return true;
    }
    const std::size_t stride = std::size_t(cinfo->output_width) * std::size_t(cinfo->output_components);
    out->Pixels.resize(stride * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = out->Pixels.data() + stride * cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    if (cinfo->quantize_colors)
        out->Pixels.insert(out->Pixels.end(), cinfo->colormap[0], cinfo->colormap[0] + cinfo->actual_number_of_colors);
    jpeg_finish_decompress(cinfo);
    return true;
}

Outcome DecodeWith(const QByteArray& jpeg, const DecodeRun& run)
{
    jpeg_decompress_struct cinfo{};
    decoder::ErrorManager err{};
    decoder::UseErrorManager(&cinfo, &err);
    Outcome out;
    if (!(run.Own ? decoder::CreateDecompress(&cinfo, &err) : CreatePlain(&cinfo, &err))) {
        ADD_FAILURE() << "no decompressor";
        return out;
    }
    cinfo.mem->max_memory_to_use = run.Limit;
    FailingProgress progress;
    if (run.FailAtProgressCall > 0) {
        progress.FailAt = run.FailAtProgressCall;
        progress.Pub.progress_monitor = [](j_common_ptr c) {
            auto* p = reinterpret_cast<FailingProgress*>(c->progress);
            if (++p->Calls == p->FailAt)
                (*c->err->error_exit)(c);
        };
        cinfo.progress = &progress.Pub;
    }
    out.Ok = Decode(&cinfo, &err, jpeg, run, &out);
    out.HeldAtEnd = decoder::OwnBlockArrayBytes(reinterpret_cast<j_common_ptr>(&cinfo));
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// A picture with detail in every row, so that every scan carries data all the way down.
QByteArray Photo(int w, int h, const JpegOptions& options)
{
    QImage picture = testsupport::GradientImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = (y * 7) % 5; x < w; x += 5)
            picture.setPixel(x, y, qRgb((x * 13) & 0xFF, (y * 29) & 0xFF, ((x + y) * 7) & 0xFF));
    return testsupport::MakeJpeg(picture, options);
}

// The smallest max_memory_to_use with which the decode succeeds, to within 1 KB.
long SmallestLimit(const QByteArray& jpeg, bool own, DecodeMode mode)
{
    long fails = 1;
    long works = 256L * 1024 * 1024;
    if (!DecodeWith(jpeg, {own, mode, works}).Ok)
        return -1;
    while (works - fails > 1024) {
        const long middle = fails + (works - fails) / 2;
        (DecodeWith(jpeg, {own, mode, middle}).Ok ? works : fails) = middle;
    }
    return works;
}

const JpegOptions Progressive{JpegKind::Rgb, 90, true};
const JpegOptions Progressive444{JpegKind::Rgb, 90, true, 0, Chroma::S444};
const JpegOptions ProgressiveGray{JpegKind::Gray, 90, true};

}  // namespace

TEST(BlockArrays, PicturesDecodeExactlyAsOnLibjpegsOwnArrays)
{
    struct Case {
        const char* name;
        JpegOptions options;
        DecodeMode mode;
        int percentKept;  // of the file; the rest is cut off
    };
    // clang-format off
    const Case cases[] = {
        {"progressive 4:2:0 fast", Progressive, DecodeMode::Fast, 100},
        {"progressive 4:2:0 quality", Progressive, DecodeMode::Quality, 100},
        {"progressive 4:4:4 fast", Progressive444, DecodeMode::Fast, 100},
        {"progressive gray fast", ProgressiveGray, DecodeMode::Fast, 100},
        // The two-pass quantiser keeps the picture in a sample array, which stays libjpeg's.
        {"progressive gray quality", ProgressiveGray, DecodeMode::Quality, 100},
        // Rows of blocks that the later scans never reach must read as zeros.
        {"progressive cut in the first scans", Progressive, DecodeMode::Fast, 20},
        {"progressive cut in the last scans", Progressive, DecodeMode::Fast, 75},
        {"progressive gray quality cut", ProgressiveGray, DecodeMode::Quality, 50},
        {"baseline", {}, DecodeMode::Fast, 100},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray whole = Photo(333, 251, c.options);
        const QByteArray jpeg = whole.left(whole.size() * c.percentKept / 100);
        const Outcome theirs = DecodeWith(jpeg, {false, c.mode});
        const Outcome ours = DecodeWith(jpeg, {true, c.mode});
        ASSERT_TRUE(theirs.Ok);
        EXPECT_TRUE(ours.Ok);
        EXPECT_EQ(ours.Pixels.size(), theirs.Pixels.size());
        EXPECT_TRUE(ours.Pixels == theirs.Pixels);
        EXPECT_EQ(ours.Held > 0, c.options.Progressive);
        EXPECT_EQ(decoder::BlockArrayBytesInUse(), 0u);
    }
}

TEST(BlockArrays, TheMemoryLimitStopsTheSameFilesAsLibjpegs)
{
    struct Case {
        const char* name;
        QByteArray jpeg;
        DecodeMode mode;
    };
    // clang-format off
    const Case cases[] = {
        {"progressive 4:2:0", Photo(640, 480, Progressive), DecodeMode::Fast},
        {"progressive 4:4:4, one row of blocks short", Photo(1001, 409, Progressive444), DecodeMode::Fast},
        {"progressive gray, two-pass quantiser", Photo(640, 480, ProgressiveGray), DecodeMode::Quality},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long theirs = SmallestLimit(c.jpeg, false, c.mode);
        const long ours = SmallestLimit(c.jpeg, true, c.mode);
        ASSERT_GT(theirs, 0);
        // libjpeg counts its pools whole, slack included; we count what was asked of them.
        EXPECT_NEAR(double(ours), double(theirs), 32 * 1024) << "theirs " << theirs << ", ours " << ours;
        for (const long limit : {theirs / 2, theirs - 128 * 1024, theirs + 128 * 1024, 2 * theirs, 0L}) {
            SCOPED_TRACE(limit);
            EXPECT_EQ(DecodeWith(c.jpeg, {true, c.mode, limit}).Ok, DecodeWith(c.jpeg, {false, c.mode, limit}).Ok);
        }
        EXPECT_EQ(decoder::BlockArrayBytesInUse(), 0u);
    }
}

TEST(BlockArrays, MemoryGoesBackOnEveryPath)
{
    const QByteArray photo = Photo(640, 480, Progressive);
    struct Case {
        const char* name;
        QByteArray jpeg;
        DecodeRun run;
        bool ok;
        bool held;
    };
    // clang-format off
    const Case cases[] = {
        {"finished", photo, {true, DecodeMode::Fast}, true, true},
        {"aborted after the start", photo, {true, DecodeMode::Fast, 0, 0, true}, true, true},
        {"error in a scan", photo, {true, DecodeMode::Fast, 0, 200}, false, false},
        {"error in the output", photo, {true, DecodeMode::Fast, 0, 700}, false, true},
        {"over the memory limit", photo, {true, DecodeMode::Fast, 256 * 1024}, false, false},
        {"cut file", photo.left(photo.size() / 2), {true, DecodeMode::Fast}, true, true},
        {"two-pass quantiser", Photo(640, 480, ProgressiveGray), {true, DecodeMode::Quality}, true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = DecodeWith(c.jpeg, c.run);
        EXPECT_EQ(outcome.Ok, c.ok);
        EXPECT_EQ(outcome.Held > 0, c.held);
        if (c.ok) {
            EXPECT_EQ(outcome.HeldAtEnd, 0u);  // jpeg_finish_decompress and jpeg_abort_decompress free them
        }
        EXPECT_EQ(decoder::BlockArrayBytesInUse(), 0u);  // jpeg_destroy_decompress after an error
    }
}

namespace {

// The resident memory of this process in kB, from /proc; 0 where there is none.
long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

}  // namespace

TEST(BlockArrays, RendersInARowKeepNoMemory)
{
    // 25 MB of coefficient arrays a render: a leak shows after a few.
    const QByteArray photo = Photo(3000, 2800, Progressive);
    QImage screen(320, 240, QImage::Format_RGB32);
    long settled = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const decoder::RenderResult result = decoder::RenderJpegData(photo, DecodeMode::Fast, true, screen);
        EXPECT_TRUE(result.Decoded);
        EXPECT_EQ(decoder::BlockArrayBytesInUse(), 0u);
        if (i == 1)
            settled = ResidentKb();
    }
    EXPECT_LT(ResidentKb() - settled, 20 * 1024);
}
