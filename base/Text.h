#pragma once

#include <QByteArrayView>
#include <QString>

// Text rules shared by the list file, the name comparisons and the EXIF texts. Files written
// on older systems carry Windows-1252 bytes, newer ones UTF-8; names compare by ASCII case only.
namespace base {

enum class InitialBom { Strip, Keep };

// Bytes as text: UTF-8 when they are valid UTF-8, otherwise Windows-1252. Every call stands
// alone, so a broken sequence in one line or value cannot spill into the next.
[[nodiscard]] QString DecodeText(QByteArrayView bytes, InitialBom bom = InitialBom::Strip);

// Upper-cases only the ASCII letters a to z; every other character stays as it is.
[[nodiscard]] QString AsciiUpper(const QString& text);

// Removes blanks and control characters (everything up to U+0020) at both ends.
[[nodiscard]] QString TrimControls(QStringView text);

}  // namespace base
