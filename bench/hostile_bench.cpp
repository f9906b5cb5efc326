// Times the viewer's render of small forged files that make a plain libjpeg decode work for
// seconds, against that plain decode (no limits, output discarded).
//   hostile_bench [WORKDIR]     prints one line per file: render_ms=... plain_ms=... outcome
#include "decoder/JpegDecoder.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

// Forged JPEGs are built in memory, written to one work file, and each is decoded twice under a
// timer: by the viewer's renderer from its path, then by plain libjpeg from the same bytes. Forge
// and TimePlain each own a codec object and its ErrorManager, while Compress and PlainDecode hold
// the setjmp that JumpOut returns to. A fatal libjpeg error thus comes back as false, and the
// owner still destroys the codec. Pub must stay the first member, because JumpOut casts libjpeg's
// pointer to it back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf JumpBack;
};

// libjpeg requires that error_exit never returns; its default handler would end the process.
void JumpOut(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->JumpBack, 1);
}

void Quiet(j_common_ptr) {}

bool Compress(jpeg_compress_struct* cinfo, ErrorManager* err, bool progressive, unsigned char** out,
              unsigned long* size)
{
    if (setjmp(err->JumpBack))
        return false;
    // With a null buffer and size 0, libjpeg allocates the output itself and the caller must free
    // it.
    jpeg_mem_dest(cinfo, out, size);
    cinfo->image_width = 64;
    cinfo->image_height = 64;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    // Must follow jpeg_set_defaults, which clears the scan script again.
    if (progressive)
        jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    // One flat row serves all 64 lines, so the AC coefficients are zero and the AC scans stay
    // tiny.
    std::vector<JSAMPLE> row(64 * 3, 120);
    JSAMPROW p = row.data();
    while (cinfo->next_scanline < cinfo->image_height)
        jpeg_write_scanlines(cinfo, &p, 1);
    jpeg_finish_compress(cinfo);
    return true;
}

// A 64 x 64 grey picture whose frame header claims width x height, with `extraScans` copies
// of its last scan before the end.
QByteArray Forge(bool progressive, int width, int height, int extraScans)
{
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = JumpOut;
    jpeg_create_compress(&cinfo);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(&cinfo, &err, progressive, &data, &size);
    jpeg_destroy_compress(&cinfo);
    QByteArray jpeg = ok ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) : QByteArray();
    std::free(data);
    const qsizetype frame = jpeg.indexOf(progressive ? "\xFF\xC2" : "\xFF\xC0");
    if (frame < 0)
        return {};
    // Two marker bytes, two of length and one of precision precede the height, then comes the
    // width, both big-endian 16-bit: 8000 is 0x1F40, stored as 1F 40.
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xFF);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xFF);
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    // The copied slice starts at the scan header. It needs no Huffman tables of its own, since
    // those defined earlier stay in force. Each copy adds few bytes but another pass over the
    // claimed size: 8000 x 8000 is 1,000,000 luma blocks.
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(extraScans) + jpeg.mid(end);
}

bool PlainDecode(jpeg_decompress_struct* cinfo, ErrorManager* err, const QByteArray& jpeg, std::vector<JSAMPLE>* row)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(cinfo, TRUE);
    // Set between these two calls: reading the header resets the decode parameters, and starting
    // fixes them.
    cinfo->dct_method = JDCT_IFAST;
    // For a progressive file this call already reads all scans, so most of the time is spent
    // before the first row.
    jpeg_start_decompress(cinfo);
    row->resize(std::size_t(cinfo->output_width) * cinfo->output_components);
    JSAMPROW p = row->data();
    while (cinfo->output_scanline < cinfo->output_height)
        jpeg_read_scanlines(cinfo, &p, 1);
    jpeg_finish_decompress(cinfo);
    return true;
}

// The time includes setup and teardown; a decode that fails counts up to its failure.
qint64 TimePlain(const QByteArray& jpeg)
{
    QElapsedTimer timer;
    timer.start();
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = JumpOut;
    // Missing picture data is only a warning to libjpeg, which would otherwise print it to stderr.
    err.Pub.output_message = Quiet;
    jpeg_create_decompress(&cinfo);
    // Bounds the coefficient arrays of progressive files. With 2x2 chroma subsampling and 2-byte
    // coefficients, 8000 x 8000 takes 192 million bytes and fits; 16000 x 16000 would take 768
    // million and does not.
    cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
    std::vector<JSAMPLE> row;
    PlainDecode(&cinfo, &err, jpeg, &row);
    jpeg_destroy_decompress(&cinfo);
    return timer.elapsed();
}

}  // namespace

int main(int argc, char** argv)
{
    const QDir work(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath());
    struct Case {
        const char* name;
        bool progressive;
        // Size claimed in the header, at most 65535 each way; the encoded picture stays 64 x 64.
        int width, height, extraScans;
    };
    // clang-format off
    const Case cases[] = {
        {"progressive 8000x8000, 3000 empty scans", true, 8000, 8000, 3000},
        {"progressive 8000x8000, 450 empty scans", true, 8000, 8000, 450},
        {"progressive 8000x8000, no extra scans", true, 8000, 8000, 0},
        {"progressive 1000x1000, 20000 empty scans", true, 1000, 1000, 20000},
        {"baseline 30000x30000, data for 64x64", false, 30000, 30000, 0},
        {"progressive 16000x16000, data for 64x64", true, 16000, 16000, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const QByteArray jpeg = Forge(c.progressive, c.width, c.height, c.extraScans);
        const QString path = work.filePath(QStringLiteral("hostile.jpg"));
        QFile file(path);
        // Any failure ends the run, so later cases are not measured.
        if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
            return 1;
        // Flushes buffered bytes, so the renderer finds the whole file under the path.
        file.close();
        QImage screen(1920, 1080, QImage::Format_RGB32);
        QElapsedTimer timer;
        timer.start();
        const decoder::RenderResult result = decoder::RenderJpegFile(path, decoder::DecodeMode::Fast, true, screen);
        const qint64 renderMs = timer.elapsed();
        const qint64 plainMs = TimePlain(jpeg);
        std::printf("%s (%lld bytes): render_ms=%lld plain_ms=%lld decoded=%d cut=%d\n", c.name,
                    static_cast<long long>(jpeg.size()), static_cast<long long>(renderMs),
                    static_cast<long long>(plainMs), int(result.Decoded), int(result.Cut));
        QFile::remove(path);
    }
    return 0;
}
