/*
 * Checks how a folder of photos becomes a sorted list with a current index, and how that list is
 * then stepped through and marked. The sorting, stepping and marking tests work on hand-made
 * ImageEntry vectors and need no disk. The LocationTest fixture builds a temporary tree and drives
 * ResolveLocation and ListLocationFolder against real files in it. The working folder is a second
 * input there, since an empty or missing path falls back to it; tests that rely on it hold a
 * WorkingFolder guard.
 */
#include "imagelist/ImageList.h"
#include "base/Paths.h"
#include "imagelist/ListFile.h"
#include "support/QStringPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using imagelist::ImageEntry;

namespace {

// Creates a missing file and empties an existing one, which is enough because listing goes by
// name. A failed ASSERT returns from this helper only; the calling test runs on with the failure
// recorded.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList Names(const std::vector<ImageEntry>& entries)
{
    QStringList names;
    for (const ImageEntry& e : entries)
        names << e.Name;
    return names;
}

// Runs a test body with the working folder switched, and switches back.
class WorkingFolder {
public:
    // Previous is initialised before the body runs, so it still holds the old folder.
    explicit WorkingFolder(const QString& folder) : Previous(QDir::currentPath()) { QDir::setCurrent(folder); }
    // Runs after an early return from a failed ASSERT too, and before the fixture removes the
    // temporary tree that the process was standing in.
    ~WorkingFolder() { QDir::setCurrent(Previous); }

private:
    QString Previous;
};

}  // namespace

TEST(CountText, KeepsSevenCharacters)
{
    // The slash, the number and "] " are cut to at most seven characters, not padded: 9999 just
    // fits, 12345 loses the blank and 123456 the bracket as well.
    EXPECT_EQ(imagelist::CountText(0), u"/0] "_qs);
    EXPECT_EQ(imagelist::CountText(123), u"/123] "_qs);
    EXPECT_EQ(imagelist::CountText(9999), u"/9999] "_qs);
    EXPECT_EQ(imagelist::CountText(12345), u"/12345]"_qs);
    EXPECT_EQ(imagelist::CountText(123456), u"/123456"_qs);
}

TEST(AsciiUpper, ChangesOnlyAsciiLetters)
{
    EXPECT_EQ(base::AsciiUpper(u"bild_ä é.jpg"_qs), u"BILD_ä é.JPG"_qs);
}

TEST(SortByName, OrdersByUpperCasedNameCodeByCode)
{
    // "_" (0x5F) comes after "Z" but before "a", so its place behind the IMG names shows that
    // upper-cased keys are compared. IMG10 precedes IMG2 because "1" < "2"; numbers are not read
    // as such. "Ä" (U+00C4) has the highest code and ends last.
    std::vector<ImageEntry> entries = {{"", "c.Jpg"},     {"", "b.jpg"},    {"", "A.JPG"},     {"", "IMG2.JPG"},
                                       {"", "IMG10.JPG"}, {"", "IMG1.JPG"}, {"", "ÄPFEL.JPG"}, {"", "_A.JPG"}};
    imagelist::SortByName(entries);
    EXPECT_EQ(Names(entries),
              QStringList({"A.JPG", "b.jpg", "c.Jpg", "IMG1.JPG", "IMG10.JPG", "IMG2.JPG", "_A.JPG", "ÄPFEL.JPG"}));
}

TEST(SortByName, EqualNamesEndInTheOrderOfTheMiddlePivotQuicksort)
{
    // Worked through by hand: the middle element is the pivot, both scans stop at equal
    // keys, so (a/X, b/X, c/X) has its outer two exchanged.
    struct Case {
        std::vector<ImageEntry> input;
        // Equal names are told apart by their folder alone, so the folders carry the expected
        // order.
        QStringList wantFolders;
    };
    // clang-format off
    const Case cases[] = {
        {{{"a/", "X.JPG"}, {"b/", "x.jpg"}, {"c/", "X.jpg"}}, {"c/", "b/", "a/"}},
        {{{"a/", "X.JPG"}, {"b/", "X.JPG"}}, {"b/", "a/"}},
        // The first pass swaps 1/ with 4/ and 2/ with 3/; the right half (2/, 1/) is then
        // swapped back.
        {{{"1/", "B"}, {"2/", "B"}, {"3/", "B"}, {"4/", "A"}}, {"4/", "3/", "1/", "2/"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<ImageEntry> entries = c.input;
        imagelist::SortByName(entries);
        QStringList folders;
        for (const ImageEntry& e : entries)
            folders << e.Folder;
        EXPECT_EQ(folders, c.wantFolders);
    }
}

TEST(SortByName, KeepsMarksAndFoldersWithTheirNames)
{
    // Sorting by full path would leave this order as it is, and moving names alone would leave
    // mark and folder behind; only whole entries sorted by name pass both checks.
    std::vector<ImageEntry> entries = {{"x/", "b.jpg", true}, {"y/", "a.jpg", false}};
    imagelist::SortByName(entries);
    EXPECT_EQ(entries[0], (ImageEntry{"y/", "a.jpg", false}));
    EXPECT_EQ(entries[1], (ImageEntry{"x/", "b.jpg", true}));
}

// Bilder holds ten photos and some decoys, Leer is empty, and Arbeit has the single photo w.jpg,
// so a list of just w.jpg means that the working folder was opened.
class LocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Resolves symbolic links in the temporary path. The system reports the working folder
        // without them, so an unresolved path could differ from the expected Root + "Arbeit/".
        Root = base::WithTrailingSeparator(base::ToHostPath(QDir(Dir.path()).canonicalPath()));
        QDir(Root).mkdir("Bilder");
        QDir(Root).mkdir("Leer");
        QDir(Root).mkdir("Arbeit");
        for (int i = 1; i <= 10; ++i)
            Touch(Root + QStringLiteral("Bilder/IMG_%1.JPG").arg(i, 4, 10, QChar('0')));
        // The text file and the folder named like a photo must stay out of the list; the hidden
        // photo must be in it.
        Touch(Root + "Bilder/notes.txt");
        Touch(Root + "Bilder/.hidden.jpg");
        QDir(Root).mkdir("Bilder/folder.jpg");
        Touch(Root + "Arbeit/w.jpg");
    }

    // Opens like the program does: the list of the location and the current index.
    std::pair<QStringList, int> Open(const QString& path)
    {
        const imagelist::ListedFolder listed = imagelist::ListLocationFolder(imagelist::ResolveLocation(path));
        return {Names(listed.Images), listed.CurrentIndex};
    }

    QTemporaryDir Dir;
    QString Root;
};

