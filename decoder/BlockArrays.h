#pragma once

// Inside the decoder: the whole-picture coefficient arrays of multi-scan pictures, held in
// memory of the decoder's own instead of libjpeg's pools.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <mutex>
#include <vector>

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

// The coefficient arrays of one progressive picture shared by two decompressors on two threads:
// the earlier one reads the file's first scans, the later one its remaining scans, each from a
// stream of its own (ScanSplit), and then produces the picture. The later one follows behind:
// before it touches a row of blocks, the earlier one must be past that row in its last scan that
// codes any of the same coefficients (and for the picture, in its last scan of the component).
// The arrays are mapped once, by whichever decompressor gets there first, and given back when
// this object goes.
class ScanHandOver {
public:
    // needs[j][c]: the earlier scan (1-based; 0: none) whose rows the later decompressor's scan
    // j (0-based) must wait for in component c; lastOf[c]: the earlier decompressor's last scan
    // of component c.
    ScanHandOver(std::vector<std::array<int, MAX_COMPONENTS>> needs, std::array<int, MAX_COMPONENTS> lastOf);
    ~ScanHandOver();
    ScanHandOver(const ScanHandOver&) = delete;
    ScanHandOver& operator=(const ScanHandOver&) = delete;

    // The earlier decompressor is done with its scans, or has given up: the later one then
    // ends with an error where it would wait.
    void EarlierDone(bool ok);

    // The earlier decompressor is about to touch row `row` of component `component` in its
    // scan `scan`: everything before is final for that scan.
    void EarlierAt(int scan, int component, JDIMENSION row);

    // Waits until the rows before `endRow` of `component` are final for the later
    // decompressor's scan `scan` (0-based), or for the picture when `scan` is negative. False
    // when the earlier decompressor gave up.
    [[nodiscard]] bool WaitFor(int scan, int component, JDIMENSION endRow);

    // The memory of array `index`, `bytes` long and zeroed, mapped on the first call; null when
    // it cannot be had or a call asked for another size.
    void* Memory(int index, std::size_t bytes);

private:
    struct Mapping {
        void* Memory = nullptr;
        std::size_t Bytes = 0;  // asked for
        std::size_t Taken = 0;  // mapped
    };

    std::vector<std::array<int, MAX_COMPONENTS>> Needs;
    std::array<int, MAX_COMPONENTS> LastOf;
    std::atomic<int> Scan{0};  // the earlier decompressor's scan now; past every scan when done
    std::array<std::atomic<std::uint64_t>, MAX_COMPONENTS> Rows{};  // scan << 32 | rows final in it
    std::atomic<std::uint32_t> Ticks{0};
    std::atomic<bool> Failed{false};
    std::mutex Lock;
    std::vector<Mapping> Mapped;
};

// Makes the arrays of `cinfo` (UseOwnBlockArrays, before jpeg_start_decompress) those of
// `handOver`, as its earlier or its later decompressor.
void ShareBlockArrays(j_common_ptr cinfo, ScanHandOver* handOver, bool later);

// Bytes the arrays of `cinfo` hold now; 0 before jpeg_start_decompress and after the pool is freed.
[[nodiscard]] std::size_t OwnBlockArrayBytes(j_common_ptr cinfo);

// Bytes the arrays of all decompressors of the process hold now.
[[nodiscard]] std::size_t BlockArrayBytesInUse();

}  // namespace decoder
