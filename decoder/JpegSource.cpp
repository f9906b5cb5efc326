/*
 * Feeds libjpeg its compressed bytes by file position, so that several decoders can read one file
 * without disturbing each other. ReadAtDevice turns a device into a positional read function, and
 * UseSource installs the callbacks that libjpeg calls when its buffer runs dry or data is to be
 * skipped. Offset is the position just after the bytes in the buffer, and both callbacks keep it
 * so. The read function and the flags are held by pointer and must outlive the decode.
 */
#include "decoder/JpegSource.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <jerror.h>
#include <unistd.h>

namespace decoder {

namespace {

ByteSource* SourceOf(j_decompress_ptr cinfo)
{
    return reinterpret_cast<ByteSource*>(cinfo->src);
}

void InitSource(j_decompress_ptr cinfo)
{
    SourceOf(cinfo)->StartOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    ByteSource* src = SourceOf(cinfo);
    if (src->Cancel && src->Cancel->load(std::memory_order_relaxed)) {
        src->Cancelled = true;
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    }
    if (src->Stop && src->Stop->load(std::memory_order_relaxed))
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    qint64 count = (*src->Read)(src->Offset, reinterpret_cast<char*>(src->Buffer), qint64(src->Piece));
    if (count <= 0) {
        // Nothing at all to read is an error, as there is no picture to save. Later on, the end of
        // the data and a failed read (-1) are treated alike: a warning and an inserted end marker.
        if (src->StartOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->Buffer[0] = JOCTET(0xFF);
        src->Buffer[1] = JOCTET(JPEG_EOI);
        // Offset stays where it is, so if libjpeg asks again, the read is tried again and another
        // marker follows.
        count = 2;
    } else {
        src->Offset += count;
    }
    src->Pub.next_input_byte = src->Buffer;
    src->Pub.bytes_in_buffer = std::size_t(count);
    src->StartOfFile = false;
    return TRUE;
}

// Skipped data past the buffer is not read at all: the next piece is read from beyond it.
void SkipInputData(j_decompress_ptr cinfo, long count)
{
    ByteSource* src = SourceOf(cinfo);
    if (count <= 0)
        return;
    if (std::size_t(count) <= src->Pub.bytes_in_buffer) {
        src->Pub.next_input_byte += count;
        src->Pub.bytes_in_buffer -= std::size_t(count);
        return;
    }
    // With 100 bytes left in the buffer, a skip of 1000 moves Offset on by 900. Landing past the
    // end is harmless: the next read returns 0 and the end marker is inserted.
    src->Offset += count - long(src->Pub.bytes_in_buffer);
    src->Pub.bytes_in_buffer = 0;
}

// A decoder that begins after the n-th restart marker expects marker 0 next, where the file
// holds marker n mod 8: the numbers are shifted back before they are checked, so a damaged
// file is resynchronised exactly as a decoder reading it from the start would. With no shift
// this is libjpeg's own resynchronisation (it is asked only when the marker is not the one due).
boolean ResyncBand(j_decompress_ptr cinfo, int desired)
{
    // A band that begins after 11 restart markers has shift 3: when libjpeg wants marker 0 the
    // file should hold marker 3, and for 6 it is (6 + 3) & 7 = 1.
    const int expected = (desired + SourceOf(cinfo)->RestartShift) & 7;
    if (cinfo->unread_marker == JPEG_RST0 + expected) {
        cinfo->unread_marker = 0;
        return TRUE;
    }
    return jpeg_resync_to_restart(cinfo, expected);
}

void TermSource(j_decompress_ptr) {}

}  // namespace

ReadAt ReadAtDevice(QIODevice* device)
{
    if (auto* buffer = qobject_cast<QBuffer*>(device)) {
        // Points at the buffer's own bytes without copying them, so the QBuffer must stay alive
        // and unchanged while the function is in use.
        const QByteArray* data = &buffer->data();
        return [data](qint64 offset, char* to, qint64 count) -> qint64 {
            if (offset >= data->size())
                return 0;
            count = std::min(count, data->size() - offset);
            std::memcpy(to, data->constData() + offset, std::size_t(count));
            return count;
        };
    }
    if (auto* file = qobject_cast<QFile*>(device); file && file->handle() >= 0) {
        const int fd = file->handle();
        return [fd](qint64 offset, char* to, qint64 count) -> qint64 {
            for (;;) {
                // pread leaves the descriptor's file position alone, which lets threads share it.
                // A read interrupted by a signal is repeated; the file must stay open throughout.
                const ssize_t got = ::pread(fd, to, std::size_t(count), off_t(offset));
                if (got >= 0 || errno != EINTR)
                    return got;
            }
        };
    }
    return {};
}

void UseSource(jpeg_decompress_struct* cinfo, ByteSource* source, const ReadAt* read, std::size_t piece,
               const CancelFlag* cancel, const std::atomic<bool>* stop)
{
    source->Pub.init_source = InitSource;
    source->Pub.fill_input_buffer = FillInputBuffer;
    source->Pub.skip_input_data = SkipInputData;
    source->Pub.resync_to_restart = ResyncBand;
    source->Pub.term_source = TermSource;
    // An empty buffer makes libjpeg call FillInputBuffer for its first byte.
    source->Pub.bytes_in_buffer = 0;
    source->Pub.next_input_byte = nullptr;
    source->Read = read;
    source->Offset = 0;
    // Capped at the size of Buffer, which FillInputBuffer fills without a further check.
    source->Piece = std::min(piece, WholePiece);
    source->StartOfFile = true;
    source->Cancel = cancel;
    source->Stop = stop;
    source->Cancelled = false;
    source->RestartShift = 0;
    cinfo->src = &source->Pub;
}

// StartOfFile is left as it is: once a first piece has been read, a `read` that yields nothing
// gives an end marker instead of an error.
void SwitchSource(ByteSource* source, const ReadAt* read, int restartShift)
{
    source->Read = read;
    source->Offset = 0;
    source->RestartShift = restartShift;
    source->Pub.bytes_in_buffer = 0;
}

bool CreateSharingDecompress(jpeg_decompress_struct* cinfo, ErrorManager* err, Progress* watch, qint64 workLimit,
                             ByteSource* source, const ReadAt* read, std::size_t piece, const CancelFlag* cancel,
                             const std::atomic<bool>* stop)
{
    if (!CreateDecompress(cinfo, err))
        return false;
    // The memory manager exists only after creation, which also clears the progress and source
    // pointers, so all of this has to come after it.
    cinfo->mem->max_memory_to_use = MaxDecoderMemory;
    if (watch) {
        watch->Pub.progress_monitor = MonitorProgress;
        watch->Cancel = cancel;
        watch->Stop = stop;
        // The counters of `watch` are not reset here, so each decode needs a fresh Progress.
        watch->WorkLimit = workLimit;
        cinfo->progress = &watch->Pub;
    }
    UseSource(cinfo, source, read, piece, cancel, stop);
    return true;
}

}  // namespace decoder
