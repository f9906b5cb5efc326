#pragma once

#include <QString>

// The few path rules of the program, with the style as a parameter so the Windows rules can
// be tested on Linux. Folders always end in the style's separator.
namespace base {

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

// Whether a line of an image list file names an absolute path. Windows: a capital drive
// letter, ":" and "\\" ("C:\\Bilder\\a.jpg"; "c:\\..." and "\\\\server\\..." are relative).
// Posix: a leading "/".
[[nodiscard]] bool IsAbsoluteListLine(const QString& line, PathStyle style = HostStyle);

// Places a relative list line into `base` (the list file's folder, ending in the separator, or
// empty for the working folder). Every leading "..\\" drops the last folder of `base`:
// "..\\a.jpg" in "C:\\Listen\\Urlaub\\" -> "C:\\Listen\\a.jpg". On Windows, climbing past the
// drive leaves a path relative to the working folder; on Posix, climbing stops at "/".
// With the Posix style "\\" in the line counts as "/", so relative lists written on Windows
// stay usable: "Tag2\\b.jpg" in "/x/" -> "/x/Tag2/b.jpg". One leading "./" names `base`
// itself: "./ a.jpg" in "/x/" -> "/x/ a.jpg".
[[nodiscard]] QString JoinRelativeListLine(const QString& line, const QString& base, PathStyle style = HostStyle);

// Whether two folder texts name the same folder as the style's file system sees it:
// Windows ignores the case of the ASCII letters a to z only ("C:\\ÄB\\" != "c:\\äb\\");
// Posix compares exactly, since "/Bilder/" and "/bilder/" are different folders there.
[[nodiscard]] bool SameFolderText(const QString& a, const QString& b, PathStyle style = HostStyle);

}  // namespace base
