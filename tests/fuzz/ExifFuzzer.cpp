// libFuzzer target for the EXIF reader and the value formatting.
#include "fuzz/ExifFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return exiffuzz::FuzzExifInput(data, size);
}
