// What an image list read from a list file costs: heap bytes per entry and time per line; and
// how long saving it takes, whole and called off.
//   listfile_bench [LINES] [FOLDERS]   a list of LINES relative lines spread over FOLDERS
//   subfolders of a few photos each (as an export of a photo library has them); every line is
//   taken to name a file, so only the reader's own work is measured.
#include "imagelist/ListFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

// Heap in use, large blocks the allocator maps on their own included.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

int main(int argc, char** argv)
{
    const int lines = argc > 1 ? std::atoi(argv[1]) : 200'000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 2'000;
    QByteArray bytes;
    bytes.reserve(qsizetype(lines) * 40);
    for (int i = 0; i < lines; ++i)
        bytes +=
            "2019/Urlaub-" + QByteArray::number(i % folders) + "/IMG_" + QByteArray::number(100000 + i) + ".JPG\r\n";
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);

    malloc_trim(0);
    const size_t before = HeapInUse();
    QElapsedTimer clock;
    clock.start();
    const auto entries = imagelist::ReadListEntries(device, QStringLiteral("/home/anna/Bilder/Listen/"),
                                                    base::PathStyle::Posix, [](const QString&) { return true; });
    const qint64 ms = clock.elapsed();
    malloc_trim(0);
    const size_t after = HeapInUse();
    if (!entries) {
        std::printf("lines=%d refused after %lld ms\n", lines, static_cast<long long>(ms));
        return 0;
    }
    std::printf("lines=%d entries=%zu heap_bytes_per_entry=%.1f ms=%lld\n", lines, entries->size(),
                double(after - before) / double(entries->size()), static_cast<long long>(ms));

    // Saving all of them, whole and called off after 50 ms: how long the writer goes on.
    std::vector<imagelist::ImageEntry> marked = *entries;
    for (imagelist::ImageEntry& entry : marked)
        entry.Selected = true;
    const QString listPath = QDir::temp().filePath(QStringLiteral("listfile_bench.il"));
    for (const qint64 cancelAfter : {qint64(-1), qint64(50)}) {
        base::DiskSteps steps = base::RealDiskSteps();
        clock.restart();
        if (cancelAfter >= 0)
            steps.Cancelled = [&clock, cancelAfter] { return clock.elapsed() >= cancelAfter; };
        const imagelist::ListWriteResult written =
            imagelist::WriteListFile(listPath, marked, base::PathStyle::Posix, steps);
        std::printf("save%s: written=%d cancelled=%d ms=%lld\n", cancelAfter >= 0 ? " called off after 50 ms" : "",
                    int(written.Written), int(written.Cancelled), static_cast<long long>(clock.elapsed()));
    }
    QFile::remove(listPath);
    return 0;
}
