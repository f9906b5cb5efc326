/*
 * Turns the fields of a photo into the bytes of an EXIF block. MakeExifSegment first collects two
 * lists of entries through BlockWriter, which encodes each value in the chosen byte order as it is
 * added. The size of the first list then fixes where the second directory starts, and that offset
 * goes into the first list's last entry. Only after that are the bytes laid down in one pass:
 * prefix, TIFF header, first directory, Exif directory. Offsets count from the byte after the
 * six-byte prefix, and nothing may be added to the first list once its size was taken.
 */
#include "ExifWriter.h"

#include <cstddef>

namespace samples {

namespace {

enum : std::uint16_t {
    TypeAscii = 2,
    TypeShort = 3,
    TypeLong = 4,
    TypeRational = 5,
    TypeUndefined = 7,
    TypeSRational = 10
};

// Count is the number of values, not of bytes: one fraction has Count 1 and 8 bytes of Data, a
// text has one value per byte.
struct Entry {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0;
    std::uint32_t Count = 0;
    std::vector<std::uint8_t> Data;  // the values, already in the block's byte order
};

class BlockWriter {
public:
    explicit BlockWriter(bool bigEndian) : BigEndian(bigEndian) {}

    // Writes the low 16 bits of v and drops the rest, which Put32 relies on. 0x0102 gives 01 02 in
    // big-endian order and 02 01 in little-endian.
    void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) const
    {
        const std::uint8_t hi = std::uint8_t(v >> 8), lo = std::uint8_t(v);
        out.push_back(BigEndian ? hi : lo);
        out.push_back(BigEndian ? lo : hi);
    }
    void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) const
    {
        Put16(out, BigEndian ? v >> 16 : v & 0xFFFF);
        Put16(out, BigEndian ? v & 0xFFFF : v >> 16);
    }

    // The terminating zero counts as part of the text: "Orvalune" gives Count 9 and 9 bytes, which
    // WriteDirectory pads to 10.
    void Ascii(std::vector<Entry>& entries, std::uint16_t tag, const std::string& text) const
    {
        if (text.empty())
            return;
        Entry e{tag, TypeAscii, std::uint32_t(text.size() + 1), {text.begin(), text.end()}};
        e.Data.push_back(0);
        entries.push_back(std::move(e));
    }
    // evenIfZero is for fields where 0 is itself a statement, such as Flash; otherwise a zero
    // means the field is left out.
    void Short(std::vector<Entry>& entries, std::uint16_t tag, std::uint16_t value, bool evenIfZero = false) const
    {
        if (value == 0 && !evenIfZero)
            return;
        Entry e{tag, TypeShort, 1, {}};
        Put16(e.Data, value);
        entries.push_back(std::move(e));
    }
    void Long(std::vector<Entry>& entries, std::uint16_t tag, std::uint32_t value) const
    {
        if (value == 0)
            return;
        Entry e{tag, TypeLong, 1, {}};
        Put32(e.Data, value);
        entries.push_back(std::move(e));
    }
    // isSigned picks the type and also keeps a zero, so an exposure bias of 0/1 is written while
    // an exposure time of 0/1 is not. The casts keep the bit pattern of negative numbers: -2
    // becomes FFFFFFFE.
    void Fraction(std::vector<Entry>& entries, std::uint16_t tag, Rational value, bool isSigned = false) const
    {
        if (value.Numerator == 0 && !isSigned)
            return;
        Entry e{tag, isSigned ? TypeSRational : TypeRational, 1, {}};
        Put32(e.Data, std::uint32_t(value.Numerator));
        Put32(e.Data, std::uint32_t(value.Denominator));
        entries.push_back(std::move(e));
    }
    void Undefined(std::vector<Entry>& entries, std::uint16_t tag, const std::string& bytes) const
    {
        entries.push_back({tag, TypeUndefined, std::uint32_t(bytes.size()), {bytes.begin(), bytes.end()}});
    }

    // Bytes a directory of these entries takes with the values that do not fit into an entry.
    static std::uint32_t DirectorySize(const std::vector<Entry>& entries)
    {
        // Two bytes for the entry count, 12 per entry, four for the link to a next directory. This
        // has to agree with what WriteDirectory appends, or the offset of the second directory
        // points elsewhere.
        std::size_t size = 2 + 12 * entries.size() + 4;
        for (const Entry& e : entries) {
            if (e.Data.size() > 4)
                size += e.Data.size() + e.Data.size() % 2;  // values start at even offsets
        }
        return std::uint32_t(size);
    }

