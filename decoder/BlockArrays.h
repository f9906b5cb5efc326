#pragma once

// Inside the decoder: the whole-picture coefficient arrays of multi-scan pictures, held in
// memory of the decoder's own instead of libjpeg's pools.

#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

namespace decoder {

// Makes `cinfo` (right after jpeg_create_decompress) keep its whole-picture coefficient arrays
// in memory fresh from the system, which comes zeroed: libjpeg clears these arrays row by row
// before first use, 72 MB for a 24 MP photo, because its pools hand back used memory. On Linux
// the memory is asked for in huge pages, so such a photo takes a few dozen page faults instead
// of some eighteen thousand. Everything else still goes to libjpeg's own memory manager, and
// nothing a decode shows changes:
// - max_memory_to_use limits these arrays as libjpeg limits them without a backing store:
//   what does not fit ends the decode with JERR_NO_BACKING_STORE before any is allocated;
// - rows no scan wrote (a cut file, a scan limit) read as zeros;
// - the memory goes back when the picture's pool is freed (jpeg_abort, jpeg_finish_decompress)
//   or the decompressor is destroyed, also after an error.
// Takes cinfo->client_data for its own. A failed allocation leaves through error_exit.
void UseOwnBlockArrays(j_common_ptr cinfo);

// Bytes the arrays of `cinfo` hold now; 0 before jpeg_start_decompress and after the pool is freed.
[[nodiscard]] std::size_t OwnBlockArrayBytes(j_common_ptr cinfo);

// Bytes the arrays of all decompressors of the process hold now.
[[nodiscard]] std::size_t BlockArrayBytesInUse();

}  // namespace decoder
