#include "decoder/ScanSplit.h"

#include "decoder/BandPlan.h"
#include "decoder/JpegSetup.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace decoder {

namespace {

constexpr unsigned char EndOfImage[2] = {0xFF, 0xD9};

// The file seen through a window of a few hundred kilobytes, moved as it is read: the plan
// looks at every marker, but holds no more of the file than a decoder's source does.
class Window {
public:
    Window(const ReadAt& read, const CancelFlag* cancel) : Read(read), Cancel(cancel), Buffer(std::size_t(Size)) {}

    // The byte at `pos`; -1 past the end of the file or when it cannot be read.
    int At(qint64 pos)
    {
        if ((pos < Start || pos >= Start + Length) && !Load(pos))
            return -1;
        return static_cast<unsigned char>(Buffer[std::size_t(pos - Start)]);
    }

    // Where the next 0xFF byte from `pos` on is; -1 when none.
    qint64 NextFF(qint64 pos)
    {
        for (;;) {
            if ((pos < Start || pos >= Start + Length) && !Load(pos))
                return -1;
            const char* from = Buffer.data() + (pos - Start);
            const void* found = std::memchr(from, 0xFF, std::size_t(Start + Length - pos));
            if (found)
                return pos + (static_cast<const char*>(found) - from);
            pos = Start + Length;
        }
    }

private:
    static constexpr qint64 Size = 256 * 1024;
    static constexpr qint64 Back = 64 * 1024;

    // Also keeps a marker segment's length (at most 64 KB) before `pos`: the plan looks back
    // that far.
    bool Load(qint64 pos)
    {
        // A render abandoned while its file comes slowly off a share reads no more of it here.
        if (Cancel && Cancel->load(std::memory_order_relaxed))
            return false;
        Start = std::max<qint64>(pos - Back, 0);
        Length = std::max<qint64>(Read(Start, Buffer.data(), Size), 0);
        return pos < Start + Length;
    }

    const ReadAt& Read;
    const CancelFlag* Cancel;
    std::vector<char> Buffer;
    qint64 Start = 0;
    qint64 Length = 0;
};

// Block smoothing (do_block_smoothing) as libjpeg decides it once the scans are read, from the
// precision each coefficient reached (-1: never coded): on when every component has its DC
// coefficient and some of the first nine AC coefficients are not exact.
bool Smooths(const std::vector<std::array<int, 10>>& bits)
{
    bool useful = false;
    for (const std::array<int, 10>& component : bits) {
        if (component[0] < 0)
            return false;
        for (int k = 1; k < 10; ++k)
            useful = useful || component[std::size_t(k)] != 0;
    }
    return useful;
}

std::vector<std::array<int, 10>> PrecisionAfter(const std::vector<ScanPiece>& scans, std::size_t from, int components)
{
    std::vector<std::array<int, 10>> bits(static_cast<std::size_t>(components));
    for (std::array<int, 10>& component : bits)
        component.fill(-1);
    for (std::size_t i = from; i < scans.size(); ++i)
        for (int c = 0; c < components; ++c)
            if (scans[i].Components & (1u << c))
                for (int k = scans[i].Ss; k <= std::min(scans[i].Se, 9); ++k)
                    bits[std::size_t(c)][std::size_t(k)] = scans[i].Al;
    return bits;
}

// Reads a stream made of pieces of the file and bytes of its own.
struct Piece {
    qint64 From = 0;  // in the file; -1: the end-of-image marker
    qint64 Length = 0;
};

ReadAt Stream(const ReadAt& file, std::vector<Piece> pieces)
{
    return [&file, pieces = std::move(pieces)](qint64 offset, char* to, qint64 count) -> qint64 {
        qint64 done = 0;
        qint64 start = 0;
        for (const Piece& piece : pieces) {
            if (count == 0)
                break;
            if (offset < start + piece.Length) {
                const qint64 within = offset - start;
                const qint64 n = std::min(count, piece.Length - within);
                if (piece.From < 0) {
                    std::memcpy(to, EndOfImage + within, std::size_t(n));
                } else {
                    const qint64 got = file(piece.From + within, to, n);
                    if (got < 0)
                        return done > 0 ? done : -1;
                    if (got < n)
                        return done + got;
                }
                done += n;
                to += n;
                offset += n;
                count -= n;
            }
            start += piece.Length;
        }
        return done;
    };
}

// Reads the earlier scans into the shared arrays: only the input, in buffered-image mode, so
// that nothing of the output is set up. `cinfo` has a progress watch.
bool ReadEarlierScans(jpeg_decompress_struct* cinfo, ErrorManager* err)
{
    if (setjmp(err->JumpBack))
        return false;
    jpeg_read_header(cinfo, TRUE);
    cinfo->buffered_image = TRUE;
    cinfo->quantize_colors = FALSE;
    jpeg_start_decompress(cinfo);
    // jpeg_consume_input reports no progress of its own; the watch counts and cancels here,
    // before each row of blocks, as in jpeg_start_decompress.
    do {
        (*cinfo->progress->progress_monitor)(reinterpret_cast<j_common_ptr>(cinfo));
    } while (jpeg_consume_input(cinfo) != JPEG_REACHED_EOI);
    return true;
}

}  // namespace

