#include "decoder/BlockArrays.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include <jerror.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// libjpeg reaches its whole-picture arrays only through the methods of cinfo->mem, so the
// decoder puts its own there for the coefficient arrays and hands every other call on to the
// methods it replaced. libjpeg's handles to such arrays are opaque pointers that only these
// methods look behind; ours point at a BlockArray.
namespace decoder {

namespace {

std::atomic<std::size_t> BytesInUse{0};

struct BlockArray {
    JBLOCKARRAY Rows = nullptr;  // every row, once realized
    void* Memory = nullptr;
    std::size_t Bytes = 0;
    JDIMENSION RowCount = 0;
    JDIMENSION BlocksPerRow = 0;
    JDIMENSION MaxAccess = 0;
    JDIMENSION FirstUnwrittenRow = 0;
    int Index = 0;  // requests come one per component, in component order
    bool PreZero = false;
    BlockArray* Next = nullptr;
};

// A sample array (two-pass quantisation keeps the whole picture in one) stays libjpeg's, but
// the memory limit weighs it together with the coefficient arrays, as libjpeg does.
struct SampleArraySize {
    std::uint64_t Bytes = 0;
    std::uint64_t BytesPerAccess = 0;
    JDIMENSION RowCount = 0;
    JDIMENSION MaxAccess = 0;
    SampleArraySize* Next = nullptr;
};

// Lives in libjpeg's permanent pool, so it goes with the decompressor; holds nothing with a
// destructor, as libjpeg's errors jump over these frames.
struct Arrays {
    jpeg_memory_mgr Original;      // the methods replaced, and the rest of them
    BlockArray* Blocks = nullptr;  // in the image pool
    SampleArraySize* Samples = nullptr;
    std::uint64_t Allocated[JPOOL_NUMPOOLS] = {};  // what libjpeg was asked for, by pool
    std::size_t Held = 0;                          // mapped for Blocks
    int Requested = 0;                             // arrays asked for since the image pool began
    ScanHandOver* HandOver = nullptr;              // the memory and the rows are shared
    bool Later = false;
};

Arrays* Of(j_common_ptr cinfo)
{
    return static_cast<Arrays*>(cinfo->client_data);
}

BlockArray* Of(jvirt_barray_ptr handle)
{
    return reinterpret_cast<BlockArray*>(handle);
}

#if defined(__linux__)
constexpr std::size_t HugePage = std::size_t(2) << 20;

// Anonymous memory, zeroed by the kernel as it is first touched. Aligned to a huge page and a
// whole number of them, so that transparent huge pages can back all of it.
void* TakeZeroed(std::size_t bytes, std::size_t* taken)
{
    const std::size_t length = (bytes + HugePage - 1) / HugePage * HugePage;
    if (length < bytes)
        return nullptr;
    void* mapped = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + HugePage - 1) / HugePage * HugePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::size_t tail = HugePage - (aligned - start); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* memory = reinterpret_cast<void*>(aligned);
    madvise(memory, length, MADV_HUGEPAGE);  // a hint: without huge pages the memory is as good
    *taken = length;
    return memory;
}

void GiveBack(void* memory, std::size_t taken)
{
    munmap(memory, taken);
}
#else
// calloc hands out zeroed memory; for blocks this large the system's fresh pages, without a
// pass of clearing.
void* TakeZeroed(std::size_t bytes, std::size_t* taken)
{
    *taken = bytes;
    return std::calloc(1, bytes);
}

void GiveBack(void* memory, std::size_t)
{
    std::free(memory);
}
#endif

void ReleaseBlocks(Arrays* arrays)
{
    for (BlockArray* array = arrays->Blocks; array; array = array->Next) {
        if (array->Memory && !arrays->HandOver)
            GiveBack(array->Memory, array->Bytes);
        array->Memory = nullptr;
        array->Rows = nullptr;
    }
    BytesInUse.fetch_sub(arrays->Held, std::memory_order_relaxed);
    arrays->Held = 0;
    arrays->Blocks = nullptr;
    arrays->Samples = nullptr;
    arrays->Requested = 0;
}

void* AllocSmall(j_common_ptr cinfo, int pool, std::size_t bytes)
{
    Arrays* arrays = Of(cinfo);
    void* result = arrays->Original.alloc_small(cinfo, pool, bytes);
    arrays->Allocated[pool] += bytes;
    return result;
}

void* AllocLarge(j_common_ptr cinfo, int pool, std::size_t bytes)
{
    Arrays* arrays = Of(cinfo);
    void* result = arrays->Original.alloc_large(cinfo, pool, bytes);
    arrays->Allocated[pool] += bytes;
    return result;
}

JSAMPARRAY AllocSamples(j_common_ptr cinfo, int pool, JDIMENSION samplesPerRow, JDIMENSION rows)
{
    Arrays* arrays = Of(cinfo);
    JSAMPARRAY result = arrays->Original.alloc_sarray(cinfo, pool, samplesPerRow, rows);
    arrays->Allocated[pool] += std::uint64_t(rows) * (samplesPerRow * sizeof(JSAMPLE) + sizeof(JSAMPROW));
    return result;
}

JBLOCKARRAY AllocBlocks(j_common_ptr cinfo, int pool, JDIMENSION blocksPerRow, JDIMENSION rows)
{
    Arrays* arrays = Of(cinfo);
    JBLOCKARRAY result = arrays->Original.alloc_barray(cinfo, pool, blocksPerRow, rows);
    arrays->Allocated[pool] += std::uint64_t(rows) * (blocksPerRow * sizeof(JBLOCK) + sizeof(JBLOCKROW));
    return result;
}

jvirt_sarray_ptr RequestSamples(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION samplesPerRow,
                                JDIMENSION rows, JDIMENSION maxAccess)
{
    Arrays* arrays = Of(cinfo);
    jvirt_sarray_ptr result =
        arrays->Original.request_virt_sarray(cinfo, pool, preZero, samplesPerRow, rows, maxAccess);
    auto* size = ::new (AllocSmall(cinfo, JPOOL_IMAGE, sizeof(SampleArraySize)))
        SampleArraySize{std::uint64_t(rows) * samplesPerRow * sizeof(JSAMPLE),
                        std::uint64_t(maxAccess) * samplesPerRow * sizeof(JSAMPLE), rows, maxAccess, arrays->Samples};
    arrays->Samples = size;
    return result;
}

jvirt_barray_ptr RequestBlocks(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocksPerRow, JDIMENSION rows,
                               JDIMENSION maxAccess)
{
    if (pool != JPOOL_IMAGE)
        ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    Arrays* arrays = Of(cinfo);
    auto* array = ::new (AllocSmall(cinfo, JPOOL_IMAGE, sizeof(BlockArray))) BlockArray{};
    array->RowCount = rows;
    array->BlocksPerRow = blocksPerRow;
    array->MaxAccess = maxAccess;
    array->PreZero = preZero != 0;
    array->Index = arrays->Requested++;
    array->Next = arrays->Blocks;
    arrays->Blocks = array;
    return reinterpret_cast<jvirt_barray_ptr>(array);
}

// Ends the decode where libjpeg's own arrays would have ended it: when not every array fits
// whole in what max_memory_to_use leaves, libjpeg gives each the same number of access heights
// (maxaccess rows), and an array that needs more wants a backing store, which this libjpeg has
// not. What is left is reckoned from what libjpeg was asked for; libjpeg's own count also holds
// the slack of its pools, some 10-15 KB more.
void CheckMemoryLimit(j_common_ptr cinfo, const Arrays* arrays)
{
    std::uint64_t perAccess = 0;
    std::uint64_t all = 0;
    for (const SampleArraySize* size = arrays->Samples; size; size = size->Next) {
        perAccess += size->BytesPerAccess;
        all += size->Bytes;
    }
    for (const BlockArray* array = arrays->Blocks; array; array = array->Next) {
        if (array->Memory)
            continue;
        perAccess += std::uint64_t(array->MaxAccess) * array->BlocksPerRow * sizeof(JBLOCK);
        all += std::uint64_t(array->RowCount) * array->BlocksPerRow * sizeof(JBLOCK);
    }
    if (perAccess == 0)
        return;
    const long limit = cinfo->mem->max_memory_to_use;
    if (limit <= 0)
        return;
    const std::uint64_t allocated = arrays->Allocated[JPOOL_PERMANENT] + arrays->Allocated[JPOOL_IMAGE];
    const std::uint64_t available = std::uint64_t(limit) > allocated ? std::uint64_t(limit) - allocated : 0;
    if (available >= all)
        return;
    const std::uint64_t accessHeights = std::max<std::uint64_t>(available / perAccess, 1);
    const auto fits = [&](JDIMENSION rows, JDIMENSION maxAccess) {
        return maxAccess > 0 && (std::uint64_t(rows) + maxAccess - 1) / maxAccess <= accessHeights;
    };
    for (const SampleArraySize* size = arrays->Samples; size; size = size->Next)
        if (!fits(size->RowCount, size->MaxAccess))
            ERREXIT(cinfo, JERR_NO_BACKING_STORE);
    for (const BlockArray* array = arrays->Blocks; array; array = array->Next)
        if (!array->Memory && !fits(array->RowCount, array->MaxAccess))
            ERREXIT(cinfo, JERR_NO_BACKING_STORE);
}

void RealizeArrays(j_common_ptr cinfo)
{
    Arrays* arrays = Of(cinfo);
    CheckMemoryLimit(cinfo, arrays);
    for (BlockArray* array = arrays->Blocks; array; array = array->Next) {
        if (array->Memory)
            continue;
        const std::size_t rowBytes = std::size_t(array->BlocksPerRow) * sizeof(JBLOCK);
        if (array->RowCount > 0 && rowBytes > SIZE_MAX / array->RowCount)
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
        // Room for the row pointers first: if that fails, nothing is mapped yet.
        auto* rows = static_cast<JBLOCKARRAY>(AllocSmall(cinfo, JPOOL_IMAGE, array->RowCount * sizeof(JBLOCKROW)));
        std::size_t taken = 0;
        const std::size_t bytes = std::max<std::size_t>(rowBytes * array->RowCount, 1);
        void* memory = arrays->HandOver ? arrays->HandOver->Memory(array->Index, bytes) : TakeZeroed(bytes, &taken);
        if (!memory)
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 11);
        array->Memory = memory;
        array->Bytes = taken;
        arrays->Held += taken;
        arrays->Allocated[JPOOL_IMAGE] += taken;
        BytesInUse.fetch_add(taken, std::memory_order_relaxed);
        for (JDIMENSION row = 0; row < array->RowCount; ++row)
            rows[row] = reinterpret_cast<JBLOCKROW>(static_cast<char*>(memory) + row * rowBytes);
        array->Rows = rows;
    }
    arrays->Samples = nullptr;  // libjpeg realizes them now
    arrays->Original.realize_virt_arrays(cinfo);
}

