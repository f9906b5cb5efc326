#include "base/Text.h"
#include "support/QStringPrint.h"

#include <gtest/gtest.h>

// The list file strips a leading byte-order mark, the EXIF values keep it as a character;
// the fall-back to Windows-1252 is the same for both.
TEST(DecodeText, Utf8WhenValidElseWindows1252WithTheChosenBomRule)
{
    struct Case {
        const char* bytes;
        base::InitialBom bom;
        const char16_t* want;
    };
    using enum base::InitialBom;
    // clang-format off
    const Case cases[] = {
        {"\xEF\xBB\xBF" "a.jpg", Strip, u"a.jpg"},
        {"\xEF\xBB\xBF" "a.jpg", Keep, u"\uFEFFa.jpg"},
        {"B\xC3\xA4r.jpg", Strip, u"B\u00E4r.jpg"},
        {"B\xE4r \x80.jpg", Strip, u"B\u00E4r \u20AC.jpg"},
        {"\xEF\xBB\xBF\xE4", Keep, u"\u00EF\u00BB\u00BF\u00E4"},  // invalid after the BOM: all 1252
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(base::DecodeText(c.bytes, c.bom), QStringView(c.want).toString());
    }
}

TEST(TrimControls, RemovesBlanksAndControlsAtBothEndsOnly)
{
    EXPECT_EQ(base::TrimControls(u"\t 2024:05:01 10:00\r\n\x1A"), u"2024:05:01 10:00");
    EXPECT_EQ(base::TrimControls(u"a \t b"), u"a \t b");
    EXPECT_EQ(base::TrimControls(u" \x01 "), u"");
    EXPECT_EQ(base::TrimControls(u"\u00A0x\u00A0"), u"\u00A0x\u00A0");  // no-break space is above 32
}