std::optional<ScanSplit> PlanScanSplit(const jpeg_decompress_struct* cinfo, const ReadAt& read, qint64 workLimit,
                                       const CancelFlag* cancel)
{
    const int components = cinfo->num_components;
    if (!cinfo->progressive_mode || cinfo->arith_code || components < 1 || components > 4)
        return {};
    Window file(read, cancel);
    if (file.At(0) != 0xFF || file.At(1) != 0xD8)
        return {};
    ScanSplit split;
    split.HeaderEnd = -1;
    std::vector<std::pair<qint64, qint64>> tables;
    std::vector<std::size_t> tablesBefore;  // the scans before each table
    qint64 work = 0;
    qint64 at = 2;
    qint64 groupStart = -1;
    bool ended = false;
    for (;;) {
        const int lead = file.At(at);
        const int marker = file.At(at + 1);
        if (lead < 0 || marker < 0)
            break;
        if (lead != 0xFF)
            return {};
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            ended = true;
            break;
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            return {};
        const int high = file.At(at + 2);
        const int low = file.At(at + 3);
        const qint64 length = qint64(high) << 8 | low;
        const qint64 segmentEnd = at + 2 + length;
        if (high < 0 || low < 0 || length < 2 || file.At(segmentEnd - 1) < 0)
            return {};
        if (marker == 0xDA) {
            if (split.HeaderEnd < 0)
                split.HeaderEnd = at;
            const int count = length >= 3 ? file.At(at + 4) : 0;
            if (count < 1 || count > 4 || length != 6 + 2 * count)
                return {};
            ScanPiece scan;
            scan.Begin = groupStart < 0 ? at : groupStart;
            for (int i = 0; i < count; ++i) {
                const int id = file.At(at + 5 + 2 * i);
                int index = -1;
                for (int c = 0; c < components; ++c)
                    if (cinfo->comp_info[c].component_id == id)
                        index = c;
                if (index < 0 || (scan.Components & (1u << index)))
                    return {};
                scan.Components |= 1u << index;
                scan.Blocks +=
                    qint64(cinfo->comp_info[index].width_in_blocks) * cinfo->comp_info[index].height_in_blocks;
            }
            const qint64 p = at + 5 + 2 * count;
            scan.Ss = file.At(p);
            scan.Se = file.At(p + 1);
            scan.Ah = file.At(p + 2) >> 4;
            scan.Al = file.At(p + 2) & 15;
            if (scan.Ss > scan.Se || scan.Se > 63 || (scan.Ss == 0 && scan.Se != 0))
                return {};
            // The data runs to the first marker that is neither a stuffed byte nor a restart marker.
            qint64 end = segmentEnd;
            for (;;) {
                end = file.NextFF(end);
                const int next = end < 0 ? -1 : file.At(end + 1);
                if (next < 0)
                    return {};
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    end += 2;
                    continue;
                }
                if (next == 0xFF) {  // fill bytes before the marker belong to it
                    ++end;
                    continue;
                }
                break;
            }
            // Fill bytes in front of a marker: the data ends at the first of them.
            qint64 dataEnd = end;
            while (dataEnd > segmentEnd && file.At(dataEnd - 1) == 0xFF)
                --dataEnd;
            scan.End = dataEnd;
            work += scan.Blocks;
            split.Scans.push_back(scan);
            groupStart = dataEnd;
            at = end;
            continue;
        }
        if (split.HeaderEnd >= 0) {
            if (marker == 0xC4 || marker == 0xDD) {
                tables.emplace_back(at, segmentEnd);
                tablesBefore.push_back(split.Scans.size());
            } else if (marker != 0xFE && !(marker >= 0xE0 && marker <= 0xEF)) {
                return {};  // quantisation tables and anything else between scans: one decompressor
            }
        }
        at = segmentEnd;
    }
    const int scans = int(split.Scans.size());
    if (!ended || scans < 2 || scans > MaxScans || work > workLimit / 2)
        return {};
    if (Smooths(PrecisionAfter(split.Scans, 0, components)))
        return {};

    // A scan costs about its bytes and a little for each block it passes; producing the picture
    // about a byte a block of every component.
    qint64 blocks = 0;
    for (int c = 0; c < components; ++c)
        blocks += qint64(cinfo->comp_info[c].width_in_blocks) * cinfo->comp_info[c].height_in_blocks;
    std::vector<qint64> cost(std::size_t(scans) + 1, 0);  // of the scans before each
    for (int i = 0; i < scans; ++i) {
        const ScanPiece& scan = split.Scans[std::size_t(i)];
        cost[std::size_t(i) + 1] = cost[std::size_t(i)] + (scan.End - scan.Begin) + scan.Blocks / 4;
    }
    const qint64 total = cost[std::size_t(scans)] + blocks;
    const unsigned all = (1u << components) - 1;
    qint64 best = total;
    int first = -1;
    for (int f = 1; f < scans; ++f) {
        unsigned later = 0;
        for (int i = f; i < scans; ++i)
            later |= split.Scans[std::size_t(i)].Components;
        if (later != all || Smooths(PrecisionAfter(split.Scans, std::size_t(f), components)))
            continue;
        const qint64 longer = std::max(cost[std::size_t(f)], total - cost[std::size_t(f)]);
        if (longer < best) {
            best = longer;
            first = f;
        }
    }
    // Less than a tenth saved is not worth a second thread.
    if (first < 0 || best * 10 > total * 9)
        return {};
    split.First = first;
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (tablesBefore[i] <= std::size_t(first) && tables[i].first < split.Scans[std::size_t(first)].Begin)
            split.Tables.push_back(tables[i]);
    return split;
}