// libjpeg's rules for an access, without its clearing: the memory came zeroed and a row is
// written only through a writable access.
JBLOCKARRAY AccessBlocks(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION firstRow, JDIMENSION rows,
                         boolean writable)
{
    BlockArray* array = Of(handle);
    const JDIMENSION endRow = firstRow + rows;
    if (endRow > array->RowCount || endRow < firstRow || rows > array->MaxAccess || !array->Rows)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    if (const Arrays* arrays = Of(cinfo); arrays->HandOver) {
        const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
        if (!arrays->Later)
            arrays->HandOver->EarlierAt(scan, array->Index, firstRow);
        else if (!arrays->HandOver->WaitFor(writable ? scan - 1 : -1, array->Index, endRow))
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    }
    if (array->FirstUnwrittenRow < endRow) {
        // A writer may not leave a gap; a reader may look ahead, at zeros.
        if (writable && array->FirstUnwrittenRow < firstRow)
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
        if (writable)
            array->FirstUnwrittenRow = endRow;
        else if (!array->PreZero)
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    }
    return array->Rows + firstRow;
}

void FreePool(j_common_ptr cinfo, int pool)
{
    Arrays* arrays = Of(cinfo);
    if (pool == JPOOL_PERMANENT) {
        // Takes `arrays` with it: libjpeg's own methods come back.
        ReleaseBlocks(arrays);
        *cinfo->mem = arrays->Original;
        cinfo->client_data = nullptr;
        cinfo->mem->free_pool(cinfo, pool);
        return;
    }
    if (pool == JPOOL_IMAGE) {
        ReleaseBlocks(arrays);
        arrays->Allocated[pool] = 0;
    }
    arrays->Original.free_pool(cinfo, pool);
}

