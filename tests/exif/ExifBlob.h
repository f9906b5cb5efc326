#pragma once

// Builds the start of a JPEG file with an EXIF block, byte by byte, in either byte order.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace exiftest {

using Bytes = std::vector<std::uint8_t>;

// One directory entry. The value field is either given as four stored bytes, as a number
// written in the block's byte order, or as values stored behind the directories (the field
// then holds their offset).
struct BlobEntry {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0;
    std::uint32_t Count = 1;
    std::optional<Bytes> Field;              // the four bytes as stored
    std::optional<std::uint32_t> Number;     // written in byte order
    std::optional<Bytes> External;           // stored elsewhere, already in byte order
    std::optional<std::uint32_t> RawOffset;  // a field holding this offset, pointing anywhere
};

class Blob {
public:
    explicit Blob(bool bigEndian) : BigEndian(bigEndian) {}

    Bytes U16(std::uint32_t v) const
    {
        return BigEndian ? Bytes{std::uint8_t(v >> 8), std::uint8_t(v)} : Bytes{std::uint8_t(v), std::uint8_t(v >> 8)};
    }
    Bytes U32(std::uint32_t v) const
    {
        Bytes low = U16(v & 0xFFFF);
        Bytes high = U16(v >> 16);
        Bytes out = BigEndian ? high : low;
        const Bytes& second = BigEndian ? low : high;
        out.insert(out.end(), second.begin(), second.end());
        return out;
    }

    BlobEntry Short(std::uint16_t tag, std::uint16_t v) const
    {
        return {tag, 3, 1, std::nullopt, std::uint32_t(v) << (BigEndian ? 16 : 0), {}, {}};
    }
    BlobEntry Long(std::uint16_t tag, std::uint32_t v, std::uint16_t type = 4) const
    {
        return {tag, type, 1, std::nullopt, v, {}, {}};
    }
    BlobEntry Rational(std::uint16_t tag, std::int32_t n, std::int32_t d, std::uint16_t type = 5) const
    {
        Bytes values = U32(std::uint32_t(n));
        const Bytes den = U32(std::uint32_t(d));
        values.insert(values.end(), den.begin(), den.end());
        return {tag, type, 1, std::nullopt, std::nullopt, values, {}};
    }
    // A text with its zero byte; up to four bytes stand in the value field.
    BlobEntry Ascii(std::uint16_t tag, const std::string& text) const
    {
        Bytes bytes(text.begin(), text.end());
        bytes.push_back(0);
        const auto count = std::uint32_t(bytes.size());
        if (bytes.size() <= 4) {
            bytes.resize(4, 0);
            return {tag, 2, count, bytes, std::nullopt, {}, {}};
        }
        return {tag, 2, count, std::nullopt, std::nullopt, bytes, {}};
    }
    static BlobEntry Raw(std::uint16_t tag, std::uint16_t type, std::uint32_t count, Bytes field)
    {
        return {tag, type, count, std::move(field), std::nullopt, {}, {}};
    }
    static BlobEntry ExifPointer() { return {0x8769, 4, 1, std::nullopt, std::nullopt, {}, {}}; }

    // The TIFF part: header, the first directory (with an Exif pointer entry when `exif` is not
    // empty, placed at `pointerSlot`, default last), then the Exif directory, then the values.
    // `exifAt` places the Exif directory at that position of the TIFF part instead (padding
    // with zero bytes). `firstCount` overrides the first directory's stored count.
    Bytes Tiff(std::vector<BlobEntry> first, const std::vector<BlobEntry>& exif = {},
               std::optional<std::size_t> exifAt = std::nullopt,
               std::optional<std::uint16_t> firstCount = std::nullopt) const
    {
        Bytes out = BigEndian ? Bytes{0x4D, 0x4D, 0x00, 0x2A} : Bytes{0x49, 0x49, 0x2A, 0x00};
        Append(out, U32(8));
        const bool withExif = !exif.empty() || exifAt;
        std::size_t pointerIndex = first.size();
        if (withExif) {
            for (std::size_t i = 0; i < first.size(); ++i) {
                if (first[i].Tag == 0x8769)
                    pointerIndex = i;
            }
            if (pointerIndex == first.size())
                first.push_back(ExifPointer());
        }

        const std::size_t firstEnd = 8 + 2 + 12 * first.size() + 4;
        const std::size_t exifStart = exifAt.value_or(firstEnd);
        const std::size_t exifEnd = withExif ? exifStart + 2 + 12 * exif.size() + 4 : firstEnd;
        std::size_t dataPos = std::max(exifEnd, firstEnd);

        Bytes values;
        auto writeDirectory = [&](Bytes& into, const std::vector<BlobEntry>& entries, std::uint16_t count) {
            Append(into, U16(count));
            for (const BlobEntry& e : entries) {
                Append(into, U16(e.Tag));
                Append(into, U16(e.Type));
                Append(into, U32(e.Count));
                if (e.Tag == 0x8769 && !e.Field && !e.Number && !e.RawOffset) {
                    Append(into, U32(std::uint32_t(exifStart)));
                } else if (e.Field) {
                    Append(into, *e.Field);
                } else if (e.Number) {
                    Append(into, U32(*e.Number));
                } else if (e.RawOffset) {
                    Append(into, U32(*e.RawOffset));
                } else if (e.External) {
                    Append(into, U32(std::uint32_t(dataPos + values.size())));
                    Append(values, *e.External);
                } else {
                    Append(into, U32(0));
                }
            }
            Append(into, U32(0));  // no next directory
        };
        writeDirectory(out, first, firstCount.value_or(std::uint16_t(first.size())));
        if (withExif) {
            out.resize(exifStart, 0);
            writeDirectory(out, exif, std::uint16_t(exif.size()));
        }
        out.resize(dataPos, 0);
        Append(out, values);
        return out;
    }

    static void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

    bool BigEndian = false;
};

// SOI, optionally a JFIF APP0 segment of length 16, then the APP1 "Exif" segment.
inline Bytes JpegWithExif(const Bytes& tiff, bool withApp0 = false)
{
    Bytes out{0xFF, 0xD8};
    if (withApp0) {
        const Bytes app0{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
        Blob::Append(out, app0);
    }
    const std::size_t length = tiff.size() + 8;
    Blob::Append(out, {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length), 'E', 'x', 'i', 'f', 0, 0});
    Blob::Append(out, tiff);
    return out;
}

}  // namespace exiftest
