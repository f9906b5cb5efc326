// Times the viewer's rendering of a JPEG into a screen-sized picture against libjpeg's own
// single-threaded full-size decode of the same file with the same settings (output
// discarded), interleaved in one run so machine noise hits both alike. Also timed in the same
// rounds: the render on one decoder (no bands), and libjpeg's entropy decoding alone (every
// row skipped), whose share h of the full decode bounds what bands can gain:
// h / (1 - (1 - h)^N) for N cores, and about 1 / N where restart markers let bands begin
// without skipping. The last lines show what each band of one render cost, and what 4 and 8
// cores would give by that arithmetic.
// With rows skipped, one decoder costs d < 1 of the full decode a row, and N bands balance at
// h / (1 - (1 - h / d)^N) (--suite prints it for two cores).
//   render_bench [--suite [rounds]]             the figures the render is held to (see Suite);
//                                               RENDER_BENCH_BANDS=1 also prints the two bands
//                                               of the last round
//   render_bench FILE.jpg [WxH] [rounds]        prints render_ms=... floor_ms=... ratio=...
//   render_bench --make OUT.jpg WxH [restart|progressive]
//                                               writes a photo-like test JPEG of that size, with
//                                               a restart marker every row of blocks, or progressive
//   render_bench --repeat FILE.jpg BANDS ROUNDS [all]
//                                               only renders, for a profiler (BANDS 0: one per core;
//                                               all: every row decoded, none skipped)
//   render_bench --busy FILE.jpg [WxH] [rounds] [loops]
//                                               the same render while busy loops in other processes
//                                               (default: one fewer than the cores) keep the machine
//                                               busy: one band, bands as they back off, and bands
//                                               that don't, in wall and processor time
#include "decoder/JpegDecoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <jpeglib.h>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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
        cinfo->two_pass_quantize = FALSE;  // as the fast setting; else skipping rows is refused
    }
    jpeg_start_decompress(cinfo);
    if (entropyOnly) {
        // A multi-scan file was read whole by jpeg_start_decompress. In a single-scan one,
        // skipping to the very end returns at once; to the last row it entropy-decodes them all.
        if (!jpeg_has_multiple_scans(cinfo))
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

// Smooth gradients with fine noise compress roughly like a camera photo at quality 90 (4:2:0).
// Grayscale8 images are written as gray JPEG files.
// Progressive files get libjpeg's default script (jpeg_simple_progression), as most encoders write it.
bool Compress(jpeg_compress_struct* cinfo, ErrorManager* err, std::FILE* file, const QImage& image, bool restart,
              bool progressive)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = JDIMENSION(image.width());
    cinfo->image_height = JDIMENSION(image.height());
    const bool gray = image.format() == QImage::Format_Grayscale8;
    cinfo->input_components = gray ? 1 : 3;
    cinfo->in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, 90, TRUE);
    cinfo->restart_in_rows = restart ? 1 : 0;
    if (progressive)
        jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<uchar*>(image.constScanLine(int(cinfo->next_scanline)));
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

bool MakePhoto(const char* path, int w, int h, bool restart, bool gray = false, bool progressive = false)
{
    QImage image(w, h, gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    QRandomGenerator random(42);
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int noise = int(random.bounded(24));
            if (gray) {
                line[x] = uchar(((x + y) * 200 / (w + h) + noise) & 0xFF);
                continue;
            }
            line[3 * x] = uchar((x * 200 / w + noise) & 0xFF);
            line[3 * x + 1] = uchar((y * 200 / h + noise) & 0xFF);
            line[3 * x + 2] = uchar(((x + y) * 100 / (w + h) + 60 + noise) & 0xFF);
        }
    }
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->JumpBack, 1); };
    const bool ok = Compress(&cinfo, &err, file, image, restart, progressive);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(file) == 0 && ok;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Millis(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Busy loops in processes of their own, each in a session of its own: the scheduler then shares
// the cores between them and this process as it would with a build running beside the viewer.
std::vector<pid_t> StartBusyLoops(int count)
{
    std::vector<pid_t> loops;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            volatile unsigned spin = 0;
            for (;;)
                spin = spin + 1u;
        }
        if (pid > 0)
            loops.push_back(pid);
    }
    return loops;
}

