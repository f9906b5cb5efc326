// libFuzzer target for the list-file reader: each input is read as a list file, lines decoded
// and resolved, once with Windows paths and once with POSIX paths.
#include "imagelist/ListFile.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void ReadAs(const QByteArray& bytes, base::PathStyle style, const QString& base, QChar separator)
{
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    // Half the names "exist", decided by the name itself so that a run can be repeated.
    const auto isFile = [](const QString& path) {
        // "..\\..\\.JPG" climbs past the root and leaves ".JPG" alone: 4 characters.
        Check(path.size() >= 4 && path.right(4).compare(u".jpg", Qt::CaseInsensitive) == 0);
        return qHash(path) % 2 == 0;
    };
    const auto entries = imagelist::ReadListEntries(device, base, style, isFile);
    Check(entries.has_value());
    for (const imagelist::ImageEntry& entry : *entries) {
        Check(!entry.Name.isEmpty() && !entry.Name.contains(separator) && !entry.Selected);
        Check(entry.Folder.isEmpty() || entry.Folder.endsWith(separator));
        Check(entry.FullPath().size() <= base.size() + imagelist::MaxListLineLength);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ReadAs(bytes, base::PathStyle::Windows, QStringLiteral("C:\\Listen\\Urlaub\\"), u'\\');
    ReadAs(bytes, base::PathStyle::Posix, QStringLiteral("/home/anna/Listen/Urlaub/"), u'/');
    for (const QString& line : imagelist::DecodeListLines(bytes))
        Check(line.size() <= imagelist::MaxListLineLength && !line.contains(u'\n'));
    return 0;
}
