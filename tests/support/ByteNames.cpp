/*
 * Writes and reads whole files through POSIX calls on byte paths, so names that are no UTF-8 reach
 * the file system unchanged.
 */
#include "support/ByteNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

bool WriteBytes(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure.
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

QByteArray ReadBytes(const QByteArray& path)
{
    const QByteArray missing("<missing>");
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the S_ISREG check then
    // turns it away.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return missing;
    struct stat info {};
    QByteArray content;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char piece[64 * 1024];
    for (ssize_t got = 1; ok && got > 0;) {
        got = ::read(fd, piece, sizeof piece);
        ok = got >= 0;
        if (got > 0)
            content.append(piece, got);
    }
    ::close(fd);
    return ok ? content : missing;
}

}  // namespace testsupport
