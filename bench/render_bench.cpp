// Times the viewer's rendering of a JPEG into a screen-sized picture against libjpeg's own
// full-size decode of the same file with the same settings (output discarded), interleaved
// in one run so machine noise hits both alike.
//   render_bench FILE.jpg [WxH] [rounds]     prints render_ms=... floor_ms=... ratio=...
//   render_bench --make OUT.jpg WxH          writes a photo-like test JPEG of that size
#include "viewer/JpegDecoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <vector>

namespace {

struct ErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf JumpBack;
};

bool DecodeAll(jpeg_decompress_struct* cinfo, ErrorManager* err, std::FILE* file, std::vector<JSAMPLE>* rows,
               bool entropyOnly)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_stdio_src(cinfo, file);
    jpeg_read_header(cinfo, TRUE);
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->do_block_smoothing = TRUE;
    if (cinfo->num_components == 1) {
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = 236;
        cinfo->dither_mode = JDITHER_ORDERED;
    }
    jpeg_start_decompress(cinfo);
    if (entropyOnly) {
        // Skipping to the very end returns at once; to the last row it entropy-decodes them all.
        jpeg_skip_scanlines(cinfo, cinfo->output_height - 1);
        jpeg_abort_decompress(cinfo);
        return true;
    }
    const int height = cinfo->rec_outbuf_height;
    const std::size_t stride = std::size_t(cinfo->output_width) * cinfo->output_components;
    rows->resize(stride * height);
    std::vector<JSAMPROW> pointers(height);
    for (int i = 0; i < height; ++i)
        pointers[i] = rows->data() + stride * i;
    while (cinfo->output_scanline < cinfo->output_height)
        jpeg_read_scanlines(cinfo, pointers.data(), JDIMENSION(height));
    jpeg_finish_decompress(cinfo);
    return true;
}

// libjpeg alone: the whole picture decoded at full size, nothing kept.
bool FloorDecode(const char* path, bool entropyOnly = false)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->JumpBack, 1); };
    jpeg_create_decompress(&cinfo);
    std::vector<JSAMPLE> rows;
    const bool ok = DecodeAll(&cinfo, &err, file, &rows, entropyOnly);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return ok;
}

bool MakePhoto(const char* path, int w, int h)
{
    // Smooth gradients with fine noise compress roughly like a camera photo at quality 90.
    QImage image(w, h, QImage::Format_RGB888);
    QRandomGenerator random(42);
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int noise = int(random.bounded(24));
            line[3 * x] = uchar((x * 200 / w + noise) & 0xFF);
            line[3 * x + 1] = uchar((y * 200 / h + noise) & 0xFF);
            line[3 * x + 2] = uchar(((x + y) * 100 / (w + h) + 60 + noise) & 0xFF);
        }
    }
    return image.save(QString::fromLocal8Bit(path), "JPEG", 90);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--make") == 0) {
        int w = 0, h = 0;
        if (std::sscanf(argv[3], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
            return 2;
        return MakePhoto(argv[2], w, h) ? 0 : 1;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_bench FILE.jpg [WxH] [rounds] | --make OUT.jpg WxH\n");
        return 2;
    }
    int screenW = 1920, screenH = 1080;
    if (argc >= 3 && std::sscanf(argv[2], "%dx%d", &screenW, &screenH) != 2)
        return 2;
    const int rounds = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 7;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QImage buffer(screenW, screenH, QImage::Format_RGB32);

    std::vector<double> render, floor;
    for (int i = 0; i < rounds + 1; ++i) {
        QElapsedTimer timer;
        timer.start();
        const viewer::RenderResult result = viewer::RenderJpegFile(path, viewer::DecodeMode::Fast, true, buffer);
        const double renderMs = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const bool floorOk = FloorDecode(argv[1]);
        const double floorMs = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        FloorDecode(argv[1], true);
        const double skipMs = double(timer.nsecsElapsed()) / 1e6;
        std::printf("skip %.1f floor %.1f h=%.3f\n", skipMs, floorMs, skipMs / floorMs);
        if (!result.Decoded || !floorOk) {
            std::fprintf(stderr, "render_bench: cannot decode %s\n", argv[1]);
            return 1;
        }
        if (i == 0) {
            std::printf("picture %dx%d into %dx%d, %d rounds\n", result.Width, result.Height, screenW, screenH, rounds);
            continue;  // the first round only warms the caches
        }
        render.push_back(renderMs);
        floor.push_back(floorMs);
    }
    const double r = Median(render), f = Median(floor);
    std::printf("render_ms=%.1f floor_ms=%.1f ratio=%.3f\n", r, f, r / f);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (int i = 0; i < 3; ++i) {
        std::vector<viewer::BandCost> costs;
        QElapsedTimer timer;
        timer.start();
        const viewer::RenderResult result = viewer::RenderJpegData(bytes, viewer::DecodeMode::Fast, true, buffer, {}, &costs);
        std::printf("total %.1f bands=%d:", double(timer.nsecsElapsed()) / 1e6, result.Bands);
        for (const auto& c : costs)
            std::printf(" [first %d rows %d skip %.1f decode %.1f]", c.FirstRow, c.Rows, c.SkipMs, c.DecodeMs);
        std::printf("\n");
    }
    return 0;
}
