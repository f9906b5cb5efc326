// The copy job against `cp` followed by `sync`, on the culling workload: a folder of 200
// photos of 6 MB, 40 of them marked, copied into each TARGET (a slow share, e.g.
// tests/support/slowfs.py --rate 20000000 --delay 0.02, and a folder on a local disk: see
// bench/slowcopy.sh). Each round clears the targets and syncs, then copies the marked files
// once with `cp` + `sync` and once with the copy job as the window runs it (on its worker,
// followed by polling), in alternating order; a target done in a moment gets several such
// pairs a round. Prints every round, the medians and, in one
// line at the end, the job's time over cp + sync's for every target.
//   jobcopy_bench [--rounds N] [--photos N] [--marked N] [--bytes N] [--chunk N] LABEL=TARGET...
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
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

constexpr qint64 MinMsPerRound = 4000;
constexpr int MaxPairsPerRound = 9;

struct Target {
    QString Label;
    QString Folder;
    std::vector<qint64> CpMs, JobMs;
};

void Clear(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

qint64 Median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// cp of the marked files, then sync: what a careful user types.
qint64 TimeCp(const QStringList& files, const QString& into)
{
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("cp"), files + QStringList{into}) != 0) {
        std::fprintf(stderr, "cp failed\n");
        std::exit(1);
    }
    ::sync();
    return timer.elapsed();
}

