#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writing the EXIF block of a sample photo: the fields a camera would record, laid out as a
// TIFF structure with a first directory that points to the Exif directory.
namespace samples {

struct Rational {
    std::int32_t Numerator = 0;
    std::int32_t Denominator = 1;
};

// What a sample's EXIF block says. Empty texts and zero numbers are left out of the block.
struct ExifFields {
    bool BigEndian = false;  // "MM" instead of "II": readers must handle both
    std::string Description;
    std::string Make;
    std::string Model;
    std::string Software;
    std::string Artist;
    std::string Copyright;
    std::string DateTime;          // "2023:08:14 20:41:07", in the first directory
    std::string DateTimeOriginal;  // in the Exif directory
    Rational ExposureTime;         // seconds; 0/1 leaves it out
    Rational ShutterSpeedValue;    // APEX; written only when set
    bool HasShutterSpeedValue = false;
    Rational FNumber;
    Rational FocalLength;   // millimetres
    Rational ExposureBias;  // EV, written as SRATIONAL
    std::uint16_t ISO = 0;
    std::uint16_t Flash = 0;            // 0x10 "off", 0x01 "fired", 0x19 "auto fired"
    std::uint16_t ExposureProgram = 0;  // 2 "Normal program", 3 "Aperture priority", ...
    std::uint16_t MeteringMode = 0;     // 5 "Pattern", ...
    std::uint16_t LightSource = 0;      // 1 "Daylight", ...
    std::uint32_t PixelWidth = 0;
    std::uint32_t PixelHeight = 0;
};

// The payload of an APP1 segment: "Exif\0\0" followed by the TIFF structure. The first
// directory holds at most 11 entries with the Exif pointer last, so readers that stop early
// still find the Exif directory; the whole block stays far below 4096 bytes.
[[nodiscard]] std::vector<std::uint8_t> MakeExifSegment(const ExifFields& fields);

}  // namespace samples
