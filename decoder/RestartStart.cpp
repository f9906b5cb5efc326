/*
 * Lets a band of a sequential JPEG be decoded from partway down its scan. FindRestartStart walks
 * the header for the height field and the scan's first data byte, collects the offsets behind the
 * restart markers and settles on a row whose preceding row of blocks starts at one. RestartStream
 * then turns that RestartStart into a byte stream: the header with a smaller height, joined
 * directly to the data after the chosen marker.
 */
#include "decoder/RestartStart.h"

#include "decoder/BandPlan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace decoder {

namespace {

// Finds the frame header's height field and the start of the scan's data, walking the
// marker segments; false for anything but a baseline or extended sequential frame.
bool FindLayout(const ReadAt& read, RestartStart* layout)
{
    qint64 at = 2;
    for (int segments = 0; segments < 10000; ++segments) {
        unsigned char head[4];
        if (read(at, reinterpret_cast<char*>(head), 4) != 4 || head[0] != 0xFF)
            return false;
        if (head[1] == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const qint64 length = (qint64(head[2]) << 8) | head[3];
        if (length < 2)
            return false;
        // The height follows the marker (2 bytes), the length (2) and the sample precision (1),
        // hence the 5. C4, C8 and CC lie in the same range but are not frame headers, so they are
        // skipped like other segments.
        if (head[1] == 0xC0 || head[1] == 0xC1)
            layout->HeightAt = at + 5;
        else if ((head[1] >= 0xC2 && head[1] <= 0xCF && head[1] != 0xC4 && head[1] != 0xC8 && head[1] != 0xCC))
            return false;
        if (head[1] == 0xDA) {
            layout->HeaderEnd = at + 2 + length;
            return layout->HeightAt > 0;
        }
        at += 2 + length;
    }
    return false;
}

// The offsets right after each restart marker of the scan starting at `from`, in order, up to
// `count` of them; also the offset where the scan's data ends (or the file does).
std::vector<qint64> RestartOffsets(const ReadAt& read, qint64 from, qint64 count, qint64* end)
{
    std::vector<qint64> offsets;
    std::vector<char> piece(64 * 1024 + 1);
    qint64 at = from;
    for (;;) {
        const qint64 got = read(at, piece.data(), qint64(piece.size()));
        // A single leftover byte cannot hold a marker, and a failed read ends the search like the
        // end of the file.
        if (got < 2) {
            *end = at + std::max<qint64>(got, 0);
            return offsets;
        }
        // A marker may straddle two pieces: the last byte is looked at again with the next one.
        const char* data = piece.data();
        const char* stop = data + got - 1;
        for (const char* p = data; p < stop;) {
            p = static_cast<const char*>(std::memchr(p, 0xFF, std::size_t(stop - p)));
            if (!p)
                break;
            const auto next = static_cast<unsigned char>(p[1]);
            if (next >= 0xD0 && next <= 0xD7) {
                offsets.push_back(at + (p - data) + 2);
                if (qint64(offsets.size()) >= count) {
                    *end = offsets.back();
                    return offsets;
                }
                // This may step past the overlap byte. The next piece then begins with the
                // marker's second byte, which is not 0xFF, so the marker is not counted twice.
                p += 2;
            } else if (next == 0x00 || next == 0xFF) {
                // Only one byte is passed, since in FF FF D0 the second FF begins the marker.
                ++p;
            } else {
                *end = at + (p - data);
                return offsets;
            }
        }
        at += got - 1;
    }  // namespace
}
}  // namespace

std::optional<RestartStart> FindRestartStart(const jpeg_decompress_struct* cinfo, const ReadAt& read,
                                             const BandBoard& board, int band, int align)
{
    // In a scan of one component an MCU is a single block, so a row of MCUs spans blockRows lines
    // only when the largest vertical sampling factor is 1.
    const bool oneBlockRows = cinfo->comps_in_scan > 1 || cinfo->max_v_samp_factor == 1;
    if (!oneBlockRows || cinfo->MCUs_per_row == 0)
        return std::nullopt;
    const qint64 interval = cinfo->restart_interval;
    const qint64 perRow = cinfo->MCUs_per_row;
    const int blockRows = cinfo->max_v_samp_factor * DCTSIZE;
    const int height = int(cinfo->output_height);
    RestartStart start;
    if (!FindLayout(read, &start))
        return std::nullopt;
    // A row r of blocks can begin a band when a marker stands at the start of row r - 1.
    const auto usable = [&](qint64 r) {
        // With blockRows 16, perRow 120 and interval 240, r = 3 passes the marker test: 2 * 120
        // MCUs precede row 2, exactly one interval. Row becomes 48, Origin 32 and the data
        // continues after the first marker. r = 1 would need no marker at all, so r starts at 2.
        return r >= 2 && r * blockRows < height && ((r - 1) * perRow) % interval == 0 && (r * blockRows) % align == 0;
    };
    const int fixed = board.FixedStart(band);
    qint64 row = -1;
    std::vector<qint64> offsets;
    qint64 end = 0;
    if (fixed >= 0) {
        if (fixed % blockRows != 0 || !usable(fixed / blockRows))
            return std::nullopt;
        row = fixed / blockRows;
        offsets = RestartOffsets(read, start.HeaderEnd, (row - 1) * perRow / interval, &end);
    } else {
        // Weighing rows by bytes needs the scan's total size, so every marker is read here; a
        // fixed start stops at the one it needs.
        offsets = RestartOffsets(read, start.HeaderEnd, std::numeric_limits<qint64>::max(), &end);
        const double h = EntropyShare.load(std::memory_order_relaxed);
        const double bytes = double(std::max<qint64>(1, end - start.HeaderEnd));
        const auto cost = [&](qint64 r) {
            const qint64 markers = (r - 1) * perRow / interval;
            const qint64 before = markers == 0 ? 0
                                  : markers <= qint64(offsets.size())
                                      ? offsets[std::size_t(markers - 1)] - start.HeaderEnd
                                      : qint64(bytes);
            // With h = 0.6, a row at 40% of the height with half the bytes before it costs 0.6 *
            // 0.5 + 0.4 * 0.4 = 0.46.
            return h * double(before) / bytes + (1 - h) * double(r * blockRows) / height;
        };
        const double goal = double(band) / board.BandCount();
        double best = 2;
        for (qint64 r = 2; r * blockRows < height; ++r) {
            if (usable(r) && (r - 1) * perRow / interval <= qint64(offsets.size()) && std::abs(cost(r) - goal) < best) {
                best = std::abs(cost(r) - goal);
                row = r;
            }
        }
        // Goals lie 1 / BandCount apart, so a row more than half that away is nearer to another
        // band's goal.
        if (row < 0 || best > 0.5 / board.BandCount())
            return std::nullopt;
    }
    const qint64 markers = (row - 1) * perRow / interval;
    // A scan cut short may hold fewer markers than a fixed row calls for.
    if (markers < 1 || markers > qint64(offsets.size()))
        return std::nullopt;
    start.Row = int(row) * blockRows;
    start.Origin = int(row - 1) * blockRows;
    start.Shift = int(markers & 7);
    start.DataAt = offsets[std::size_t(markers - 1)];
    return start;
}

ReadAt RestartStream(const ReadAt& file, const RestartStart& start)
{
    // `start` is captured by reference as well, so it must also outlive the result.
    return [&file, start](qint64 offset, char* to, qint64 count) -> qint64 {
        if (offset >= start.HeaderEnd)
            return file(start.DataAt + offset - start.HeaderEnd, to, count);
        // A read stops at the header's end and may return less than asked; the next one continues
        // in the scan data.
        count = std::min(count, start.HeaderEnd - offset);
        const qint64 got = file(offset, to, count);
        // A read may cover just one of the two height bytes, so both are fetched from the file
        // again and only those inside `to` are replaced. Height 1080 with Origin 32 gives 1048,
        // bytes 04 and 18 in hex.
        for (qint64 i = std::max(offset, start.HeightAt); i < start.HeightAt + 2 && i < offset + got; ++i) {
            unsigned char bytes[2];
            if (file(start.HeightAt, reinterpret_cast<char*>(bytes), 2) != 2)
                return -1;
            const int rows = ((bytes[0] << 8) | bytes[1]) - start.Origin;
            to[i - offset] = char(i == start.HeightAt ? (rows >> 8) & 0xFF : rows & 0xFF);
        }
        return got;
    };
}

}  // namespace decoder
