#include "viewer/LocationReader.h"

#include "base/DiskNames.h"
#include "base/Paths.h"
#include "fileops/Job.h"
#include "fileops/JobWindow.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <utility>

TLocationReader::TLocationReader(QWidget* window)
    : QObject(window), Window(window), StartRead(std::make_unique<base::THandBack<viewer::TListedLocation>>(this))
{
}

TLocationReader::~TLocationReader() = default;

std::optional<viewer::TListedLocation> TLocationReader::ReadAtStart(const QString& path, int waitMs)
{
    Pending = true;
    // The job only carries the read's name and end to a progress window.
    const auto job = std::make_shared<fileops::FileJob>(1, 0);
    job->StartFile(base::SplitFolderAndName(path).Name);
    std::optional<viewer::TListedLocation> listed = StartRead->Run(
        [path, job] {
            viewer::TListedLocation read = viewer::ReadLocation(path);
            job->Finish();
            return read;
        },
        [this](viewer::TListedLocation later) {
            Pending = false;
            emit Arrived(std::move(later));
        },
        waitMs);
    if (listed) {
        Pending = false;
        return listed;
    }
    // A read that outlasts the wait gets the progress window once the windows are up, as a read
    // picked later does: the user sees that something is read and may call it off, and the
    // screen then stays as it is.
    // The wait counts as the window's delay.
    QTimer::singleShot(0, this, [this, job, delayMs = std::max(0, fileops::JobWindowDelayMs - waitMs)] {
        if (!Pending)
            return;
        (void)fileops::FollowJob(Window, *job, QStringLiteral("Lesen"), {}, {}, delayMs);
        if (job->Cancelled() && Pending) {
            StartRead = std::make_unique<base::THandBack<viewer::TListedLocation>>(this);
            Pending = false;
            emit CalledOff();
        }
    });
    return listed;
}

void TLocationReader::Read(const QString& path, const std::optional<QString>& workingFolder, bool namesFromQt)
{
    const auto listed = std::make_shared<std::optional<viewer::TListedLocation>>();
    const auto ambiguous = std::make_shared<std::atomic<bool>>(false);
    const auto job = std::make_shared<fileops::FileJob>(1, 0);
    fileops::StartDetached(job, [listed, ambiguous, path, workingFolder, namesFromQt](fileops::FileJob& j) {
        j.StartFile(base::SplitFolderAndName(path).Name);
        // A pick Qt cannot tell from a look-alike name opens nothing rather than the wrong one.
        const std::optional<QString> location = namesFromQt ? base::PathFromQt(path) : path;
        if (!location) {
            *ambiguous = true;
            return;
        }
        const std::optional<QString> working =
            namesFromQt && workingFolder ? base::PathFromQt(*workingFolder) : workingFolder;
        if (working)
            base::ChangeWorkingFolder(*working);
        *listed = viewer::ReadLocation(namesFromQt ? base::ToHostPath(*location) : *location);
    });
    const fileops::JobEnd end = fileops::FollowJob(Window, *job, QStringLiteral("Lesen"), {});
    if (end == fileops::JobEnd::Abandoned || job->Cancelled())
        return;
    if (*ambiguous) {
        emit Refused(QStringLiteral("Name nicht eindeutig: mehrere Dateien sehen gleich aus, nichts geöffnet."));
        return;
    }
    if (!*listed)
        return;
    // A read of the start location still on its way must not replace this one later.
    StartRead = std::make_unique<base::THandBack<viewer::TListedLocation>>(this);
    Pending = false;
    emit Arrived(std::move(**listed));
}
