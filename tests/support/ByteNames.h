#pragma once

#include <QByteArray>

namespace testsupport {

// Writes `content` to the file at `path`, a path given as the file system's bytes. Byte names
// are made with POSIX calls: Qt's own would re-encode a name that is not valid UTF-8.
bool WriteBytes(const QByteArray& path, const QByteArray& content);

}  // namespace testsupport