TEST_F(LocationTest, OpensFolderFileOrWorkingFolder)
{
    const WorkingFolder working(Root + "Arbeit");
    const QStringList pictures = {".hidden.jpg",  "IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG",
                                  "IMG_0004.JPG", "IMG_0005.JPG", "IMG_0006.JPG", "IMG_0007.JPG",
                                  "IMG_0008.JPG", "IMG_0009.JPG", "IMG_0010.JPG"};
    struct Case {
        QString path;
        QStringList wantNames;
        // An existing file that is no photo opens its own folder at 0, while a missing path opens
        // the working folder. The lower-case img_0007.jpg is missing only where the file system
        // respects letter case.
        int wantIndex;
    };
    // clang-format off
    const Case cases[] = {
        {Root + "Bilder/IMG_0007.JPG", pictures, 7},  // the hidden file sorts first
        {Root + "Bilder/img_0007.jpg", {"w.jpg"}, 0},  // no such file: the working folder
        {Root + "Bilder/notes.txt", pictures, 0},
        {Root + "Bilder", pictures, 0},
        {Root + "Bilder/", pictures, 0},
        {Root + "Leer", {}, 0},
        {Root + "fehlt", {"w.jpg"}, 0},
        {"", {"w.jpg"}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto [names, index] = Open(c.path);
        EXPECT_EQ(names, c.wantNames);
        EXPECT_EQ(index, c.wantIndex);
    }
}

// A photo opened by a name the listing leaves out is the one shown, at its sort place; the
// folder's other such files stay out.
TEST_F(LocationTest, AJpegOpenedUnderAnotherEndingJoinsTheList)
{
    for (const char* name : {"IMG_0003a.jpeg", "IMG_0005a.JPE", "IMG_0000.jfif", "zz.Jpeg"})
        Touch(Root + "Bilder/" + name);
    const QStringList pictures = {".hidden.jpg",  "IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG",
                                  "IMG_0004.JPG", "IMG_0005.JPG", "IMG_0006.JPG", "IMG_0007.JPG",
                                  "IMG_0008.JPG", "IMG_0009.JPG", "IMG_0010.JPG"};
    struct Case {
        const char* name;
        // The place among the eleven listed names: "." sorts before "A", so IMG_0003a.jpeg follows
        // IMG_0003.JPG (index 3) and gets 4. IMG_0000.jfif comes right after the hidden photo at
        // 1, and zz.Jpeg goes behind all eleven at 11.
        int wantIndex;
    };
    for (const Case& c :
         {Case{"IMG_0003a.jpeg", 4}, Case{"IMG_0005a.JPE", 6}, Case{"IMG_0000.jfif", 1}, Case{"zz.Jpeg", 11}}) {
        SCOPED_TRACE(c.name);
        QStringList want = pictures;
        want.insert(c.wantIndex, QString::fromUtf8(c.name));
        const auto [names, index] = Open(Root + "Bilder/" + c.name);
        EXPECT_EQ(names, want);
        EXPECT_EQ(index, c.wantIndex);
    }
    // Opened as a folder, or through one of its .jpg files, none of them is listed.
    EXPECT_EQ(Open(Root + "Bilder").first, pictures);
    EXPECT_EQ(Open(Root + "Bilder/IMG_0002.JPG").first, pictures);
    // A folder with such a name is opened as a folder.
    QDir(Root).mkdir("Bilder/ordner.jpeg");
    EXPECT_EQ(imagelist::ResolveLocation(Root + "Bilder/ordner.jpeg").OpenedOtherJpeg, QString());
}

// A pipe named like a list is a list that cannot be read, not its folder.
TEST_F(LocationTest, AnythingButAFolderNamedLikeAListIsOpenedAsOne)
{
    const QString pipe = Root + "Bilder/pipe.il";
    // A pipe without a writer would hold up a plain blocking open, so the read below has to refuse
    // it without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    const imagelist::Location location = imagelist::ResolveLocation(pipe);
    EXPECT_EQ(location.ListFileName, u"pipe.il"_qs);
    EXPECT_FALSE(imagelist::ReadListFile(location.Folder + location.ListFileName).has_value());
    QDir(Root).mkdir("Bilder/ordner.il");
    EXPECT_EQ(imagelist::ResolveLocation(Root + "Bilder/ordner.il").ListFileName, QString());
}

TEST_F(LocationTest, EntriesCarryTheFolderWithItsSeparator)
{
    const imagelist::Location location = imagelist::ResolveLocation(Root + "Bilder");
    EXPECT_EQ(location.Folder, Root + "Bilder" + base::Separator());
    const std::vector<ImageEntry> entries = imagelist::ListJpegFiles(location.Folder);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().Folder, location.Folder);
    EXPECT_FALSE(entries.front().Selected);
}

