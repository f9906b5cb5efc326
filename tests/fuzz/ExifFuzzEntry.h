#pragma once

#include "exif/EXIF.h"

#include <cstddef>
#include <cstdint>
#include <span>

// One fuzzing input: the bytes are taken as the start of a file and parsed, and the first 12
// bytes are also taken as one directory entry of each byte order and formatted, so every tag
// rule meets arbitrary values. Both the fuzzer and the corpus replay test call this.
namespace exiffuzz {

// Stops the run when a value text shows a number the C library could not print.
inline void CheckNumberText(const QString& text)
{
    if (text.contains(u"inf") || text.contains(u"nan"))
        __builtin_trap();
}

inline bool IsNumberType(std::uint16_t type)
{
    return type == exif::TypeRational || type == exif::TypeSRational || type == exif::TypeLong
           || type == exif::TypeSLong || type == exif::TypeShort || type == exif::TypeByte;
}

inline int FuzzExifInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    std::size_t reported = 0;
    exif::ParseExif(bytes, [&](int tag, std::int32_t, const QString& name, const QString& text) {
        if (name.isEmpty() || tag < 0 || tag > 0xFFFF)
            __builtin_trap();
        reported += std::size_t(text.size());
    });

    for (const bool bigEndian : {false, true}) {
        const exif::ExifBytes block(bytes, bigEndian);
        if (!block.Holds(0, 12))
            break;
        const exif::ExifEntry entry = exif::DecodeEntry(block, 0, 0);
        const auto text = exif::FormatExifValue(entry, block);
        // Texts of numbers never hold letters from "inf" or "nan"; texts from the file may.
        if (text && IsNumberType(entry.Type) && exif::ExifTagName(entry.Tag) != u"ExifVersion")
            CheckNumberText(*text);
    }
    return 0;
}

}  // namespace exiffuzz
