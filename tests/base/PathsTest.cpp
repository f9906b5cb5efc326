#include "base/Paths.h"

#include "support/QStringPrint.h"

#include <gtest/gtest.h>

using base::PathStyle;

TEST(IsAbsoluteListLine, WindowsNeedsCapitalDriveColonBackslash)
{
    struct Case {
        const char* line;
        bool absolute;
    };
    // clang-format off
    const Case cases[] = {
        {"C:\\Bilder\\a.jpg", true},  {"Z:\\a.jpg", true},      {"c:\\Bilder\\a.jpg", false},
        {"C:Bilder\\a.jpg", false},   {"\\\\server\\a.jpg", false}, {"/home/a.jpg", false},
        {"a.jpg", false},             {"C:", false},            {"", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(base::IsAbsoluteListLine(QString::fromUtf8(c.line), base::PathStyle::Windows), c.absolute);
    }
}

TEST(IsAbsoluteListLine, PosixNeedsLeadingSlash)
{
    struct Case {
        const char* line;
        bool absolute;
    };
    // clang-format off
    const Case cases[] = {
        {"/home/a.jpg", true}, {"//a.jpg", true}, {"C:\\a.jpg", false}, {"a/b.jpg", false}, {"", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(base::IsAbsoluteListLine(QString::fromUtf8(c.line), base::PathStyle::Posix), c.absolute);
    }
}

TEST(JoinRelativeListLine, WindowsClimbsOneFolderPerDotDot)
{
    struct Case {
        const char* line;
        const char* base;
        const char* want;
    };
    // clang-format off
    const Case cases[] = {
        {"a.jpg", "C:\\Listen\\Urlaub\\", "C:\\Listen\\Urlaub\\a.jpg"},
        {"Tag2\\a.jpg", "C:\\Listen\\Urlaub\\", "C:\\Listen\\Urlaub\\Tag2\\a.jpg"},
        {"..\\a.jpg", "C:\\Listen\\Urlaub\\", "C:\\Listen\\a.jpg"},
        {"..\\..\\a.jpg", "C:\\Listen\\Urlaub\\", "C:\\a.jpg"},
        // Past the drive the path becomes relative to the working folder, and stays there.
        {"..\\..\\..\\a.jpg", "C:\\Listen\\Urlaub\\", "a.jpg"},
        {"..\\..\\..\\..\\..\\a.jpg", "C:\\Listen\\Urlaub\\", "a.jpg"},
        {"..\\a.jpg", "", "a.jpg"},
        {"x\\..\\a.jpg", "C:\\L\\", "C:\\L\\x\\..\\a.jpg"},  // inner ".." is left to the file system
        {"../a.jpg", "C:\\L\\U\\", "C:\\L\\U\\../a.jpg"},    // "/" is no separator on Windows
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(
            base::JoinRelativeListLine(QString::fromUtf8(c.line), QString::fromUtf8(c.base), base::PathStyle::Windows),
            QString::fromUtf8(c.want));
    }
}

TEST(JoinRelativeListLine, PosixTakesBothSeparatorsAndStopsAtRoot)
{
    struct Case {
        const char* line;
        const char* base;
        const char* want;
    };
    // clang-format off
    const Case cases[] = {
        {"a.jpg", "/lists/trip/", "/lists/trip/a.jpg"},
        {"day2/a.jpg", "/lists/trip/", "/lists/trip/day2/a.jpg"},
        {"day2\\a.jpg", "/lists/trip/", "/lists/trip/day2/a.jpg"},
        {"../a.jpg", "/lists/trip/", "/lists/a.jpg"},
        {"..\\..\\a.jpg", "/lists/trip/", "/a.jpg"},
        {"../../../../a.jpg", "/lists/trip/", "/a.jpg"},
        {"../a.jpg", "lists/", "a.jpg"},
        {"../a.jpg", "", "a.jpg"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(
            base::JoinRelativeListLine(QString::fromUtf8(c.line), QString::fromUtf8(c.base), base::PathStyle::Posix),
            QString::fromUtf8(c.want));
    }
}

TEST(SameFolderText, WindowsIgnoresAsciiCaseOnlyPosixIsExact)
{
    struct Case {
        const char* a;
        const char* b;
        base::PathStyle style;
        bool same;
    };
    // clang-format off
    const Case cases[] = {
        {"C:\\Listen\\", "c:\\LISTEN\\", base::PathStyle::Windows, true},
        {"C:\\Äpfel\\", "C:\\äpfel\\", base::PathStyle::Windows, false},
        {"C:\\Listen\\", "C:\\Listen\\U\\", base::PathStyle::Windows, false},
        {"/Bilder/", "/bilder/", base::PathStyle::Posix, false},
        {"/Bilder/", "/Bilder/", base::PathStyle::Posix, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(base::SameFolderText(QString::fromUtf8(c.a), QString::fromUtf8(c.b), c.style), c.same);
    }
}
