#pragma once

#include <QByteArray>

namespace testsupport {

// Writes `content` to the file at `path`, a path given as the file system's bytes. Byte names
// are made with POSIX calls: Qt's own would re-encode a name that is not valid UTF-8.
bool WriteBytes(const QByteArray& path, const QByteArray& content);

// The content of the regular file at `path` (the file system's bytes); "<missing>" when there
// is none or it cannot be read, which no test file holds.
QByteArray ReadBytes(const QByteArray& path);

}  // namespace testsupport
