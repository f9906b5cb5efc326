#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// Reading the EXIF block at the start of a JPEG file, naming its tags and turning its values
// into the texts the EXIF window shows.
namespace exif {

// How many bytes of a file are examined: the EXIF block must start within them, and nothing
// behind them is ever read.
inline constexpr std::size_t ExifDataSize = 4096;

// The bytes read from the file with the block's byte order. Every read is checked: a read that
// would reach past the end gives nothing, whatever the position (positions from the file may
// be anything, so they are 64-bit and the bound is tested without adding).
class ExifBytes {
public:
    ExifBytes(std::span<const std::uint8_t> data, bool bigEndian) : Data(data), BigEndian(bigEndian) {}

    // True when the `count` bytes from `pos` on all lie within the data.
    [[nodiscard]] bool Holds(std::uint64_t pos, std::uint64_t count) const
    {
        return pos <= Data.size() && count <= Data.size() - pos;
    }
    [[nodiscard]] std::optional<std::uint8_t> U8(std::uint64_t pos) const;
    [[nodiscard]] std::optional<std::uint16_t> U16(std::uint64_t pos) const;
    [[nodiscard]] std::optional<std::uint32_t> U32(std::uint64_t pos) const;

    std::span<const std::uint8_t> Data;
    bool BigEndian = false;
};

// One directory entry as the reader decodes it: 12 bytes at Position, tag, type, count and the
// 4-byte value field.
struct ExifEntry {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0;
    std::uint32_t Count = 0;
    std::uint32_t RawValue = 0;     // the value field as one number in the block's byte order
    std::uint32_t ValueNumber = 0;  // the first value (see DecodeEntry)
    bool ValueMissing = false;      // the first value lies outside the data
    std::uint64_t ValueOffset = 0;  // TIFF start + RawValue; may lie far outside the data
    std::uint64_t Position = 0;
};

// Called once per reported entry with the tag, the first value, the tag's name and the value
// text. The value number is the first value as a signed 32-bit number (a LONG of 2^31 or more
// arrives negative).
using ExifEntryHandler =
    std::function<void(int tag, std::int32_t valueNumber, const QString& name, const QString& valueText)>;

// Type codes the formatting knows; every other code is shown by its raw value.
enum ExifType : std::uint16_t {
    TypeByte = 1,
    TypeAscii = 2,
    TypeShort = 3,
    TypeLong = 4,
    TypeRational = 5,
    TypeUndefined = 7,
    TypeSLong = 9,
    TypeSRational = 10,
};

inline constexpr std::uint16_t ExifPointerTag = 0x8769;

// Reads the first 4096 bytes of the file at `path` and hands every entry of its EXIF block to
// `handler`, in reading order. False when the file cannot be read or holds no EXIF block where
// one is looked for (directly behind the start of image, or behind a first APP0 segment).
bool ReadExif(const QString& path, const ExifEntryHandler& handler);

// The same over bytes already read: `data` is the start of a file.
bool ParseExif(std::span<const std::uint8_t> data, const ExifEntryHandler& handler);

// Decodes the 12 bytes at `pos` (which must lie within the data) of a block whose TIFF header
// starts at `tiffStart`.
[[nodiscard]] ExifEntry DecodeEntry(const ExifBytes& bytes, std::uint64_t tiffStart, std::uint64_t pos);

// 0x0110 -> "Model"; a tag outside the dictionary -> "Tag0x9210".
[[nodiscard]] QString ExifTagName(std::uint16_t tag);

// The value text of an entry, or nothing when the entry is not to be reported (a text without
// its zero byte, or a value that lies outside the data). Numbers use "." as the decimal point.
// Examples: ExposureTime 10/600 -> "1/60 s", FNumber 28/10 -> "F2.8", XResolution 72/1 ->
// "72.00 (72/1)", Flash 0x59 -> "auto fired", Orientation 9 -> "Unknown (0x00000009)".
[[nodiscard]] std::optional<QString> FormatExifValue(const ExifEntry& entry, const ExifBytes& bytes);

// Bytes from a file as a text: UTF-8 when they are valid UTF-8, else Windows-1252.
[[nodiscard]] QString TextFromFileBytes(std::span<const std::uint8_t> bytes);

}  // namespace exif