std::vector<std::array<int, MAX_COMPONENTS>> LaterScanNeeds(const ScanSplit& split)
{
    std::vector<std::array<int, MAX_COMPONENTS>> needs;
    for (std::size_t j = std::size_t(split.First); j < split.Scans.size(); ++j) {
        const ScanPiece& later = split.Scans[j];
        std::array<int, MAX_COMPONENTS> need{};
        for (int i = 0; i < split.First; ++i) {
            const ScanPiece& earlier = split.Scans[std::size_t(i)];
            if (earlier.Se < later.Ss || later.Se < earlier.Ss)
                continue;  // other coefficients
            for (int c = 0; c < MAX_COMPONENTS && c < 32; ++c)
                if ((earlier.Components & later.Components) & (1u << c))
                    need[std::size_t(c)] = i + 1;
        }
        needs.push_back(need);
    }
    return needs;
}

std::array<int, MAX_COMPONENTS> EarlierLastScans(const ScanSplit& split)
{
    std::array<int, MAX_COMPONENTS> last{};
    for (int i = 0; i < split.First; ++i)
        for (int c = 0; c < MAX_COMPONENTS && c < 32; ++c)
            if (split.Scans[std::size_t(i)].Components & (1u << c))
                last[std::size_t(c)] = i + 1;
    return last;
}

ReadAt EarlierScansStream(const ReadAt& file, const ScanSplit& split)
{
    return Stream(file, {{0, split.Scans[std::size_t(split.First)].Begin}, {-1, 2}});
}

ReadAt LaterScansStream(const ReadAt& file, const ScanSplit& split)
{
    std::vector<Piece> pieces{{0, split.HeaderEnd}};
    for (const auto& [from, to] : split.Tables)
        pieces.push_back({from, to - from});
    const qint64 begin = split.Scans[std::size_t(split.First)].Begin;
    pieces.push_back({begin, std::numeric_limits<qint64>::max() / 2 - begin});
    return Stream(file, std::move(pieces));
}

void RunEarlierScans(EarlierScansJob* job)
{
    const Clock::time_point started = Clock::now();
    const double cpuStart = ThreadCpuMs();
    jpeg_decompress_struct info{};
    ErrorManager error{};
    UseErrorManager(&info, &error);
    Progress watch;
    auto source = std::make_unique<ByteSource>();
    if (CreateSharingDecompress(&info, &error, &watch, std::numeric_limits<qint64>::max(), source.get(), job->Read,
                                WholePiece, job->Cancel, job->Stop)) {
        ShareBlockArrays(reinterpret_cast<j_common_ptr>(&info), job->HandOver, false);
        job->Ok = ReadEarlierScans(&info, &error) && !watch.Cut;
        job->Cancelled = watch.Cancelled || source->Cancelled;
        job->Scans = std::max(info.input_scan_number, 0);
        job->BlocksRead = watch.Work;
        job->HandOver->EarlierDone(job->Ok);
        jpeg_destroy_decompress(&info);
    } else {
        job->HandOver->EarlierDone(false);
    }
    if (job->BackOff && Starved(started, cpuStart))
        NoteStarved();
    job->CpuMs = ThreadCpuMs() - cpuStart;
    job->Ms = MsSince(started);
}

}  // namespace decoder