// The job from its start on the worker to its end, as the window sees it.
qint64 TimeJob(const std::vector<imagelist::ImageEntry>& images, int marked, const QString& into, qint64 chunk)
{
    QElapsedTimer timer;
    timer.start();
    const auto job = std::make_shared<fileops::FileJob>(marked, 0);
    fileops::StartDetached(job, [images, into, chunk](fileops::FileJob& j) {
        base::DiskSteps steps = base::RealDiskSteps();
        steps.CopyChunk = chunk;
        j.SetBytesTotal(fileops::MarkedBytes(images));
        fileops::RunTransfer(j, images, into, false, fileops::RealJobTransferHooks(j, into, steps));
    });
    while (!job->WaitFinished(std::chrono::milliseconds(20)))
        (void)job->Progress();
    const qint64 elapsed = timer.elapsed();
    const fileops::TransferResult counts = fileops::CountRecords(job->Records());
    if (counts.Done != marked || job->Progress().BytesDone != job->Progress().BytesTotal) {
        std::fprintf(stderr, "the job copied %d of %d files\n", counts.Done, marked);
        std::exit(1);
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 3, photos = 200, marked = 40;
    qint64 bytes = 6000000, chunk = base::DefaultCopyChunk;
    std::vector<Target> targets;
    for (int i = 1; i < argc; ++i) {
        const auto number = [&](const char* option) -> const char* {
            return std::strcmp(argv[i], option) == 0 && i + 1 < argc ? argv[++i] : nullptr;
        };
        if (const char* n = number("--rounds"))
            rounds = std::max(1, std::atoi(n));
        else if (const char* p = number("--photos"))
            photos = std::max(1, std::atoi(p));
        else if (const char* m = number("--marked"))
            marked = std::max(1, std::atoi(m));
        else if (const char* b = number("--bytes"))
            bytes = std::max<qint64>(4, std::atoll(b)) / 4 * 4;
        else if (const char* c = number("--chunk"))
            chunk = std::max<qint64>(1, std::atoll(c));
        else if (const char* eq = std::strchr(argv[i], '='); eq && eq != argv[i])
            targets.push_back({QString::fromLocal8Bit(argv[i], eq - argv[i]), QString::fromLocal8Bit(eq + 1), {}, {}});
        else {
            std::fprintf(stderr, "usage: jobcopy_bench [--rounds N] [--photos N] [--marked N] [--bytes N] [--chunk N] "
                                 "LABEL=TARGET...\n");
            return 2;
        }
    }
    if (targets.empty()) {
        std::fprintf(stderr, "no target\n");
        return 2;
    }
    marked = std::min(marked, photos);
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    // The photos: the marked ones spread over the folder as a culling leaves them, each of
    // bytes of its own; the others are never read and take no space (sparse).
    QTemporaryDir source;
    if (!source.isValid())
        return 1;
    std::vector<imagelist::ImageEntry> images;
    QStringList cpFiles;
    QByteArray content(bytes, Qt::Uninitialized);
    const int every = photos / marked;
    for (int i = 0; i < photos; ++i) {
        const bool selected = i % every == every / 2 && i / every < marked;
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0'));
        QFile file(source.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        if (selected) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(content.data()), bytes / 4);
            if (file.write(content) != bytes)
                return 1;
            cpFiles << source.filePath(name);
        } else if (!file.resize(bytes)) {
            return 1;
        }
        images.push_back({source.path() + u'/', name, selected});
    }
    for (Target& target : targets) {
        if (!QDir(target.Folder).mkpath(QStringLiteral("cp")) || !QDir(target.Folder).mkpath(QStringLiteral("job"))) {
            std::fprintf(stderr, "cannot make folders in %s\n", qPrintable(target.Folder));
            return 1;
        }
    }
    std::printf("%d photos of %lld bytes, %d marked, copied in pieces of %lld bytes, %d rounds\n", photos,
                static_cast<long long>(bytes), marked, static_cast<long long>(chunk), rounds);
    const double megabytes = double(marked) * double(bytes) / 1e6;
    for (int round = 0; round < rounds; ++round) {
        for (Target& target : targets) {
            // A target that copies in a moment (a local disk) is timed several times a round,
            // for at least MinMsPerRound, so that its median stands on more than the noise of
            // a machine that runs other things too.
            QElapsedTimer spent;
            spent.start();
            for (int pair = 0; pair < MaxPairsPerRound && (pair == 0 || spent.elapsed() < MinMsPerRound); ++pair) {
                const QString cpFolder = target.Folder + QStringLiteral("/cp/");
                const QString jobFolder = target.Folder + QStringLiteral("/job/");
                Clear(cpFolder);
                Clear(jobFolder);
                ::sync();  // nothing of the last round is left to write back
                qint64 cpMs = 0, jobMs = 0;
                if ((round + pair) % 2 == 0) {
                    cpMs = TimeCp(cpFiles, cpFolder);
                    ::sync();
                    jobMs = TimeJob(images, marked, jobFolder, chunk);
                } else {
                    jobMs = TimeJob(images, marked, jobFolder, chunk);
                    ::sync();
                    cpMs = TimeCp(cpFiles, cpFolder);
                }
                target.CpMs.push_back(cpMs);
                target.JobMs.push_back(jobMs);
                std::printf("round %d %s: cp+sync %lld ms (%.1f MB/s), job %lld ms (%.1f MB/s), job/cp+sync %.3f\n",
                            round + 1, qPrintable(target.Label), static_cast<long long>(cpMs),
                            megabytes * 1000.0 / double(cpMs), static_cast<long long>(jobMs),
                            megabytes * 1000.0 / double(jobMs), double(jobMs) / double(cpMs));
            }
        }
    }
    QString summary;
    for (Target& target : targets) {
        const qint64 cpMs = Median(target.CpMs);
        const qint64 jobMs = Median(target.JobMs);
        std::printf("%s: median cp+sync %lld ms, job %lld ms (%d times each)\n", qPrintable(target.Label),
                    static_cast<long long>(cpMs), static_cast<long long>(jobMs), int(target.CpMs.size()));
        summary += QStringLiteral("  %1 %2").arg(target.Label).arg(double(jobMs) / double(cpMs), 0, 'f', 3);
        Clear(target.Folder + QStringLiteral("/cp"));
        Clear(target.Folder + QStringLiteral("/job"));
        QDir(target.Folder).rmdir(QStringLiteral("cp"));
        QDir(target.Folder).rmdir(QStringLiteral("job"));
    }
    std::printf("job / (cp + sync), medians:%s\n", qPrintable(summary));
    return 0;
}
