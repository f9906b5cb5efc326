#pragma once

#include <QString>

// The few path rules of the program, with the style as a parameter so the Windows rules can
// be tested on Linux. Folders always end in the style's separator.
namespace imagelist {

enum class PathStyle { Windows, Posix };

#ifdef Q_OS_WIN
inline constexpr PathStyle HostStyle = PathStyle::Windows;
#else
inline constexpr PathStyle HostStyle = PathStyle::Posix;
#endif

// '\\' on Windows, '/' elsewhere.
[[nodiscard]] constexpr QChar Separator(PathStyle style = HostStyle)
{
    return style == PathStyle::Windows ? QChar(u'\\') : QChar(u'/');
}

// "C:\\Bilder" -> "C:\\Bilder\\"; a text that already ends in the separator, or is empty, stays.
[[nodiscard]] QString WithTrailingSeparator(const QString& folder, PathStyle style = HostStyle);

// Index of the last separator, -1 when there is none.
[[nodiscard]] qsizetype LastSeparator(const QString& path, PathStyle style = HostStyle);

// "/a/b/c.jpg" -> {"/a/b/", "c.jpg"}; a bare name gives an empty folder.
struct SplitPath {
    QString Folder;
    QString Name;
};
[[nodiscard]] SplitPath SplitFolderAndName(const QString& path, PathStyle style = HostStyle);

// A path as the host writes it: Qt's "/" becomes "\\" on Windows.
[[nodiscard]] QString ToHostPath(const QString& path);

// The working folder in host form, ending in the separator.
[[nodiscard]] QString WorkingFolder();

}  // namespace imagelist
