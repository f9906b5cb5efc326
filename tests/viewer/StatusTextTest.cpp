/*
 * Checks the text built for one list entry, from its number to its size, and how an overlong
 * folder is shortened.
 */
#include "viewer/StatusText.h"
#include "support/QStringPrint.h"

#include <gtest/gtest.h>

TEST(StatusLine, NumberCountMarkFolderNameSize)
{
    const imagelist::ImageEntry marked{"/bilder/", "IMG_0042.JPG", true};
    const imagelist::ImageEntry plain{"/bilder/", "IMG_0042.JPG", false};
    struct Case {
        imagelist::ImageEntry entry;
        bool fullPath;
        QString size;
        QString want;
    };
    // clang-format off
    const Case cases[] = {
        {marked, false, " (1600x1200)", "[7/120] \u2022 IMG_0042.JPG (1600x1200)"},
        {plain, false, " (1600x1200)", "[7/120] IMG_0042.JPG (1600x1200)"},
        {plain, true, "", "[7/120] /bilder/IMG_0042.JPG"},
        {marked, true, "", "[7/120] \u2022 /bilder/IMG_0042.JPG"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.toStdString());
        // Index 6 counts from zero and shows as 7; the count text brings its own slash, bracket
        // and space.
        EXPECT_EQ(viewer::StatusLine(c.entry, 6, "/120] ", c.fullPath, c.size), c.want);
    }
}

TEST(StatusLine, LongFolderIsCutBeforeTheName)
{
    const imagelist::ImageEntry entry{QString(400, 'f') + "/", "a.jpg", false};
    const QString line = viewer::StatusLine(entry, 0, "/1] ", true, "");
    // Number, count and folder would take 6 + 401 characters; they are cut to 255, and the 5 of
    // the name follow whole.
    EXPECT_EQ(line.size(), 255 + 5);
    // The cut takes the folder's closing slash too, so an f meets the name.
    EXPECT_TRUE(line.endsWith("fa.jpg"));
}
