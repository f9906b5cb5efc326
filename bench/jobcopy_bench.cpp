// Copy throughput of a file job against cp: 13 files of 3 MB copied into TARGET (a slow
// share, e.g. tests/support/slowfs.py --rate 20000000 --delay 0.02, see bench/slowcopy.sh),
// once by `cp` and once by the copy job as the window runs it (on its worker, followed by
// polling), in alternating rounds; prints both rates and their ratio.
//   jobcopy_bench TARGET [rounds]
#include "fileops/Job.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int FileCount = 13;
constexpr qsizetype FileSize = 3 * 1024 * 1024;

void Clear(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: jobcopy_bench TARGET [rounds]\n");
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QTemporaryDir source;
    if (!source.isValid() || !QDir(target).mkpath(QStringLiteral("cp")) || !QDir(target).mkpath(QStringLiteral("job")))
        return 1;
    std::vector<imagelist::ImageEntry> images;
    QStringList cpArgs;
    QByteArray bytes(FileSize, Qt::Uninitialized);
    for (int i = 0; i < FileCount; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), FileSize / 4);
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(source.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != FileSize)
            return 1;
        images.push_back({source.path() + u'/', name, true});
        cpArgs << source.filePath(name);
    }
    cpArgs << target + QStringLiteral("/cp/");
    const double megabytes = double(FileCount) * double(FileSize) / 1e6;
    qint64 cpBest = -1, jobBest = -1;
    for (int round = 0; round < rounds; ++round) {
        Clear(target + QStringLiteral("/cp"));
        QElapsedTimer timer;
        timer.start();
        if (QProcess::execute(QStringLiteral("cp"), cpArgs) != 0)
            return 1;
        const qint64 cpTime = timer.elapsed();

        Clear(target + QStringLiteral("/job"));
        timer.restart();
        const auto job = std::make_shared<fileops::FileJob>(FileCount, 0);
        fileops::StartDetached(job, [images, to = target + QStringLiteral("/job/")](fileops::FileJob& j) {
            j.SetBytesTotal(fileops::MarkedBytes(images));
            fileops::RunTransfer(j, images, to, false, fileops::RealJobTransferHooks(j, to));
        });
        while (!job->WaitFinished(std::chrono::milliseconds(20)))
            (void)job->Progress();
        const qint64 jobTime = timer.elapsed();
        if (fileops::CountRecords(job->Records()).Done != FileCount)
            return 1;
        std::printf("round %d: cp %lld ms (%.1f MB/s), job %lld ms (%.1f MB/s)\n", round + 1,
                    static_cast<long long>(cpTime), megabytes * 1000.0 / double(cpTime),
                    static_cast<long long>(jobTime), megabytes * 1000.0 / double(jobTime));
        cpBest = cpBest < 0 ? cpTime : std::min(cpBest, cpTime);
        jobBest = jobBest < 0 ? jobTime : std::min(jobBest, jobTime);
    }
    std::printf("best: cp %.1f MB/s, job %.1f MB/s, job/cp time ratio %.2f\n", megabytes * 1000.0 / double(cpBest),
                megabytes * 1000.0 / double(jobBest), double(jobBest) / double(cpBest));
    Clear(target + QStringLiteral("/cp"));
    Clear(target + QStringLiteral("/job"));
    return 0;
}
