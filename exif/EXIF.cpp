#include "exif/EXIF.h"

#include "base/DiskNames.h"
#include "base/Text.h"
#include "exif/ExifTags.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

namespace exif {

std::optional<std::uint8_t> ExifBytes::U8(std::uint64_t pos) const
{
    if (!Holds(pos, 1))
        return std::nullopt;
    return Data[static_cast<std::size_t>(pos)];
}

std::optional<std::uint16_t> ExifBytes::U16(std::uint64_t pos) const
{
    if (!Holds(pos, 2))
        return std::nullopt;
    const auto i = static_cast<std::size_t>(pos);
    const unsigned first = Data[i];
    const unsigned second = Data[i + 1];
    return static_cast<std::uint16_t>(BigEndian ? (first << 8) | second : (second << 8) | first);
}

std::optional<std::uint32_t> ExifBytes::U32(std::uint64_t pos) const
{
    const auto first = U16(pos);
    const auto second = first ? U16(pos + 2) : std::nullopt;
    if (!second)
        return std::nullopt;
    const std::uint32_t low = BigEndian ? *second : *first;
    const std::uint32_t high = BigEndian ? *first : *second;
    return (high << 16) | low;
}

namespace {

struct TagRow {
    std::uint16_t Tag;
    const char* Name;
};

// Sorted by tag for the binary search.
// clang-format off
constexpr TagRow TagNames[] = {
    {0x00FE, "NewSubFileType"},
    {0x0100, "ImageWidth"},
    {0x0101, "ImageLength"},
    {0x0102, "BitsPerSample"},
    {0x0103, "Compression"},
    {0x0106, "PhotometricInterpretation"},
    {0x010A, "FillOrder"},
    {0x010D, "DocumentName"},
    {0x010E, "ImageDescription"},
    {0x010F, "Make"},
    {0x0110, "Model"},
    {0x0111, "StripOffsets"},
    {0x0112, "Orientation"},
    {0x0115, "SamplesPerPixel"},
    {0x0116, "RowsPerStrip"},
    {0x0117, "StripByteCounts"},
    {0x011A, "XResolution"},
    {0x011B, "YResolution"},
    {0x011C, "PlanarConfiguration"},
    {0x0128, "ResolutionUnit"},
    {0x012D, "TransferFunction"},
    {0x0131, "Software"},
    {0x0132, "DateTime"},
    {0x013B, "Artist"},
    {0x013E, "WhitePoint"},
    {0x013F, "PrimaryChromaticities"},
    {0x0142, "TileWidth"},
    {0x0143, "TileLength"},
    {0x0144, "TileOffsets"},
    {0x0145, "TileByteCounts"},
    {0x014A, "SubIFDs"},
    {0x0156, "TransferRange"},
    {0x015B, "JPEGTables"},
    {0x0201, "JPEGInterchangeFormat"},
    {0x0202, "JPEGInterchangeFormatLength"},
    {0x0211, "YCbCrCoefficients"},
    {0x0212, "YCbCrSubSampling"},
    {0x0213, "YCbCrPositioning"},
    {0x0214, "ReferenceBlackWhite"},
    {0x828D, "CFARepeatPatternDim"},
    {0x828E, "CFAPattern"},
    {0x828F, "BatteryLevel"},
    {0x8298, "Copyright"},
    {0x829A, "ExposureTime"},
    {0x829D, "FNumber"},
    {0x83BB, "IPTC_NAA"},
    {0x8769, "ExifOffset"},
    {0x8773, "InterColorProfile"},
    {0x8822, "ExposureProgram"},
    {0x8824, "SpectralSensitivity"},
    {0x8825, "GPSInfo"},
    {0x8827, "ISOSpeedRatings"},
    {0x8828, "OECF"},
    {0x8829, "Interlace"},
    {0x882A, "TimeZoneOffset"},
    {0x882B, "SelfTimerMode"},
    {0x9000, "ExifVersion"},
    {0x9003, "DateTimeOriginal"},
    {0x9004, "DateTimeDigitized"},
    {0x9101, "ComponentsConfiguration"},
    {0x9102, "CompressedBitsPerPixel"},
    {0x9201, "ShutterSpeedValue"},
    {0x9202, "ApertureValue"},
    {0x9203, "BrightnessValue"},
    {0x9204, "ExposureBiasValue"},
    {0x9205, "MaxApertureValue"},
    {0x9206, "SubjectDistance"},
    {0x9207, "MeteringMode"},
    {0x9208, "LightSource"},
    {0x9209, "Flash"},
    {0x920A, "FocalLength"},
    {0x920D, "Noise"},
    {0x9211, "ImageNumber"},
    {0x9212, "SecurityClassification"},
    {0x9213, "ImageHistory"},
    {0x9216, "TIFF_EPStandardID"},
    {0x927C, "MakerNote"},
    {0xA001, "ColorSpace"},
    {0xA002, "ExifImageWidth"},
    {0xA003, "ExifImageHeight"},
    {0xA005, "Interoperability_IFD_Pointer"},
    {0xA20B, "FlashEnergy"},
    {0xA20C, "SpatialFrequencyResponse"},
    {0xA20E, "FocalPlaneXResolution"},
    {0xA20F, "FocalPlaneYResolution"},
    {0xA210, "FocalPlaneResolutionUnit"},
    {0xA214, "SubjectLocation"},
    {0xA215, "ExposureIndex"},
    {0xA217, "SensingMethod"},
    {0xA300, "FileSource"},
    {0xA301, "SceneType"},
};
// clang-format on
static_assert(std::size(TagNames) == 91);

constexpr bool TagNamesSorted()
{
    for (std::size_t i = 1; i < std::size(TagNames); ++i) {
        if (TagNames[i - 1].Tag >= TagNames[i].Tag)
            return false;
    }
    return true;
}
static_assert(TagNamesSorted());

struct EnumRow {
    std::uint32_t Value;
    const char16_t* Text;
};

template <std::size_t N>
using EnumTable = std::array<EnumRow, N>;

constexpr EnumTable<2> Compression{{{1, u"Uncompressed"}, {6, u"JPEG"}}};
constexpr EnumTable<2> Photometric{{{2, u"RGB"}, {6, u"YCbCr"}}};
constexpr EnumTable<8> Orientation{{
    {1, u"Landscape"},
    {2, u"Landscape, mirrored"},
    {3, u"Landscape, rotated"},
    {4, u"Landscape, flipped"},
    {5, u"Portrait, mirrored"},
    {6, u"Portrait"},
    {7, u"Portrait, flipped"},
    {8, u"Portrait, rotated"},
}};
constexpr EnumTable<2> PlanarConfiguration{{{1, u"Chunky"}, {2, u"Planar"}}};
constexpr EnumTable<2> ResolutionUnit{{{2, u"in"}, {3, u"cm"}}};
constexpr EnumTable<2> YCbCrPositioning{{{1, u"Centered"}, {2, u"Co-Sited"}}};
constexpr EnumTable<9> ExposureProgram{{
    {0, u"Not defined"},
    {1, u"Manual"},
    {2, u"Normal program"},
    {3, u"Aperture priority"},
    {4, u"Shutter priority"},
    {5, u"Creative program (biased toward depth of field)"},
    {6, u"Action program (biased toward fast shutter speed)"},
    {7, u"Portrait mode (for closeup photos with the background out of focus)"},
    {8, u"Landscape mode (for landscape photos with the background in focus)"},
}};
constexpr EnumTable<6> MeteringMode{{
    {1, u"Average"},
    {2, u"CenterWeightedAverage"},
    {3, u"Spot"},
    {4, u"MultiSpot"},
    {5, u"Pattern"},
    {6, u"Partial"},
}};
constexpr EnumTable<9> LightSource{{
    {1, u"Daylight"},
    {2, u"Fluorescent"},
    {3, u"Tungsten"},
    {17, u"Standard light A"},
    {18, u"Standard light B"},
    {19, u"Standard light C"},
    {20, u"D55"},
    {21, u"D65"},
    {22, u"D75"},
}};
// Compared with the low five bits of the value.
constexpr EnumTable<12> Flash{{
    {0, u"no"},
    {1, u"fired"},
    {5, u"fired, no return sensed"},
    {7, u"fired, return sensed"},
    {9, u"fill fired"},
    {13, u"fill fired, no return sensed"},
    {15, u"fill fired, return sensed"},
    {16, u"off"},
    {24, u"auto off"},
    {25, u"auto fired"},
    {29, u"auto fired, no return sensed"},
    {31, u"auto fired, return sensed"},
}};
// Tag 0x9210 (not the dictionary's 0xA210) carries this table.
constexpr EnumTable<5> FocalPlaneUnit{{{1, u"in"}, {2, u"m"}, {3, u"cm"}, {4, u"mm"}, {5, u"\u00B5m"}}};
constexpr EnumTable<7> SensingMethod{{
    {1, u"Not defined"},
    {2, u"One-chip color area sensor"},
    {3, u"Two-chip color area sensor"},
    {4, u"Three-chip color area sensor"},
    {5, u"Color sequential area sensor"},
    {7, u"Trilinear sensor"},
    {8, u"Color sequential linear sensor"},
}};
constexpr EnumTable<1> FileSource{{{3, u"Digital Still Camera"}}};
constexpr EnumTable<1> SceneType{{{1, u"Directly Photographed Scene"}}};

// Formats with the C library, which rounds exact ties as the C library does ("%.1f" of 4.25
// gives 4.2). The main window resets LC_NUMERIC to "C" at start; should a locale with another
// decimal point be active all the same, its point is turned back into ".".
template <typename... Args>
QString CFormat(const char* format, Args... args)
{
    // Every text formatted here fits: the longest is a double near 1.8e308 written with "%.1f".
    char buffer[512];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    if (length < 0 || std::size_t(length) >= sizeof buffer)
        return {};
    std::string text(buffer, std::size_t(length));
    const char* point = std::localeconv()->decimal_point;
    if (point && std::strcmp(point, ".") != 0 && *point) {
        if (const auto at = text.find(point); at != std::string::npos)
            text.replace(at, std::strlen(point), ".");
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString UnknownText(std::uint32_t value)
{
    return CFormat("Unknown (0x%08X)", static_cast<unsigned>(value));
}

template <std::size_t N>
QString EnumText(const EnumTable<N>& table, std::uint32_t value)
{
    for (const EnumRow& row : table) {
        if (row.Value == value)
            return QString::fromUtf16(row.Text);
    }
    return UnknownText(value);
}

QString FlashText(std::uint32_t value)
{
    for (const EnumRow& row : Flash) {
        if (row.Value == (value & 0x1F))
            return QString::fromUtf16(row.Text);
    }
    return UnknownText(value);
}

// The text of an ASCII entry: its bytes up to the first zero byte, which must come within the
// first count + 1 bytes. A text running past the data counts as one without its zero byte.
std::optional<QString> AsciiText(const ExifEntry& entry, const ExifBytes& bytes)
{
    if (entry.Count >= 0x80000000u)
        return std::nullopt;
    const std::uint64_t start = entry.Count <= 4 ? entry.Position + 8 : entry.ValueOffset;
    for (std::uint64_t i = 0; i <= entry.Count; ++i) {
        const auto byte = bytes.U8(start + i);
        if (!byte)
            return std::nullopt;
        if (*byte == 0)
            return TextFromFileBytes(bytes.Data.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(i)));
    }
    return std::nullopt;
}

// Exposure in seconds: "%.1f s" from one second up, "1/%.0f s" below. Seconds of 0 (an
// exposure of 0, or a shutter speed value so large that 2^-q underflows) and seconds whose
// text or reciprocal would be infinite have no such text: nothing is returned, and the caller
// shows the plain rational instead.
std::optional<QString> SecondsText(double seconds)
{
    if (!std::isfinite(seconds) || seconds == 0)
        return std::nullopt;
    if (seconds >= 1)
        return CFormat("%.1f s", seconds);
    const double reciprocal = 1 / seconds;
    if (!std::isfinite(reciprocal))
        return std::nullopt;
    return CFormat("1/%.0f s", reciprocal);
}

// Rationals: numerator and denominator as signed numbers for both rational types. A
// denominator of 0 has no quotient, so such a value shows as the bare fraction, "5/0", for
// every tag. A rational lying wholly or partly outside the data is not reported.
std::optional<QString> RationalText(const ExifEntry& entry, const ExifBytes& bytes)
{
    const auto rawNumerator = bytes.U32(entry.ValueOffset);
    const auto rawDenominator = rawNumerator ? bytes.U32(entry.ValueOffset + 4) : std::nullopt;
    if (!rawDenominator)
        return std::nullopt;
    const auto n = static_cast<std::int32_t>(*rawNumerator);
    const auto d = static_cast<std::int32_t>(*rawDenominator);
    if (d == 0)
        return CFormat("%d/%d", n, d);
    const double q = static_cast<double>(n) / static_cast<double>(d);
    const QString plain = CFormat("%.2f (%d/%d)", q, n, d);
    switch (entry.Tag) {
    case tags::ExposureTime:
        return SecondsText(q).value_or(plain);
    case tags::ShutterSpeedValue:
        return SecondsText(std::pow(0.5, q)).value_or(plain);
    case tags::FNumber:
        return CFormat("F%.1f", q);
    case tags::FocalLength:
        return CFormat("%.1f mm", q);
    default:
        return plain;
    }
}

}  // namespace

QString TextFromFileBytes(std::span<const std::uint8_t> bytes)
{
    // An initial BOM is kept as a character: it is part of the value, not a marker.
    return base::DecodeText(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                            base::InitialBom::Keep);
}

QString ExifTagName(std::uint16_t tag)
{
    const auto row = std::lower_bound(std::begin(TagNames), std::end(TagNames), tag,
                                      [](const TagRow& r, std::uint16_t t) { return r.Tag < t; });
    if (row != std::end(TagNames) && row->Tag == tag)
        return QString::fromLatin1(row->Name);
    return CFormat("Tag0x%04X", static_cast<unsigned>(tag));
}

ExifEntry DecodeEntry(const ExifBytes& bytes, std::uint64_t tiffStart, std::uint64_t pos)
{
    ExifEntry entry;
    entry.Position = pos;
    entry.Tag = bytes.U16(pos).value_or(0);
    entry.Type = bytes.U16(pos + 2).value_or(0);
    entry.Count = bytes.U32(pos + 4).value_or(0);
    entry.RawValue = bytes.U32(pos + 8).value_or(0);
    entry.ValueOffset = tiffStart + entry.RawValue;

    // The first value. Values that fit into the 4-byte field stand there; more values are stored
    // at the offset, and then the first of those is taken rather than a number made of the
    // offset. When it lies outside the data the entry keeps ValueNumber 0 and is not reported.
    const auto setFirst = [&](std::optional<std::uint32_t> value) {
        entry.ValueNumber = value.value_or(0);
        entry.ValueMissing = !value;
    };
    switch (entry.Type) {
    case TypeByte:
        setFirst(bytes.U8(entry.Count <= 4 ? pos + 8 : entry.ValueOffset));
        break;
    case TypeUndefined:
        setFirst(bytes.U8(pos + 8));
        break;
    case TypeShort:
        setFirst(bytes.U16(entry.Count <= 2 ? pos + 8 : entry.ValueOffset));
        break;
    case TypeLong:
    case TypeSLong:
        setFirst(entry.Count <= 1 ? std::optional(entry.RawValue) : bytes.U32(entry.ValueOffset));
        break;
    default:
        entry.ValueNumber = entry.RawValue;
        break;
    }
    return entry;
}

std::optional<QString> FormatExifValue(const ExifEntry& entry, const ExifBytes& bytes)
{
    if (entry.ValueMissing)
        return std::nullopt;
    const std::uint32_t value = entry.ValueNumber;
    // Tags with rules of their own, whatever their type.
    switch (entry.Tag) {
    case tags::Compression:
        return EnumText(Compression, value);
    case tags::Photometric:
        return EnumText(Photometric, value);
    case tags::Orientation:
        return EnumText(Orientation, value);
    case tags::PlanarConfiguration:
        return EnumText(PlanarConfiguration, value);
    case tags::ResolutionUnit:
        return EnumText(ResolutionUnit, value);
    case tags::YCbCrPositioning:
        return EnumText(YCbCrPositioning, value);
    case tags::ExposureProgram:
        return EnumText(ExposureProgram, value);
    case tags::MeteringMode:
        return EnumText(MeteringMode, value);
    case tags::LightSource:
        return EnumText(LightSource, value);
    case tags::Flash:
        return FlashText(value);
    case tags::FocalPlaneUnit:
        return EnumText(FocalPlaneUnit, value);
    case tags::SensingMethod:
        return EnumText(SensingMethod, value);
    case tags::FileSource:
        return EnumText(FileSource, value);
    case tags::SceneType:
        return EnumText(SceneType, value);
    case tags::ExifVersion:
        // The four bytes of the value field as they stand ("0220"), zero bytes included.
        if (!bytes.Holds(entry.Position + 8, 4))
            return std::nullopt;
        return TextFromFileBytes(bytes.Data.subspan(static_cast<std::size_t>(entry.Position + 8), 4));
    default:
        break;
    }

    switch (entry.Type) {
    case TypeByte:
    case TypeShort:
        return QString::number(value);
    case TypeAscii:
        return AsciiText(entry, bytes);
    case TypeLong:
    case TypeSLong:
        return QString::number(static_cast<std::int32_t>(value));
    case TypeRational:
    case TypeSRational:
        return RationalText(entry, bytes);
    case TypeUndefined:
        return CFormat("0x%08X", static_cast<unsigned>(entry.RawValue));
    default:
        return UnknownText(entry.RawValue);
    }
}

namespace {

constexpr std::size_t FirstDirectorySlots = 11;
// An Exif directory entry must start below this position, even where all 12 bytes would fit.
constexpr std::uint64_t ExifDirectoryBound = 4084;

}  // namespace

bool ParseExif(std::span<const std::uint8_t> data, const ExifEntryHandler& handler)
{
    // Markers and the TIFF header word are read byte by byte, independent of the block's order.
    const ExifBytes bytes(data, false);
    const auto byteIs = [&](std::uint64_t pos, std::uint8_t want) { return bytes.U8(pos) == want; };

    if (!byteIs(0, 0xFF) || !byteIs(1, 0xD8))
        return false;

    std::uint64_t app1 = 2;
    if (byteIs(2, 0xFF) && byteIs(3, 0xE0)) {
        // Only one APP0 segment directly behind the start of image is skipped; its big-endian
        // length counts its own two length bytes.
        const auto high = bytes.U8(4);
        const auto low = bytes.U8(5);
        if (!high || !low)
            return false;
        app1 = 4 + (std::uint64_t(*high) << 8 | *low);
    }
    if (!bytes.Holds(app1, 14))
        return false;
    static constexpr std::uint8_t Signature[] = {0x45, 0x78, 0x69, 0x66, 0x00, 0x00};  // "Exif\0\0"
    if (!byteIs(app1, 0xFF) || !byteIs(app1 + 1, 0xE1))
        return false;
    for (std::size_t i = 0; i < std::size(Signature); ++i) {
        if (!byteIs(app1 + 4 + i, Signature[i]))
            return false;
    }

    const std::uint64_t tiffStart = app1 + 10;
    const std::uint16_t word = bytes.U16(tiffStart + 2).value_or(0);  // read little-endian
    if (word != 42 && word != 0x2A00)
        return false;
    const ExifBytes block(data, word == 0x2A00);

    std::optional<std::uint64_t> exifDirectory;
    const auto process = [&](std::uint64_t pos) {
        const ExifEntry entry = DecodeEntry(block, tiffStart, pos);
        if (entry.Tag == ExifPointerTag) {
            exifDirectory = tiffStart + entry.RawValue;
            return;
        }
        if (const auto text = FormatExifValue(entry, block))
            handler(entry.Tag, static_cast<std::int32_t>(entry.ValueNumber), ExifTagName(entry.Tag), *text);
    };

    // The first directory is taken to start 8 bytes behind the TIFF header (where every camera
    // puts it). Its stored entry count limits the walk: the slots behind its last entry hold the
    // link to the next directory and unrelated bytes, which would read as nonsense entries.
    const std::size_t stored = block.U16(tiffStart + 8).value_or(0);
    const std::size_t slotCount = std::min(FirstDirectorySlots, stored);
    for (std::size_t k = 0; k < slotCount && !exifDirectory; ++k) {
        const std::uint64_t pos = tiffStart + 10 + 12 * k;
        if (!block.Holds(pos, 12))
            break;
        process(pos);
    }

    if (exifDirectory) {
        // The Exif directory's own count is not consulted: its entries end at the link to the
        // next directory, which is 0 and reads as tag 0.
        for (std::uint64_t pos = *exifDirectory + 2;
             pos < ExifDirectoryBound && block.Holds(pos, 12) && block.U16(pos) != 0; pos += 12) {
            process(pos);
        }
    }
    return true;
}

bool ReadExif(const QString& path, const ExifEntryHandler& handler)
{
    // Only a regular file: a pipe put where a photo was would block the read for good.
    QFile file;
    if (!base::OpenRegularFile(path, file))
        return false;
    // A read error counts as a file without an EXIF block.
    const QByteArray data = file.read(qint64(ExifDataSize));
    if (file.error() != QFileDevice::NoError)
        return false;
    file.close();
    return ParseExif(std::span(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())),
                     handler);
}

}  // namespace exif