void SelfDestruct(j_common_ptr cinfo)
{
    Arrays* arrays = Of(cinfo);
    ReleaseBlocks(arrays);
    const auto destroy = arrays->Original.self_destruct;
    cinfo->client_data = nullptr;
    destroy(cinfo);  // frees `arrays` with the permanent pool
}

}  // namespace

ScanHandOver::ScanHandOver(std::vector<std::array<int, MAX_COMPONENTS>> needs, std::array<int, MAX_COMPONENTS> lastOf)
    : Needs(std::move(needs)), LastOf(lastOf)
{
}

ScanHandOver::~ScanHandOver()
{
    for (const Mapping& mapping : Mapped) {
        if (mapping.Memory) {
            GiveBack(mapping.Memory, mapping.Taken);
            BytesInUse.fetch_sub(mapping.Taken, std::memory_order_relaxed);
        }
    }
}

void ScanHandOver::EarlierDone(bool ok)
{
    if (!ok)
        Failed.store(true, std::memory_order_release);
    Scan.store(INT_MAX, std::memory_order_release);
    Ticks.fetch_add(1, std::memory_order_release);
    Ticks.notify_all();
}

void ScanHandOver::EarlierAt(int scan, int component, JDIMENSION row)
{
    if (component < 0 || component >= MAX_COMPONENTS)
        return;
    Rows[std::size_t(component)].store(std::uint64_t(scan) << 32 | row, std::memory_order_release);
    if (Scan.load(std::memory_order_relaxed) != scan)
        Scan.store(scan, std::memory_order_release);
    Ticks.fetch_add(1, std::memory_order_release);
    Ticks.notify_all();
}

