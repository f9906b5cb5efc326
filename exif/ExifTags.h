/*
 * Names the EXIF tag numbers the program treats specially, as compile-time constants so that they
 * can serve as case labels, as in ExifCollector::AddExifEntry. They stand in ascending order, and
 * two equal values used in one switch would not compile.
 */
#pragma once

#include <cstdint>

// The tag numbers the reader, the value formatting and the window's header lines single out.
namespace exif::tags {

inline constexpr std::uint16_t Compression = 0x0103;
inline constexpr std::uint16_t Photometric = 0x0106;
inline constexpr std::uint16_t Model = 0x0110;
inline constexpr std::uint16_t Orientation = 0x0112;
inline constexpr std::uint16_t PlanarConfiguration = 0x011C;
inline constexpr std::uint16_t ResolutionUnit = 0x0128;
// Preferred over DateTimeOriginal for the header's date.
inline constexpr std::uint16_t DateTime = 0x0132;
inline constexpr std::uint16_t YCbCrPositioning = 0x0213;
inline constexpr std::uint16_t ExposureTime = 0x829A;
inline constexpr std::uint16_t FNumber = 0x829D;
inline constexpr std::uint16_t ExposureProgram = 0x8822;
// Shown in the header only when its number is above zero.
inline constexpr std::uint16_t ISOSpeedRatings = 0x8827;
inline constexpr std::uint16_t ExifVersion = 0x9000;
inline constexpr std::uint16_t DateTimeOriginal = 0x9003;
// Stands in for the exposure text when no ExposureTime has been read before it.
inline constexpr std::uint16_t ShutterSpeedValue = 0x9201;
inline constexpr std::uint16_t MeteringMode = 0x9207;
inline constexpr std::uint16_t LightSource = 0x9208;
inline constexpr std::uint16_t Flash = 0x9209;
inline constexpr std::uint16_t FocalLength = 0x920A;
inline constexpr std::uint16_t FocalPlaneUnit = 0x9210;
inline constexpr std::uint16_t SensingMethod = 0xA217;
inline constexpr std::uint16_t FileSource = 0xA300;
inline constexpr std::uint16_t SceneType = 0xA301;

}  // namespace exif::tags
