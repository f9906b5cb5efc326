// What syncing costs: copies 40 files of 5 MB with the real, durable copy and with the same
// copy whose syncs do nothing, in alternating rounds, and prints the times and their ratio.
//   sync_bench [FOLDER] [rounds]     FOLDER defaults to the temporary folder; use the disk
//                                    you care about (tmpfs has nothing to sync)
#include "base/DurableFile.h"
#include "fileops/FileSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

constexpr int FileCount = 40;
constexpr qsizetype FileSize = 5 * 1024 * 1024;

qint64 CopyAll(const QString& from, const QString& to, const base::DiskSteps& steps)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < FileCount; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        if (!fileops::CopyOneFile(from + u'/' + name, to + u'/' + name, steps)) {
            std::fprintf(stderr, "copy failed\n");
            std::exit(1);
        }
    }
    return timer.elapsed();
}

void Clear(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
    ::sync();  // the next round starts with nothing left to write back
}

}  // namespace

int main(int argc, char** argv)
{
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir work(base + QStringLiteral("/sync-bench-XXXXXX"));
    if (!work.isValid() || !QDir(work.path()).mkdir("from") || !QDir(work.path()).mkdir("to"))
        return 1;
    const QString from = work.filePath("from");
    const QString to = work.filePath("to");
    QByteArray bytes(FileSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < FileSize; i += 4) {
        const quint32 r = QRandomGenerator::global()->generate();
        std::copy_n(reinterpret_cast<const char*>(&r), 4, bytes.data() + i);
    }
    for (int i = 0; i < FileCount; ++i) {
        QFile file(from + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    ::sync();

    const base::DiskSteps durable = base::RealDiskSteps();
    base::DiskSteps unsynced = durable;
    unsynced.SyncData = [](QFileDevice&) { return true; };
    unsynced.SyncFolder = [](const base::DiskFolder&) { return true; };
    std::vector<qint64> withSync, withoutSync;
    for (int round = 0; round < rounds; ++round) {
        withoutSync.push_back(CopyAll(from, to, unsynced));
        Clear(to);
        withSync.push_back(CopyAll(from, to, durable));
        Clear(to);
    }
    std::sort(withSync.begin(), withSync.end());
    std::sort(withoutSync.begin(), withoutSync.end());
    const qint64 synced = withSync[withSync.size() / 2];
    const qint64 plain = std::max<qint64>(1, withoutSync[withoutSync.size() / 2]);
    std::printf("copy 40 x 5 MB into %s: with_sync_ms=%lld without_sync_ms=%lld ratio=%.2f (median of %d)\n",
                qPrintable(base), static_cast<long long>(synced), static_cast<long long>(plain),
                double(synced) / double(plain), rounds);
    return 0;
}