TEST_F(LocationTest, RecognisesListFilesInAnyCase)
{
    Touch(Root + "Bilder/auswahl.Il");
    const imagelist::Location location = imagelist::ResolveLocation(Root + "Bilder/auswahl.Il");
    EXPECT_EQ(location.ListFileName, u"auswahl.Il"_qs);
    EXPECT_EQ(location.Folder, Root + "Bilder/");
}

TEST_F(LocationTest, DefaultListInTheWorkingFolderIsOpenedWithoutArgument)
{
    const WorkingFolder working(Root + "Arbeit");
    // Asked before DEFAULT.IL exists: the same call must change its answer once the file is there,
    // and not before.
    EXPECT_TRUE(imagelist::ResolveLocation("").ListFileName.isEmpty());
    Touch(Root + "Arbeit/DEFAULT.IL");
    const imagelist::Location location = imagelist::ResolveLocation("");
    EXPECT_EQ(location.ListFileName, u"DEFAULT.IL"_qs);
    EXPECT_EQ(location.Folder, Root + "Arbeit/");
}

TEST_F(LocationTest, LongListFileNamesAreStillLists)
{
    // Names are kept whole, so a long list file name keeps its extension.
    const QString name = QString(70, 'n') + ".il";
    Touch(Root + "Bilder/" + name);
    EXPECT_EQ(imagelist::ResolveLocation(Root + "Bilder/" + name).ListFileName, name);
}

TEST(StepIndex, StopsAtTheEndsAndSkipsUnmarkedWhenAsked)
{
    // With marks at 1 and 3, a marked-only step from 2 still finds 3 although 2 itself is
    // unmarked. No target gives nullopt, which the caller can tell from index 0; there is no
    // wrapping round.
    std::vector<ImageEntry> images(5);
    images[1].Selected = images[3].Selected = true;
    struct Case {
        int current, step;
        bool selectedOnly;
        std::optional<int> want;
    };
    // clang-format off
    const Case cases[] = {
        {4, +1, false, std::nullopt}, {0, -1, false, std::nullopt}, {2, +1, false, 3}, {2, -1, false, 1},
        {0, +1, true, 1},             {1, +1, true, 3},             {3, +1, true, std::nullopt},
        {3, -1, true, 1},             {1, -1, true, std::nullopt},  {2, +1, true, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " step " << c.step << " only " << c.selectedOnly);
        EXPECT_EQ(imagelist::StepIndex(images, c.current, c.step, c.selectedOnly), c.want);
    }
    std::vector<ImageEntry> unmarked(5);
    EXPECT_EQ(imagelist::StepIndex(unmarked, 2, +1, true), std::nullopt);
    EXPECT_EQ(imagelist::StepIndex(unmarked, 2, -1, true), std::nullopt);
    // An empty list has no valid index, so neither 0 nor -1 as the current one may lead to an
    // access.
    EXPECT_EQ(imagelist::StepIndex({}, 0, +1, false), std::nullopt);
    EXPECT_EQ(imagelist::StepIndex({}, -1, -1, false), std::nullopt);
}

TEST(ModifySelection, AllNoneInvert)
{
    std::vector<ImageEntry> images(3);
    images[0].Selected = true;
    // Inverts: true, false, false becomes false, true, true. The calls below go on from the state
    // the previous one left.
    imagelist::ModifySelection(images, false, true);
    EXPECT_EQ((std::vector<bool>{images[0].Selected, images[1].Selected, images[2].Selected}),
              (std::vector<bool>{false, true, true}));
    // A true second argument marks everything whatever the third says; inverting here would have
    // given true, false, false.
    imagelist::ModifySelection(images, true, true);
    EXPECT_TRUE(images[0].Selected && images[1].Selected && images[2].Selected);
    imagelist::ModifySelection(images, false, false);
    EXPECT_FALSE(images[0].Selected || images[1].Selected || images[2].Selected);
}