    // Appends the directory that starts at TIFF offset `start`, then its outside values.
    void WriteDirectory(std::vector<std::uint8_t>& out, const std::vector<Entry>& entries, std::uint32_t start) const
    {
        // The first outside value follows directly after the directory's link field; the offset
        // then advances in step with `values`, padding included.
        std::uint32_t valueOffset = start + 2 + 12 * std::uint32_t(entries.size()) + 4;
        std::vector<std::uint8_t> values;
        Put16(out, std::uint32_t(entries.size()));
        for (const Entry& e : entries) {
            Put16(out, e.Tag);
            Put16(out, e.Type);
            Put32(out, e.Count);
            if (e.Data.size() <= 4) {
                // Short values stand left-aligned in the value field.
                out.insert(out.end(), e.Data.begin(), e.Data.end());
                out.insert(out.end(), 4 - e.Data.size(), 0);
            } else {
                Put32(out, valueOffset);
                values.insert(values.end(), e.Data.begin(), e.Data.end());
                if (e.Data.size() % 2)
                    values.push_back(0);
                valueOffset += std::uint32_t(e.Data.size() + e.Data.size() % 2);
            }
        }
        Put32(out, 0);  // no further directory
        out.insert(out.end(), values.begin(), values.end());
    }

    bool BigEndian = false;
};

constexpr std::uint32_t FirstDirectoryOffset = 8;

}  // namespace

std::vector<std::uint8_t> MakeExifSegment(const ExifFields& f)
{
    const BlockWriter w(f.BigEndian);

    // Entries in ascending tag order, as TIFF wants them.
    std::vector<Entry> exif;
    w.Fraction(exif, 0x829A, f.ExposureTime);
    w.Fraction(exif, 0x829D, f.FNumber);
    w.Short(exif, 0x8822, f.ExposureProgram);
    w.Short(exif, 0x8827, f.ISO);
    w.Undefined(exif, 0x9000, "0230");
    w.Ascii(exif, 0x9003, f.DateTimeOriginal);
    w.Ascii(exif, 0x9004, f.DateTimeOriginal);
    if (f.HasShutterSpeedValue)
        w.Fraction(exif, 0x9201, f.ShutterSpeedValue, true);
    w.Fraction(exif, 0x9204, f.ExposureBias, true);
    w.Short(exif, 0x9207, f.MeteringMode);
    w.Short(exif, 0x9208, f.LightSource);
    w.Short(exif, 0x9209, f.Flash, true);
    w.Fraction(exif, 0x920A, f.FocalLength);
    w.Short(exif, 0xA001, 1);  // sRGB
    w.Long(exif, 0xA002, f.PixelWidth);
    w.Long(exif, 0xA003, f.PixelHeight);

    std::vector<Entry> first;
    w.Ascii(first, 0x010E, f.Description);
    w.Ascii(first, 0x010F, f.Make);
    w.Ascii(first, 0x0110, f.Model);
    w.Fraction(first, 0x011A, {72, 1});
    w.Fraction(first, 0x011B, {72, 1});
    w.Short(first, 0x0128, 2);  // inches
    w.Ascii(first, 0x0131, f.Software);
    w.Ascii(first, 0x0132, f.DateTime);
    w.Ascii(first, 0x013B, f.Artist);
    w.Ascii(first, 0x8298, f.Copyright);
    // Added with empty data because its offset depends on the directory's size, to which this
    // entry itself belongs. Its four bytes will fit into the entry, so filling them in later
    // leaves the size unchanged. With all texts empty, four entries and two 8-byte fractions take
    // 54 + 16 = 70 bytes, and exifStart is 78.
    first.push_back({0x8769, TypeLong, 1, {}});
    const std::uint32_t exifStart = FirstDirectoryOffset + BlockWriter::DirectorySize(first);
    w.Put32(first.back().Data, exifStart);

    std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    out.push_back(f.BigEndian ? 'M' : 'I');
    out.push_back(f.BigEndian ? 'M' : 'I');
    w.Put16(out, 42);
    w.Put32(out, FirstDirectoryOffset);
    // The two calls must stay in this order and adjacent, since exifStart is the place where the
    // first directory's values end.
    w.WriteDirectory(out, first, FirstDirectoryOffset);
    w.WriteDirectory(out, exif, exifStart);
    return out;
}

}  // namespace samples
