#include "exif/ExifDump.h"

#include "exif/ExifSummary.h"

#include <clocale>
#include <cstdio>

namespace exif {

QByteArray ExifDumpText(const QString& path, bool all)
{
    const ExifSummary summary = SummarizeExif(path, !all, false);
    QByteArray out;
    for (const QString* line : {&summary.DateTimeLine, &summary.CameraLine, &summary.SettingsLine})
        out += line->toUtf8() + '\n';
    for (const ExifListLine& line : summary.Lines)
        out += line.Text.toUtf8() + '\n';
    return out;
}

int PrintExifDump(const QString& path, bool all)
{
    // The value texts are made with the C library's number formatting, which must use ".".
    std::setlocale(LC_NUMERIC, "C");
    const QByteArray text = ExifDumpText(path, all);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace exif