void StopBusyLoops(const std::vector<pid_t>& loops)
{
    for (const pid_t pid : loops) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// One band against bands that back off and bands that don't, rounds interleaved, while
// `loopCount` busy loops run.
int BusyRun(const QByteArray& bytes, QSize screen, int rounds, int loopCount)
{
    QImage buffer(screen, QImage::Format_RGB32);
    struct Variant {
        const char* Name;
        decoder::BandOptions Options;
        std::vector<double> Wall, Cpu;
        int MostBands = 0;
    };
    Variant variants[] = {{"one band", {1, {}}, {}, {}},
                          {"bands backing off", {}, {}, {}},
                          {"bands not backing off", {0, {}, false}, {}, {}}};
    const std::vector<pid_t> loops = StartBusyLoops(loopCount);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the loops get their cores
    for (int i = 0; i < rounds + 1; ++i) {
        for (Variant& v : variants) {
            QElapsedTimer timer;
            timer.start();
            const double cpu = ProcessCpuMs();
            const decoder::RenderResult result =
                decoder::RenderJpegData(bytes, decoder::DecodeMode::Fast, true, buffer, v.Options);
            const double cpuMs = ProcessCpuMs() - cpu;
            const double wallMs = Millis(timer);
            if (!result.Decoded) {
                StopBusyLoops(loops);
                std::fprintf(stderr, "render_bench: cannot decode\n");
                return 1;
            }
            if (i == 0)
                continue;  // the first round only warms the caches
            v.Wall.push_back(wallMs);
            v.Cpu.push_back(cpuMs);
            v.MostBands = std::max(v.MostBands, result.Bands);
        }
    }
    StopBusyLoops(loops);
    std::printf("%d busy loops beside the render, %d rounds, %u cores\n", loopCount, rounds,
                std::thread::hardware_concurrency());
    const double wall1 = Median(variants[0].Wall), cpu1 = Median(variants[0].Cpu);
    for (const Variant& v : variants)
        std::printf("%-22s wall_ms=%.1f (x%.3f of one band) cpu_ms=%.1f (x%.3f) bands up to %d\n", v.Name,
                    Median(v.Wall), Median(v.Wall) / wall1, Median(v.Cpu), Median(v.Cpu) / cpu1, v.MostBands);
    return 0;
}

// The figures the render is held to, each against libjpeg's one-core full decode of the same
// file measured in the same rounds: 24 and 50 megapixel baseline colour photos, a 24
// megapixel gray one (236 levels, ordered dither: the fast setting) and a 24 megapixel
// progressive colour one onto a full-HD screen, made in a temporary folder for the run. Each
// line: the render as the viewer runs it (on two cores without restart markers: entropy
// decoding on one, the rest on the other), the same with every row decoded (no rows skipped),
// on one decoder, and in two bands; wall clock, and processor time of the slowest thread (what
// the wall clock is on idle cores). A progressive photo has no bands: its lines show the render
// (on two cores its scans shared out), on one decoder, and libjpeg's reading of all its scans
// (entropy decoding into the coefficient arrays, in jpeg_start_decompress) alone.
int Suite(int rounds)
{
    char folder[] = "/tmp/render_bench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    struct Photo {
        const char* Name;
        int W, H;
        bool Gray;
        bool Progressive;
    };
    const Photo photos[] = {{"24MP colour", 6000, 4000, false, false},
                            {"50MP colour", 8660, 5773, false, false},
                            {"24MP gray 236", 6000, 4000, true, false},
                            {"24MP progr.", 6000, 4000, false, true}};
    std::printf("%d rounds, %u cores, 1920x1080 screen, fast setting; ratios to libjpeg's one-core full decode\n",
                rounds, std::thread::hardware_concurrency());
    int status = 0;
    for (const Photo& photo : photos) {
        const std::string path = std::string(folder) + "/photo.jpg";
        if (!MakePhoto(path.c_str(), photo.W, photo.H, false, photo.Gray, photo.Progressive)) {
            status = 1;
            break;
        }
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) {
            status = 1;
            break;
        }
        const QByteArray bytes = file.readAll();
        QImage buffer(1920, 1080, QImage::Format_RGB32);
        const decoder::BandOptions all{0, {}, true, false};
        const decoder::BandOptions one{1, {}};
        std::vector<double> floorWall, floorCpu, entropyCpu, bandsWall, bandsCpu, allWall, allCpu, oneWall, oneCpu,
            oneAllCpu, splitCpu, splitAllCpu;
        for (int i = 0; i < rounds + 1; ++i) {
            QElapsedTimer timer;
            timer.start();
            double cpu = ThreadCpuMs();
            const bool floorOk = FloorDecode(path.c_str());
            const double fw = Millis(timer), fc = ThreadCpuMs() - cpu;
            cpu = ThreadCpuMs();
            FloorDecode(path.c_str(), true);
            const double ec = ThreadCpuMs() - cpu;
            const auto render = [&](const decoder::BandOptions& options, double* wall, double* slowest) {
                std::vector<decoder::BandCost> costs;
                timer.restart();
                const bool ok =
                    decoder::RenderJpegData(bytes, decoder::DecodeMode::Fast, true, buffer, options, &costs).Decoded;
                *wall = Millis(timer);
                *slowest = 0;
                for (const decoder::BandCost& c : costs)
                    *slowest = std::max(*slowest, c.CpuMs);
                return ok;
            };
            double bw = 0, bc = 0, aw = 0, ac = 0, ow = 0, oc = 0, ow2 = 0, oac = 0, sw = 0, sc = 0, sac = 0;
            bool ok = render({}, &bw, &bc);
            if (photo.Progressive) {
                ok = ok && render(one, &ow, &oc);
                if (!floorOk || !ok) {
                    std::fprintf(stderr, "render_bench: cannot decode the %s photo\n", photo.Name);
                    status = 1;
                    break;
                }
                if (i > 0) {
                    floorWall.push_back(fw);
                    floorCpu.push_back(fc);
                    entropyCpu.push_back(ec);
                    bandsWall.push_back(bw);
                    bandsCpu.push_back(bc);
                    oneWall.push_back(ow);
                    oneCpu.push_back(oc);
                }
                continue;
            }
            ok = ok && render(all, &aw, &ac) && render(one, &ow, &oc) && render({1, {}, true, false}, &ow2, &oac);
            // Two bands split where they balance by the processor time of one decoder (d a row) and
            // of passing over rows (e a row): band 1 decodes k rows, band 2 passes over k and
            // decodes the rest, k = H d / (2d - e). Their slowest band's processor time is what
            // the render takes on two cores that nothing else uses, however busy this machine is.
            const auto split = [&](double d) {
                const int k = int(photo.H * d / std::max(1e-9, 2 * d - ec));
                return decoder::BandOptions{0, {std::clamp((k + 8) / 16 * 16, 16, photo.H - 16)}, false, true};
            };
            decoder::BandOptions skipSplit = split(oc), allSplit = split(oac);
            allSplit.SkipRows = false;
            ok = ok && render(skipSplit, &sw, &sc) && render(allSplit, &sw, &sac);
            if (i == rounds && std::getenv("RENDER_BENCH_BANDS")) {
                std::vector<decoder::BandCost> costs;
                (void)decoder::RenderJpegData(bytes, decoder::DecodeMode::Fast, true, buffer, skipSplit, &costs);
                for (const decoder::BandCost& c : costs)
                    std::printf("  band from row %d, %d rows: skip %.1f ms, decode %.1f ms, cpu %.1f ms\n", c.FirstRow,
                                c.Rows, c.SkipMs, c.DecodeMs, c.CpuMs);
            }
            if (!floorOk || !ok) {
                std::fprintf(stderr, "render_bench: cannot decode the %s photo\n", photo.Name);
                status = 1;
                break;
            }
            if (i == 0)
                continue;  // the first round only warms the caches
            floorWall.push_back(fw);
            floorCpu.push_back(fc);
            entropyCpu.push_back(ec);
            oneCpu.push_back(oc);
            oneAllCpu.push_back(oac);
            splitCpu.push_back(sc);
            splitAllCpu.push_back(sac);
            bandsWall.push_back(bw);
            bandsCpu.push_back(bc);
            allWall.push_back(aw);
            allCpu.push_back(ac);
            oneWall.push_back(ow);
        }
        if (status != 0)
            break;
        const double fw = Median(floorWall), fc = Median(floorCpu);
        if (photo.Progressive) {
            std::printf("%-14s wall: floor_ms=%.1f render_ms=%.1f ratio=%.3f, one decoder %.1f ms %.3f\n", photo.Name,
                        fw, Median(bandsWall), Median(bandsWall) / fw, Median(oneWall), Median(oneWall) / fw);
            std::printf("%-14s cpu:  floor_ms=%.1f render (slowest thread) %.1f ms %.3f, one decoder %.1f ms %.3f | "
                        "scans read_ms=%.1f (%.3f)\n",
                        photo.Name, fc, Median(bandsCpu), Median(bandsCpu) / fc, Median(oneCpu), Median(oneCpu) / fc,
                        Median(entropyCpu), Median(entropyCpu) / fc);
            continue;
        }
        std::printf("%-14s wall: floor_ms=%.1f render_ms=%.1f ratio=%.3f, every row decoded %.3f, one decoder %.3f\n",
                    photo.Name, fw, Median(bandsWall), Median(bandsWall) / fw, Median(allWall) / fw,
                    Median(oneWall) / fw);
        const double h = Median(entropyCpu) / fc, d = Median(oneCpu) / fc;
        std::printf("%-14s cpu:  floor_ms=%.1f entropy h=%.3f | one decoder d=%.3f, every row decoded %.3f | "
                    "two bands at the balance point %.3f (predicted %.3f), every row decoded %.3f | "
                    "as the viewer renders (slowest thread) %.3f\n",
                    photo.Name, fc, h, d, Median(oneAllCpu) / fc, Median(splitCpu) / fc,
                    h / (1 - std::pow(1 - h / d, 2)), Median(splitAllCpu) / fc, Median(bandsCpu) / fc);
    }
    const std::string leftover = std::string(folder) + "/photo.jpg";
    std::remove(leftover.c_str());
    rmdir(folder);
    return status;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 1 || (argc >= 2 && std::strcmp(argv[1], "--suite") == 0))
        return Suite(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 7);
    if (argc >= 3 && std::strcmp(argv[1], "--busy") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "render_bench: cannot read %s\n", argv[2]);
            return 1;
        }
        int w = 1920, h = 1080;
        if (argc >= 4 && std::sscanf(argv[3], "%dx%d", &w, &h) != 2)
            return 2;
        const int rounds = argc >= 5 ? std::max(1, std::atoi(argv[4])) : 9;
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        const int loops = argc >= 6 ? std::max(0, std::atoi(argv[5])) : std::max(1, cores - 1);
        return BusyRun(file.readAll(), {w, h}, rounds, loops);
    }

    if (argc >= 4 && std::strcmp(argv[1], "--make") == 0) {
        int w = 0, h = 0;
        if (std::sscanf(argv[3], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
            return 2;
        const bool restart = argc >= 5 && std::strcmp(argv[4], "restart") == 0;
        const bool progressive = argc >= 5 && std::strcmp(argv[4], "progressive") == 0;
        return MakePhoto(argv[2], w, h, restart, false, progressive) ? 0 : 1;
    }
    if (argc >= 5 && std::strcmp(argv[1], "--repeat") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = file.readAll();
        QImage buffer(1920, 1080, QImage::Format_RGB32);
        const bool skip = !(argc >= 6 && std::strcmp(argv[5], "all") == 0);
        for (int i = 0; i < std::atoi(argv[4]); ++i)
            if (!decoder::RenderJpegData(bytes, decoder::DecodeMode::Fast, true, buffer,
                                         {std::atoi(argv[3]), {}, true, skip})
                     .Decoded)
                return 1;
        return 0;
    }
    int screenW = 1920, screenH = 1080;
    if (argc >= 3 && std::sscanf(argv[2], "%dx%d", &screenW, &screenH) != 2)
        return 2;
    const int rounds = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 7;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QImage buffer(screenW, screenH, QImage::Format_RGB32);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "render_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();

    std::vector<double> render, single, floor, entropy, floorCpu, entropyCpu, bandCpu;
    std::vector<decoder::BandCost> costs;
    int bands = 1;
    for (int i = 0; i < rounds + 1; ++i) {
        QElapsedTimer timer;
        timer.start();
        const decoder::RenderResult result = decoder::RenderJpegFile(path, decoder::DecodeMode::Fast, true, buffer);
        const double renderMs = Millis(timer);
        timer.restart();
        double cpu = ThreadCpuMs();
        const bool floorOk = FloorDecode(argv[1]);
        const double floorMs = Millis(timer);
        const double floorCpuMs = ThreadCpuMs() - cpu;
        timer.restart();
        const bool singleOk = decoder::RenderJpegData(bytes, decoder::DecodeMode::Fast, true, buffer, {1, {}}).Decoded;
        const double singleMs = Millis(timer);
        std::vector<decoder::BandCost> bandCosts;
        (void)decoder::RenderJpegData(bytes, decoder::DecodeMode::Fast, true, buffer, {}, &bandCosts);
        double slowest = 0;
        for (const decoder::BandCost& c : bandCosts)
            slowest = std::max(slowest, c.CpuMs);
        timer.restart();
        cpu = ThreadCpuMs();
        FloorDecode(argv[1], true);
        const double entropyMs = Millis(timer);
        const double entropyCpuMs = ThreadCpuMs() - cpu;
        if (!result.Decoded || !floorOk || !singleOk) {
            std::fprintf(stderr, "render_bench: cannot decode %s\n", argv[1]);
            return 1;
        }
        if (i == 0) {
            std::printf("picture %dx%d into %dx%d, %d rounds, %u cores\n", result.Width, result.Height, screenW,
                        screenH, rounds, std::thread::hardware_concurrency());
            continue;  // the first round only warms the caches
        }
        bands = std::max(bands, result.Bands);
        render.push_back(renderMs);
        single.push_back(singleMs);
        floor.push_back(floorMs);
        entropy.push_back(entropyMs);
        floorCpu.push_back(floorCpuMs);
        entropyCpu.push_back(entropyCpuMs);
        bandCpu.push_back(slowest);
    }
    const double r = Median(render), s = Median(single), f = Median(floor), e = Median(entropy);
    std::printf("render_ms=%.1f floor_ms=%.1f ratio=%.3f (bands %d)\n", r, f, r / f, bands);
    std::printf("one_band_ms=%.1f one_band_ratio=%.3f entropy_ms=%.1f h=%.3f\n", s, s / f, e, e / f);
    // Processor time: the slowest band's thread against libjpeg's; what the wall-clock ratio
    // becomes when the cores are not shared with other work.
    const double fc = Median(floorCpu), ec = Median(entropyCpu), bc = Median(bandCpu);
    std::printf("cpu: slowest_band_ms=%.1f floor_ms=%.1f ratio=%.3f entropy_ms=%.1f h=%.3f\n", bc, fc, bc / fc, ec,
                ec / fc);
    // One more banded render, with what each band cost.
    (void)decoder::RenderJpegData(bytes, decoder::DecodeMode::Fast, true, buffer, {}, &costs);
    for (std::size_t i = 0; i < costs.size(); ++i) {
        const decoder::BandCost& c = costs[i];
        std::printf("band %zu: rows %d-%d, %s %.1f ms, decode %.1f ms, total %.1f ms, cpu %.1f ms\n", i + 1, c.FirstRow,
                    c.FirstRow + c.Rows, c.Restart ? "restart marker" : "skip", c.SkipMs, c.DecodeMs,
                    c.SkipMs + c.DecodeMs, c.CpuMs);
    }
    // N bands balanced: band 1 decodes k1 rows while band i skips k_i and decodes the rest, so
    // the time T (in full decodes of the picture) satisfies 1 = T (1 - (1 - h)^N) / h.
    const double h = ec / fc;
    for (const int n : {2, 4, 8})
        std::printf("cores=%d predicted: no restart markers %.3f, restart markers %.3f\n", n,
                    h / (1 - std::pow(1 - h, n)), 1.0 / n);
    return 0;
}
