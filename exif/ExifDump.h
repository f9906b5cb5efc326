#pragma once

#include <QByteArray>
#include <QString>

namespace exif {

// The EXIF window's texts for one file, unsorted, as UTF-8 lines: the date line, the camera
// line and the settings line (each possibly empty), then one "name=value" line per list
// entry. `all` lists the tags outside the dictionary too.
[[nodiscard]] QByteArray ExifDumpText(const QString& path, bool all);

// Prints ExifDumpText to standard output; always returns 0, the exit status of
// "orvalune --exif [--all] FILE". Needs no display.
int PrintExifDump(const QString& path, bool all);

}  // namespace exif