bool ScanHandOver::WaitFor(int scan, int component, JDIMENSION endRow)
{
    if (component < 0 || component >= MAX_COMPONENTS)
        return false;
    const std::size_t c = std::size_t(component);
    // A scan the plan does not know (the file holds more than it found) waits for everything.
    const int need =
        scan < 0 || scan >= int(Needs.size()) ? (scan < 0 ? LastOf[c] : INT_MAX - 1) : Needs[std::size_t(scan)][c];
    if (need <= 0)
        return true;
    for (;;) {
        const std::uint32_t ticks = Ticks.load(std::memory_order_acquire);
        if (Failed.load(std::memory_order_acquire))
            return false;
        const int now = Scan.load(std::memory_order_acquire);
        if (now > need)
            return true;
        const std::uint64_t rows = Rows[c].load(std::memory_order_acquire);
        if (now == need && int(rows >> 32) == need && JDIMENSION(rows & 0xFFFFFFFFu) >= endRow)
            return true;
        Ticks.wait(ticks, std::memory_order_acquire);
    }
}

void* ScanHandOver::Memory(int index, std::size_t bytes)
{
    const std::lock_guard<std::mutex> hold(Lock);
    if (index < 0)
        return nullptr;
    if (std::size_t(index) >= Mapped.size())
        Mapped.resize(std::size_t(index) + 1);
    Mapping& mapping = Mapped[std::size_t(index)];
    if (mapping.Memory)
        return mapping.Bytes == bytes ? mapping.Memory : nullptr;
    mapping.Memory = TakeZeroed(bytes, &mapping.Taken);
    mapping.Bytes = bytes;
    if (mapping.Memory)
        BytesInUse.fetch_add(mapping.Taken, std::memory_order_relaxed);
    return mapping.Memory;
}

void ShareBlockArrays(j_common_ptr cinfo, ScanHandOver* handOver, bool later)
{
    Arrays* arrays = Of(cinfo);
    arrays->HandOver = handOver;
    arrays->Later = later;
}

void UseOwnBlockArrays(j_common_ptr cinfo)
{
    jpeg_memory_mgr* mem = cinfo->mem;
    auto* arrays = ::new (mem->alloc_small(cinfo, JPOOL_PERMANENT, sizeof(Arrays))) Arrays{};
    arrays->Original = *mem;
    arrays->Allocated[JPOOL_PERMANENT] = sizeof(Arrays);
    cinfo->client_data = arrays;
    mem->alloc_small = AllocSmall;
    mem->alloc_large = AllocLarge;
    mem->alloc_sarray = AllocSamples;
    mem->alloc_barray = AllocBlocks;
    mem->request_virt_sarray = RequestSamples;
    mem->request_virt_barray = RequestBlocks;
    mem->realize_virt_arrays = RealizeArrays;
    mem->access_virt_barray = AccessBlocks;
    mem->free_pool = FreePool;
    mem->self_destruct = SelfDestruct;
}

std::size_t OwnBlockArrayBytes(j_common_ptr cinfo)
{
    const Arrays* arrays = Of(cinfo);
    return arrays ? arrays->Held : 0;
}

std::size_t BlockArrayBytesInUse()
{
    return BytesInUse.load(std::memory_order_relaxed);
}

}  // namespace decoder
