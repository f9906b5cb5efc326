// Makes Orvalune's sample collection: photo-like landscapes drawn here and written as JPEG
// files with EXIF blocks, a subfolder, and a DEFAULT.IL that picks some of them.
// Usage: orvalune_samples FOLDER

#include "ExifWriter.h"
#include "Scenes.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace samples {
namespace {

// Collection() fills the leading members by position, so their order matters. The pixel size
// inside Exif stays unset here; WriteSample takes it from Width and Height.
struct Sample {
    const char* Path;  // UTF-8, relative to the collection's folder
    int Width = 0, Height = 0;
    Scene Picture;
    ExifFields Exif;
    bool Gray = false;
    bool Progressive = false;
    bool Jfif = false;  // a JFIF segment before the EXIF block, as many editors write
};

// Pub has to stay the first member: libjpeg only knows a pointer to it, and ErrorExit casts that
// pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf JumpBack;
};

// libjpeg expects this handler not to return. The jump lands at the setjmp in Compress, which then
// returns false, where the library's default handler would end the program.
void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->JumpBack, 1);
}

// Every libjpeg call of one file; an error jumps back here, so this frame owns nothing with a
// destructor. `row(y)` gives row y in the file's colour space.
bool Compress(jpeg_compress_struct* cinfo, ErrorManager* err, std::FILE* file, const Sample& sample,
              const std::vector<std::uint8_t>& exif, const std::function<std::uint8_t*(int y)>& row)
{
    // Gives 0 when arming the jump and 1 when ErrorExit comes back here. The jump does not cross
    // the row drawing, because `row` is called from this function between libjpeg calls and not
    // from inside the library.
    if (setjmp(err->JumpBack))
        return false;
    // Creating allocates, and a failed allocation leaves through error_exit: it needs the jump armed.
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = JDIMENSION(sample.Width);
    cinfo->image_height = JDIMENSION(sample.Height);
    // The input format must be known before jpeg_set_defaults, which derives the file's colour
    // space and components from it.
    cinfo->input_components = sample.Gray ? 1 : 3;
    cinfo->in_color_space = sample.Gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, 90, TRUE);
    // Has to follow jpeg_set_defaults, which sets this flag itself and would overwrite the
    // sample's choice.
    cinfo->write_JFIF_header = sample.Jfif ? TRUE : FALSE;
    if (sample.Progressive)
        jpeg_simple_progression(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    // A marker can be written only between jpeg_start_compress and the first scanline. Starting
    // has already put out the JFIF segment if there is one, so the EXIF block comes second in such
    // files.
    jpeg_write_marker(cinfo, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    // jpeg_write_scanlines advances next_scanline, so rows are asked for once each in ascending
    // order, as BandRenderer::Row needs it.
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW next = row(int(cinfo->next_scanline));
        jpeg_write_scanlines(cinfo, &next, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Draws bands of rows on every core while libjpeg compresses them one by one.
class BandRenderer {
public:
    // The buffer is allocated once for 64 rows of RGB: for a width of 6000 that is 1,152,000
    // bytes, against 72,000,000 for a whole picture of 4000 rows. The renderer is kept by
    // reference and must outlive this object.
    BandRenderer(const SceneRenderer& renderer, int width, int height, bool gray)
        : Renderer(renderer), Width(width), Height(height), Gray(gray),
          Pixels(std::size_t(BandRows) * std::size_t(width) * 3)
    {
    }

    // The pointer stays valid until a row of another band is asked for. With Gray, a row may be
    // fetched only once per band, because the conversion overwrites its colours and a second pass
    // would take gray bytes for RGB.
    std::uint8_t* Row(int y)
    {
        // Bands start at multiples of 64: y = 130 draws from row 128, and the row is then the
        // third in the buffer.
        if (y < First || y >= First + BandRows)
            Draw(y - y % BandRows);
        std::uint8_t* rgb = &Pixels[std::size_t(y - First) * std::size_t(Width) * 3];
        // The weights below add up to 1000 and the 500 rounds to nearest, so white stays 255 and
        // pure red gives (76245 + 500) / 1000 = 76.
        if (!Gray)
            return rgb;
        // In place: each gray byte lands at or before the colour bytes it came from.
        for (int x = 0; x < Width; ++x)
            rgb[x] = std::uint8_t((299 * rgb[3 * x] + 587 * rgb[3 * x + 1] + 114 * rgb[3 * x + 2] + 500) / 1000);
        return rgb;
    }

private:
    // Returns only when the band is complete: the jthread destructors join the workers as
    // `threads` goes out of scope.
    void Draw(int first)
    {
        // Set before the threads start, since they read it to find their rows.
        First = first;
        // The last band may be shorter: at height 1333 it starts at row 1280 and has 53 rows.
        const int rows = std::min(BandRows, Height - first);
        // hardware_concurrency may return 0 when the number is unknown; the lower bound keeps one
        // worker, without which nothing would be drawn.
        const int workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        std::vector<std::jthread> threads;
        for (int w = 0; w < workers; ++w) {
            // Worker w takes rows w, w + workers and so on, so no two threads write the same bytes
            // and no lock is needed for the buffer. RenderRow runs on one shared renderer from
            // several threads at once and must stay free of unguarded shared state. w is captured
            // by value because the loop goes on changing it.
            threads.emplace_back([this, w, workers, rows] {
                for (int r = w; r < rows; r += workers)
                    Renderer.RenderRow(First + r, &Pixels[std::size_t(r) * std::size_t(Width) * 3]);
            });
        }
    }

    static constexpr int BandRows = 64;
    const SceneRenderer& Renderer;
    int Width, Height;
    bool Gray;
    int First = -BandRows;
    std::vector<std::uint8_t> Pixels;
};

// Builds everything that owns memory before the libjpeg part, then hands it to Compress by
// reference, so a jump out of the library skips no destructor. False means the file could not be
// opened, compressed or closed.
bool WriteSample(const std::filesystem::path& folder, const Sample& sample)
{
    // Going through char8_t makes the path constructor read the name as UTF-8, whatever the
    // platform's narrow encoding is; names such as "Dünen.JPG" depend on it.
    const std::filesystem::path path =
        folder / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(sample.Path)));
    std::error_code error;
    // The result is not looked at: if the folder is missing afterwards, fopen below fails and
    // reports it.
    std::filesystem::create_directories(path.parent_path(), error);
    // A copy, because the sample is const; taking the size from the sample keeps the block in step
    // with the picture.
    ExifFields exif = sample.Exif;
    exif.PixelWidth = std::uint32_t(sample.Width);
    exif.PixelHeight = std::uint32_t(sample.Height);
    const std::vector<std::uint8_t> segment = MakeExifSegment(exif);
    const SceneRenderer renderer(sample.Picture, sample.Width, sample.Height);
    BandRenderer bands(renderer, sample.Width, sample.Height, sample.Gray);
    const std::function<std::uint8_t*(int)> row = [&bands](int y) { return bands.Row(y); };

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Zeroed so that jpeg_destroy_compress also works if creation fails early: it skips a memory
    // manager that is still null.
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    // jpeg_std_error fills in the whole table, so the own handler must be set after it.
    cinfo.err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = ErrorExit;
    bool ok = Compress(&cinfo, &err, file, sample, segment, row);
    jpeg_destroy_compress(&cinfo);
    // fclose stands first so that the file is closed even after a failed compression. Its result
    // counts too, as buffered bytes may reach the disk only now.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

// The camera settings of a sample; the date and camera vary from photo to photo.
ExifFields Shot(const char* date, const char* model, Rational exposure, Rational fNumber, int focalLength, int iso,
                const char* description)
{
    ExifFields f;
    f.Make = "Orvalune";
    f.Model = model;
    f.Software = "orvalune_samples";
    f.Artist = "Orvalune";
    f.Copyright = "Frei verwendbar";
    // Both dates get the same text; an empty one leaves both out of the block, and the caller can
    // then set one of them alone.
    f.DateTime = date;
    f.DateTimeOriginal = date;
    f.ExposureTime = exposure;
    f.FNumber = fNumber;
    // Whole millimetres written in tenths: 35 becomes 350/10.
    f.FocalLength = {focalLength * 10, 10};
    f.ISO = std::uint16_t(iso);
    f.Flash = 0x10;  // off
    f.ExposureProgram = 3;
    f.MeteringMode = 5;
    f.LightSource = 1;
    f.Description = description;
    return f;
}

constexpr const char* CameraA = "Beispielkamera K1";
constexpr const char* CameraB = "Reisekamera R5 Mark II";
constexpr const char* CameraC = "Taschenkamera T3";

// Like the other scene functions, it starts from a default Scene and sets only what differs;
// fields not named keep Scene's own values. The seed is a constant, so a repeated call describes
// the same scene.
Scene SunsetLake()
{
    Scene s;
    s.SkyTop = {0.16f, 0.14f, 0.36f};
    s.SkyHorizon = {0.98f, 0.56f, 0.26f};
    s.Horizon = 0.6f;
    s.SunX = 0.62f, s.SunY = 0.5f, s.SunRadius = 0.03f, s.SunGlow = 0.6f;
    s.SunColor = {1.0f, 0.86f, 0.55f};
    s.Clouds = 0.32f;
    s.CloudColor = {0.95f, 0.62f, 0.52f};
    s.Ridges = {{0.6f, 0.26f, 1.4f, {0.50f, 0.34f, 0.48f}, 0.55f},
                {0.6f, 0.15f, 2.4f, {0.27f, 0.19f, 0.31f}, 0.3f},
                {0.6f, 0.06f, 4.0f, {0.10f, 0.09f, 0.12f}, 0.04f, -1, 45}};
    s.Foreground = Ground::Water;
    s.GroundNear = {0.10f, 0.09f, 0.20f};
    s.Seed = 11;
    return s;
}

// Used for three samples with seeds 17, 19 and 89; apart from the seed their scenes are described
// identically.
Scene AlpineMeadow(std::uint32_t seed)
{
    Scene s;
    s.SkyTop = {0.16f, 0.40f, 0.82f};
    s.SkyHorizon = {0.74f, 0.85f, 0.96f};
    s.Horizon = 0.62f;
    s.Clouds = 0.42f;
    s.Ridges = {{0.58f, 0.36f, 1.2f, {0.45f, 0.48f, 0.58f}, 0.28f, 0.5f},
                {0.62f, 0.12f, 3.0f, {0.26f, 0.42f, 0.20f}, 0.1f, -1, 30}};
    s.Foreground = Ground::Meadow;
    s.GroundFar = {0.48f, 0.62f, 0.26f};
    s.GroundNear = {0.24f, 0.44f, 0.12f};
    s.Flowers = 0.08f;
    s.Seed = seed;
    return s;
}

// Sets neither clouds nor a sun colour, so both stay at Scene's defaults.
Scene Dunes()
{
    Scene s;
    s.SkyTop = {0.22f, 0.48f, 0.86f};
    s.SkyHorizon = {0.88f, 0.84f, 0.74f};
    s.Horizon = 0.55f;
    s.SunX = 0.82f, s.SunY = 0.12f, s.SunRadius = 0.03f, s.SunGlow = 0.35f;
    s.Ridges = {{0.56f, 0.10f, 0.9f, {0.86f, 0.62f, 0.38f}, 0.3f}, {0.62f, 0.14f, 1.3f, {0.84f, 0.55f, 0.30f}, 0.05f}};
    s.Foreground = Ground::Sand;
    s.GroundFar = {0.90f, 0.70f, 0.45f};
    s.GroundNear = {0.80f, 0.55f, 0.30f};
    s.Seed = 23;
    return s;
}

Scene NightSky()
{
    Scene s;
    s.SkyTop = {0.01f, 0.02f, 0.06f};
    s.SkyHorizon = {0.07f, 0.11f, 0.24f};
    s.Horizon = 0.66f;
    s.SunX = 0.24f, s.SunY = 0.2f, s.SunRadius = 0.035f, s.SunGlow = 0.12f;
    s.SunColor = {0.95f, 0.95f, 0.86f};
    s.Stars = 0.004f;
    s.Ridges = {{0.66f, 0.2f, 1.6f, {0.06f, 0.07f, 0.12f}, 0.25f},
                {0.66f, 0.07f, 3.5f, {0.03f, 0.03f, 0.05f}, 0.0f, -1, 50}};
    s.Foreground = Ground::Water;
    s.GroundNear = {0.02f, 0.03f, 0.07f};
    s.Seed = 37;
    return s;
}

// Four ridges in nearly neutral grays, darkening from about 0.55 to 0.16 down the list. The sample
// that uses this scene is stored as grayscale, so little colour is lost.
Scene MistyHills()
{
    Scene s;
    s.SkyTop = {0.78f, 0.80f, 0.82f};
    s.SkyHorizon = {0.92f, 0.92f, 0.90f};
    s.Horizon = 0.7f;
    s.Ridges = {{0.45f, 0.12f, 1.5f, {0.55f, 0.57f, 0.60f}, 0.6f},
                {0.52f, 0.12f, 2.0f, {0.42f, 0.44f, 0.47f}, 0.45f, -1, 20},
                {0.60f, 0.12f, 2.5f, {0.30f, 0.31f, 0.33f}, 0.3f, -1, 30},
                {0.70f, 0.12f, 3.0f, {0.16f, 0.17f, 0.18f}, 0.1f, -1, 40}};
    s.Foreground = Ground::Meadow;
    s.GroundFar = {0.2f, 0.2f, 0.2f};
    s.GroundNear = {0.1f, 0.1f, 0.1f};
    s.Seed = 41;
    return s;
}

// The one scene that sets the Forest flag; it names no horizon, ridges or foreground kind and
// leaves them at their defaults.
Scene Forest()
{
    Scene s;
    s.Forest = true;
    s.SkyTop = {0.78f, 0.86f, 0.70f};
    s.SkyHorizon = {0.40f, 0.50f, 0.36f};
    s.SunColor = {1.0f, 0.95f, 0.70f};
    s.GroundFar = {0.36f, 0.26f, 0.18f};
    s.GroundNear = {0.22f, 0.32f, 0.12f};
    s.Seed = 53;
    return s;
}

// Serves three samples, with seeds 71, 79 and 101.
Scene Coast(std::uint32_t seed)
{
    Scene s;
    s.SkyTop = {0.30f, 0.42f, 0.70f};
    s.SkyHorizon = {0.98f, 0.74f, 0.52f};
    s.Horizon = 0.55f;
    s.SunX = 0.35f, s.SunY = 0.47f, s.SunRadius = 0.025f, s.SunGlow = 0.5f;
    s.Clouds = 0.38f;
    s.CloudColor = {0.98f, 0.85f, 0.78f};
    s.Ridges = {{0.555f, 0.03f, 2.0f, {0.35f, 0.32f, 0.40f}, 0.45f}};
    s.Foreground = Ground::Water;
    s.GroundNear = {0.08f, 0.20f, 0.30f};
    s.Seed = seed;
    return s;
}

// The same ground kind as the alpine meadow, turned into a grain field by yellow and brown ground
// colours alone.
Scene WheatField()
{
    Scene s;
    s.SkyTop = {0.20f, 0.45f, 0.85f};
    s.SkyHorizon = {0.78f, 0.86f, 0.95f};
    s.Horizon = 0.5f;
    s.Clouds = 0.5f;
    s.Ridges = {{0.5f, 0.05f, 3.0f, {0.22f, 0.32f, 0.18f}, 0.2f, -1, 60}};
    s.Foreground = Ground::Meadow;
    s.GroundFar = {0.88f, 0.72f, 0.32f};
    s.GroundNear = {0.72f, 0.50f, 0.16f};
    s.Flowers = 0.03f;
    s.Seed = 61;
    return s;
}

// `ground` selects more than the foreground kind: for Snow the two ground colours become pale blue
// tones and the second ridge gets 0.2 in place of -1. Any other kind takes the green colours meant
// for the meadow.
Scene MorningPeaks(std::uint32_t seed, Ground ground)
{
    Scene s;
    s.SkyTop = {0.30f, 0.38f, 0.68f};
    s.SkyHorizon = {0.98f, 0.76f, 0.70f};
    s.Horizon = 0.66f;
    s.SunX = 0.18f, s.SunY = 0.36f, s.SunRadius = 0.022f, s.SunGlow = 0.45f;
    s.SunColor = {1.0f, 0.88f, 0.7f};
    s.Clouds = 0.2f;
    s.CloudColor = {1.0f, 0.85f, 0.82f};
    s.Ridges = {{0.62f, 0.52f, 1.0f, {0.55f, 0.42f, 0.45f}, 0.2f, 0.3f},
                {0.66f, 0.14f, 2.6f, {0.30f, 0.26f, 0.30f}, 0.1f, ground == Ground::Snow ? 0.2f : -1, 25}};
    s.Foreground = ground;
    s.GroundFar = ground == Ground::Snow ? Rgb{0.85f, 0.86f, 0.95f} : Rgb{0.40f, 0.48f, 0.30f};
    s.GroundNear = ground == Ground::Snow ? Rgb{0.72f, 0.76f, 0.90f} : Rgb{0.22f, 0.34f, 0.16f};
    s.Seed = seed;
    return s;
}

// Most samples are plain; the ones built in a block of their own change single fields after Shot()
// to cover a special case. The order here is only the order of writing.
std::vector<Sample> Collection()
{
    std::vector<Sample> all;
    // Names in mixed case and with umlauts: the list sorts by upper-cased name byte by byte,
    // so "IMG_10" comes before "IMG_2", "_" after "Z", and "Ä" after everything else.
    all.push_back({"Abendrot.jpg", 2000, 1333, SunsetLake(),
                   Shot("2024:08:14 20:41:07", CameraA, {1, 125}, {80, 10}, 35, 200, "Abendrot über dem Bergsee")});
    {
        // The empty date keeps both date entries out; the next statement then restores the one in
        // the Exif directory.
        Sample s{"alpenwiese.jpg", 2000, 1333, AlpineMeadow(17),
                 Shot("", CameraB, {1, 400}, {110, 10}, 24, 100, "Alpenwiese im Sommer")};
        s.Exif.DateTimeOriginal = "2024:07:02 11:15:42";  // the date comes from the Exif directory alone
        all.push_back(s);
    }
    {
        Sample s{"Dünen.JPG", 1800, 1200, Dunes(),
                 Shot("2024:03:21 12:02:55", CameraC, {1, 1000}, {160, 10}, 50, 100, "Dünen in der Mittagssonne")};
        // The one sample with the "MM" byte order; together with the negative bias below it
        // exercises signed values in that order.
        s.Exif.BigEndian = true;
        s.Exif.ExposureBias = {-2, 3};
        all.push_back(s);
    }
    all.push_back(
        {"Panorama 24MP.jpg", 6000, 4000, AlpineMeadow(19),
         Shot("2024:07:03 09:27:10", CameraB, {1, 250}, {80, 10}, 28, 64, "Gipfelpanorama mit 24 Megapixeln")});
    all.push_back({"IMG_10.jpg", 1600, 1067, Coast(71),
                   Shot("2024:09:01 19:12:30", CameraC, {1, 60}, {40, 10}, 70, 400, "Küste bei Sonnenuntergang")});
    all.push_back({"IMG_2.jpg", 1067, 1600, MorningPeaks(73, Ground::Meadow),
                   Shot("2024:09:01 06:48:03", CameraC, {1, 30}, {28, 10}, 24, 800, "Morgenlicht, hochkant")});
    {
        Sample s{"Küste.jpg", 2000, 1333, Coast(79),
                 Shot("2024:09:02 19:40:11", CameraA, {1, 80}, {56, 10}, 85, 100, "Küste, progressiv gespeichert")};
        s.Progressive = true;
        s.Jfif = true;
        s.Exif.Software = "Bildbearbeitung 2.1";
        all.push_back(s);
    }
    {
        Sample s{
            "nebel.Jpg", 1800, 1200, MistyHills(),
            Shot("2024:10:19 08:05:44", CameraA, {1, 160}, {110, 10}, 135, 200, "Nebel über den Hügeln, Graustufen")};
        // Makes Compress declare one component and BandRenderer deliver gray bytes; both read this
        // same flag, so they cannot disagree.
        s.Gray = true;
        all.push_back(s);
    }
    {
        Sample s{"Wald.jpg", 1200, 1800, Forest(),
                 Shot("2024:10:20 15:33:21", CameraC, {1, 60}, {28, 10}, 18, 1600, "Im Wald, hochkant")};
        s.Exif.Flash = 0x01;  // fired
        all.push_back(s);
    }
    all.push_back({"Zinnen.jpg", 2000, 1333, MorningPeaks(83, Ground::Meadow),
                   Shot("2024:07:04 05:58:19", CameraB, {1, 100}, {80, 10}, 105, 100, "Zinnen im ersten Licht")});
    {
        // The empty braces give an exposure of 0/1, which the block leaves out.
        Sample s{"_Nacht.jpg", 2000, 1333, NightSky(),
                 Shot("2024:08:15 23:52:08", CameraB, {}, {28, 10}, 20, 3200, "Sternenhimmel über dem See")};
        s.Exif.HasShutterSpeedValue = true;  // only the APEX value: the exposure is read from it
        // APEX counts the shutter time as a negative power of two: -39/10 means 2 to the power
        // 3.9, about 15 seconds. Times longer than a second are negative here, hence the signed
        // fraction.
        s.Exif.ShutterSpeedValue = {-39, 10};
        s.Exif.ExposureProgram = 1;
        // A zero is not written, so the block has no light source entry at all.
        s.Exif.LightSource = 0;  // unknown at night
        all.push_back(s);
    }
    {
        Sample s{"Ährenfeld.jpg", 2000, 1333, WheatField(),
                 Shot("2024:07:28 17:20:36", CameraA, {1, 320}, {90, 10}, 40, 100, "Ährenfeld im Juli")};
        s.Exif.Flash = 0x19;  // auto, fired
        all.push_back(s);
    }
    // The subfolder needs no preparation: WriteSample creates the parent folder of each path.
    all.push_back({"Wanderung/Aufstieg.jpg", 1200, 1800, AlpineMeadow(89),
                   Shot("2024:07:05 08:12:40", CameraC, {1, 500}, {80, 10}, 28, 100, "Wanderung: der Aufstieg")});
    all.push_back({"Wanderung/Gipfel.jpg", 2000, 1333, MorningPeaks(97, Ground::Snow),
                   Shot("2024:07:05 11:47:02", CameraC, {1, 800}, {110, 10}, 24, 100, "Wanderung: am Gipfel")});
    all.push_back({"Wanderung/Rast.jpg", 2000, 1333, Coast(101),
                   Shot("2024:07:05 16:30:15", CameraC, {1, 200}, {56, 10}, 35, 100, "Wanderung: Rast am See")});
    return all;
}

// A selection in an order of its own, relative to the list's folder, one line reaching into
// the subfolder, with comments as the list format allows them.
// clang-format off
constexpr const char* DefaultList[] = {
    "\t# Orvalune-Beispiele: eine Auswahl in eigener Reihenfolge; der Ordner enthält noch mehr.",
    "Abendrot.jpg",
    "Panorama 24MP.jpg\t# 6000 x 4000 Pixel",
    "Wanderung/Gipfel.jpg\t# aus dem Unterordner",
    "Wald.jpg",
    "nebel.Jpg\t# in Graustufen",
    "Küste.jpg\t# progressiv gespeichert",
    "_Nacht.jpg",
    "Ährenfeld.jpg",
};
// clang-format on

bool WriteDefaultList(const std::filesystem::path& folder)
{
    // Binary mode keeps the "\r\n" below as it is; text mode on Windows would turn it into
    // "\r\r\n".
    std::ofstream out(folder / "DEFAULT.IL", std::ios::binary | std::ios::trunc);
    for (const char* line : DefaultList)
        out << line << "\r\n";
    // Closing before the check flushes the buffer, so a write that fails only then still makes the
    // result false.
    out.close();
    return bool(out);
}

}  // namespace
}  // namespace samples

// Exit code 2 stands for wrong usage, 1 for a file that could not be written, 0 for a complete
// collection.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvalune_samples FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    // An error is not reported here; it shows when the first sample cannot be opened.
    std::filesystem::create_directories(folder, error);
    // Stops at the first failure and leaves the files written so far. The list comes last, so a
    // run that breaks off among the samples does not write it.
    for (const samples::Sample& sample : samples::Collection()) {
        if (!samples::WriteSample(folder, sample)) {
            std::fprintf(stderr, "orvalune_samples: cannot write %s in %s\n", sample.Path, argv[1]);
            return 1;
        }
    }
    if (!samples::WriteDefaultList(folder)) {
        std::fprintf(stderr, "orvalune_samples: cannot write DEFAULT.IL in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
