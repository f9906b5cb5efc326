/*
 * Checks copying, moving and deleting files on the real disk, including what remains when a step
 * fails or another program interferes. Each test works in a temporary Folder and reads the result
 * back with Read and Entries. DiskRecorder wraps the real disk steps, so that a test can see their
 * order, make one fail or act just before it. The common rule is that a target is replaced by a
 * complete file and that a move deletes its source only once the copy is in place. Some tests use
 * raw byte names, since different names on the disk can look the same to Qt.
 */
#include "fileops/FileSystem.h"

#include "base/DiskNames.h"
#include "imagelist/FolderListing.h"
#include "imagelist/ImageList.h"
#include "support/ByteNames.h"
#include "support/QStringPrint.h"
#include "support/TestJpeg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <string_view>
#include <utility>

namespace {

// Answers "<missing>" for a file that cannot be opened, so that a lost file is not mistaken for an
// empty one.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden files are listed because temporary files start with a point and leftovers would go unseen
// otherwise. Folders are left out, and the order is by name, so lists can be compared directly.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives `good` bytes and then reports a read error, like a disk that fails half-way.
class FailingSource : public QIODevice {
public:
    explicit FailingSource(qint64 good) : Good(good) { open(QIODevice::ReadOnly); }
    // Promises twice as many bytes as it gives, so the failure comes in the middle and not at the
    // end.
    qint64 size() const override { return 2 * Good; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // -1 tells QIODevice about an error; 0 could be taken for a normal end.
        if (Given >= Good)
            return -1;
        const qint64 n = std::min(maxSize, Good - Given);
        std::fill_n(data, n, 'n');
        Given += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 Good;
    qint64 Given = 0;
};

// A folder of its own for each test, deleted with its content when the variable goes out of scope.
struct Folder {
    QTemporaryDir Dir;
    QString Path(const QString& name) const { return Dir.filePath(name); }
    // Overwrites an existing file and returns the full path, so a source can be created and named
    // in one line.
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(testsupport::WriteFile(Path(name), bytes));
        return Path(name);
    }
};

// The real disk steps, each one written to Log as it happens ("sync-data",
// "rename .orvalune-1a2b3c4d.part > b.jpg", "sync-folder in", "remove a.jpg"; names only,
// folders by their last part). Before, when set, runs before each step with its log entry: the
// moment another program changes the files. A step named in Refuse fails without touching
// the disk, as a failing disk would; a refused rename answers RefusedRename (the errno value
// of another file system, unless set otherwise).
struct DiskRecorder {
    QStringList Log;
    // Compared with the start of the log entry: "rename a.jpg" refuses the rename of the source,
    // but not the one of the temporary file to its final name.
    QStringList Refuse;
    int RefusedRename = EXDEV;
    std::function<void(const QString& entry)> Before;

    // The functions keep a pointer to this recorder, which has to outlive them. Log, Refuse and
    // Before are looked at when a step runs, but RefusedRename is copied here, so it must be set
    // before this call.
    base::DiskSteps Steps()
    {
        const base::DiskSteps real = base::RealDiskSteps();
        // Writes the log first, then lets Before act, then decides. So a refused step is logged
        // too, and Before has run by the time the real step starts.
        const auto step = [this](const QString& entry) {
            Log.append(entry);
            if (Before)
                Before(entry);
            for (const QString& refused : Refuse)
                if (entry.startsWith(refused))
                    return false;
            return true;
        };
        const auto name = [](const base::DiskFolder& folder) {
            QString path = folder.Path();
            // A path ending in a slash has an empty file name, so "in/" would be logged without
            // its name. The size check keeps the root folder from becoming empty.
            while (path.size() > 1 && path.endsWith(u'/'))
                path.chop(1);
            return QFileInfo(path).fileName();
        };
        // Starts from the real steps, so whatever is not replaced below works as usual.
        base::DiskSteps steps = real;
        // The real call stands behind &&, so a refused step never reaches the disk.
        steps.SyncData = [=](QFileDevice& file) { return step("sync-data") && real.SyncData(file); };
        // Rename and Remove answer with an error number, unlike the two sync steps with their true
        // or false.
        steps.Rename = [=, refused = RefusedRename](const base::DiskFolder& from, const QString& fromName,
                                                    const base::DiskFolder& to, const QString& toName, bool replace) {
            return step("rename " + fromName + " > " + toName) ? real.Rename(from, fromName, to, toName, replace)
                                                               : refused;
        };
        steps.SyncFolder = [=](const base::DiskFolder& folder) {
            return step("sync-folder " + name(folder)) && real.SyncFolder(folder);
        };
        steps.Remove = [=](const base::DiskFolder& folder, const QString& file) {
            return step("remove " + file) ? real.Remove(folder, file) : EACCES;
        };
        return steps;
    }
};

// A log entry with a temporary name replaced: ".orvalune-1a2b3c4d.part" -> "*.part".
QStringList WithoutRandomNames(QStringList log)
{
    // Built once and kept for later calls. The log came by value, so the recorder's own list keeps
    // the real names.
    static const QRegularExpression part(QStringLiteral("\\.orvalune-[0-9a-f]{8}\\.part"));
    for (QString& entry : log)
        entry.replace(part, QStringLiteral("*.part"));
    return log;
}

}  // namespace

// A copy is synced before it gets its name, and the folder is synced before the source is deleted.
// With any other order, a power cut could leave a name without data, or neither file.
TEST(DurableWrites, DataIsOnTheDiskBeforeItsNameAndTheNameBeforeTheSourceGoes)
{
    struct Case {
        const char* name;
        bool move;
        QStringList refuse;  // steps that fail
        QStringList want;    // the steps, in order
        bool done;
        // False only for moves that succeed; a failed move has to leave the source where it was.
        bool sourceStays;
        // Lets the refused rename answer EACCES instead of EXDEV, so that it does not look like
        // another file system.
        bool renameFailsOnOneFileSystem = false;
    };
    // clang-format off
    const Case cases[] = {
        {"copy", false, {}, {"sync-data", "rename *.part > b.jpg", "sync-folder in"}, true, true},
        {"move on one file system", true, {}, {"rename a.jpg > b.jpg", "sync-folder in", "sync-folder out"}, true,
         false},
        {"move across file systems",
         true,
         {"rename a.jpg"},
         {"rename a.jpg > b.jpg", "sync-data", "rename *.part > b.jpg", "sync-folder in",
          "remove a.jpg", "sync-folder out"},
         true,
         false},
        {"copy whose data cannot be synced", false, {"sync-data"}, {"sync-data"}, false, true},
        {"move across file systems whose target folder cannot be synced",
         true,
         {"rename a.jpg", "sync-folder in"},
         {"rename a.jpg > b.jpg", "sync-data", "rename *.part > b.jpg", "sync-folder in"},
         false,
         true},
        // A rename refused within one file system (a write-protected source folder) would
        // refuse the delete after a copy too: nothing is copied.
        {"move whose rename fails on one file system", true, {"rename a.jpg"}, {"rename a.jpg > b.jpg"}, false, true,
         true},
        {"move across file systems whose source cannot be deleted",
         true,
         {"rename a.jpg", "remove a.jpg"},
         {"rename a.jpg > b.jpg", "sync-data", "rename *.part > b.jpg", "sync-folder in",
          "remove a.jpg", "remove b.jpg"},
         false,
         true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        // These two names appear in the log as "sync-folder out" and "sync-folder in".
        ASSERT_TRUE(QDir(f.Dir.path()).mkdir("out") && QDir(f.Dir.path()).mkdir("in"));
        const QString source = f.Write("out/a.jpg", "photo");
        const QString target = f.Path("in/b.jpg");
        DiskRecorder disk;
        // Set before Steps is called below, as RefusedRename must be.
        disk.Refuse = c.refuse;
        if (c.renameFailsOnOneFileSystem)
            disk.RefusedRename = EACCES;
        const bool done = c.move ? fileops::MoveOneFile(source, target, disk.Steps())
                                 : fileops::CopyOneFile(source, target, disk.Steps());
        EXPECT_EQ(done, c.done);
        // The whole log is compared, so an additional step counts as a failure just like a missing
        // one.
        EXPECT_EQ(WithoutRandomNames(disk.Log), c.want);
        EXPECT_EQ(QFile::exists(source), c.sourceStays);
        EXPECT_TRUE(Read(source) == "photo" || Read(target) == "photo");  // never neither
        // Picks the failures that must leave nothing in the target folder: those that stopped
        // before the new name was given, and the one that took its copy back with "remove b.jpg".
        // When only the folder sync fails, the log has four steps and the copy stays, so that case
        // is left out.
        if (!c.done && (c.want.size() < 3 || c.want.last() == "remove b.jpg")) {
            EXPECT_FALSE(QFile::exists(target));
            EXPECT_EQ(Entries(f.Path("in")), QStringList());  // no temporary file left behind
        }
    }
}

TEST(CopyOneFile, ReplacesTheTargetOnlyWithACompleteCopy)
{
    Folder f;
    const QString source = f.Write("a.jpg", "new content");
    const QString target = f.Write("b.jpg", "old");
    // No target stands there yet; the next copy replaces an existing one.
    EXPECT_TRUE(fileops::CopyOneFile(source, f.Path("c.jpg")));
    EXPECT_EQ(Read(f.Path("c.jpg")), "new content");
    EXPECT_TRUE(fileops::CopyOneFile(source, target));
    EXPECT_EQ(Read(target), "new content");
    EXPECT_EQ(Read(source), "new content");

    f.Write("b.jpg", "old");
    // Three ways to fail: no source, no target folder, and a folder as source. None of them may
    // touch the old target.
    EXPECT_FALSE(fileops::CopyOneFile(f.Path("missing.jpg"), target));
    EXPECT_FALSE(fileops::CopyOneFile(source, f.Path("no folder/b.jpg")));
    EXPECT_FALSE(fileops::CopyOneFile(f.Dir.path(), target));  // a folder is no source
    EXPECT_EQ(Read(target), "old");
    // Would also show a temporary file left by one of the failed copies.
    EXPECT_EQ(Entries(f.Dir.path()), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
}

TEST(WriteAtomically, AFailureHalfWayLeavesTheOldTargetAndNoLeftovers)
{
    Folder f;
    const QString target = f.Write("b.jpg", "old");
    // Gives 3 MiB of the 6 MiB it announces.
    FailingSource source(3 << 20);  // fails after more than one chunk was written
    EXPECT_FALSE(fileops::WriteAtomically(source, target));
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Entries(f.Dir.path()), QStringList({"b.jpg"}));
}

TEST(MoveOneFile, RenamesOverAnExistingTarget)
{
    Folder f;
    const QString source = f.Write("a.jpg", "moved");
    const QString target = f.Write("b.jpg", "old");
    // A plain move replaces the target without asking; the question about conflicts belongs to
    // TransferMarked.
    EXPECT_TRUE(fileops::MoveOneFile(source, target));
    EXPECT_EQ(Read(target), "moved");
    EXPECT_FALSE(QFile::exists(source));

    const QString again = f.Write("a.jpg", "stays");
    // Neither a missing target folder nor a missing source may cost a file: the source and the
    // target of the earlier move are both checked afterwards.
    EXPECT_FALSE(fileops::MoveOneFile(again, f.Path("no folder/a.jpg")));
    EXPECT_FALSE(fileops::MoveOneFile(f.Path("missing.jpg"), target));
    EXPECT_EQ(Read(again), "stays");
    EXPECT_EQ(Read(target), "moved");
}

TEST(MoveOneFile, CopiesAcrossFileSystemsAndThenDeletesTheSource)
{
    const QString shm = QStringLiteral("/dev/shm");
    // /dev/shm is usually held in memory and so on another file system than the temporary folder.
    // Here the kernel itself refuses the rename, not a DiskRecorder.
    QTemporaryDir other(shm + QStringLiteral("/orvalune-XXXXXX"));
    Folder f;
    // On one and the same device the rename would simply work and the copying would go untested.
    if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(f.Dir.path()).device())
        GTEST_SKIP() << "no second file system beside the temporary folder";
    const QByteArray bytes = testsupport::MakeSolidJpeg(64, 48, Qt::red);
    const QString source = other.filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(testsupport::WriteFile(source, bytes));
    const QString target = f.Write("a.jpg", "old");
    EXPECT_TRUE(fileops::MoveOneFile(source, target));
    EXPECT_EQ(Read(target), bytes);
    EXPECT_FALSE(QFile::exists(source));
    // The old target was replaced under its own name, with no temporary file beside it.
    EXPECT_EQ(Entries(f.Dir.path()), QStringList({"a.jpg"}));
}

TEST(SameFile, ComparesWhatThePathsLeadTo)
{
    Folder f;
    const QString a = f.Write("a.jpg", "x");
    f.Write("b.jpg", "x");
    EXPECT_TRUE(fileops::SameFile(a, a));
    // Another spelling of the same path, so comparing the two texts would not be enough.
    EXPECT_TRUE(fileops::SameFile(a, f.Dir.path() + QStringLiteral("/./a.jpg")));
    // Both files hold the same byte; equal content does not make them the same file.
    EXPECT_FALSE(fileops::SameFile(a, f.Path("b.jpg")));
    // A file that does not exist is not the same as anything, not even as itself.
    EXPECT_FALSE(fileops::SameFile(f.Path("c.jpg"), f.Path("c.jpg")));
    EXPECT_TRUE(fileops::FileExists(a));
    EXPECT_FALSE(fileops::FileExists(f.Dir.path()));
    EXPECT_FALSE(fileops::FileExists(f.Path("c.jpg")));
}

TEST(DeleteOneFile, DeletesFilesOnly)
{
    Folder f;
    const QString a = f.Write("a.jpg", "x");
    EXPECT_TRUE(fileops::DeleteOneFile(a));
    EXPECT_FALSE(QFile::exists(a));
    // The second attempt finds nothing to delete and reports that as a failure.
    EXPECT_FALSE(fileops::DeleteOneFile(a));
    // A folder that is named like an image must not be deleted, even though it is empty.
    ASSERT_TRUE(QDir(f.Dir.path()).mkdir(QStringLiteral("sub.jpg")));
    EXPECT_FALSE(fileops::DeleteOneFile(f.Path("sub.jpg")));
}

TEST(FileInfoText, GroupsTheSizeInThrees)
{
    struct Row {
        qint64 Size;
        const char* Want;
    };
    // clang-format off
    const Row rows[] = {
        {0, "(0 Bytes)"},
        {999, "(999 Bytes)"},
        {1000, "(1.000 Bytes)"},
        {1234567, "(1.234.567 Bytes)"},
    };
    // clang-format on
    Folder f;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Want);
        QFile file(f.Path(QStringLiteral("f%1").arg(r.Size)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Gives the file its size without writing any content.
        ASSERT_TRUE(file.resize(r.Size));
        file.close();
        // The groups are counted from the right, so 1234567 becomes 1.234.567, and 999 gets no
        // point.
        EXPECT_EQ(fileops::FileInfoText(file.fileName()), QString::fromUtf8(r.Want));
    }
    // The same text stands for a missing file and for a folder.
    const QString failure = QStringLiteral("[Datei-Informationen können nicht abgerufen werden]");
    EXPECT_EQ(fileops::FileInfoText(f.Path("missing.jpg")), failure);
    EXPECT_EQ(fileops::FileInfoText(f.Dir.path()), failure);
    // Sizes past 4 GiB are shown whole.
    EXPECT_EQ(fileops::GroupDigits(4294967296ULL), u"4.294.967.296"_qs);
    // Six digits make two full groups, and no point may stand in front of the first.
    EXPECT_EQ(fileops::GroupDigits(100000ULL), u"100.000"_qs);
}

namespace {

// Lists a folder by the bytes of its names. As plain QStrings two names could decode to the same
// text, and a mix-up would not be noticed. Folders are included here, unlike in Entries.
QByteArrayList BytesEntries(const QByteArray& folder)
{
    QByteArrayList names;
    for (const imagelist::FolderEntry& entry : imagelist::ListFolderOnDisk(base::NameFromDisk(folder)))
        names.append(base::NameToDisk(entry.Name));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FileCommands, EachLookAlikeNameCopiesAndDeletesItsOwnFileIntoItsOwnFolder)
{
    Folder f;
    const QByteArray root = QFile::encodeName(f.Dir.path()) + '/';
    // E9 and E8 alone are not valid UTF-8, and Qt's decoding puts U+FFFD in their place. The third
    // name really contains that character, as EF BF BD, so all three would decode to the same
    // text.
    const QByteArrayList names{"a\xe9.jpg", "a\xe8.jpg", "a\xef\xbf\xbd.jpg"};
    // Each file holds its own name as content, which later shows whether the right one was copied.
    for (const QByteArray& name : names)
        ASSERT_TRUE(testsupport::WriteBytes(root + name, name));
    // Two target folders that Qt's decoding makes one.
    const QByteArray target = root + "Ziel\xe9/";
    const QByteArray lookAlike = root + "Ziel\xef\xbf\xbd/";
    // Made with the system call, because a QDir would encode the name from a QString and could not
    // produce the single byte E9.
    ASSERT_EQ(::mkdir(target.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(lookAlike.constData(), 0755), 0);

    std::vector<imagelist::ImageEntry> images = imagelist::ListJpegFiles(base::NameFromDisk(root));
    ASSERT_EQ(images.size(), 3u);
    for (auto& entry : images)
        entry.Selected = true;
    const fileops::TransferResult copied =
        fileops::TransferMarked(images, base::NameFromDisk(target), false, fileops::RealTransferHooks());
    EXPECT_EQ(copied.Done, 3);
    EXPECT_EQ(BytesEntries(target), QByteArrayList({"a\xe8.jpg", "a\xe9.jpg", "a\xef\xbf\xbd.jpg"}));
    // Had the target been passed on as decoded text, the files would have landed in this folder.
    EXPECT_EQ(BytesEntries(lookAlike), QByteArrayList());
    // Finding three names is not proof enough: one file could have been copied three times. The
    // content settles it.
    for (const QByteArray& name : names)
        EXPECT_EQ(testsupport::ReadBytes(target + name), name);

    // Deleting the two look-alikes of the valid name keeps exactly that one.
    const auto keep = [](const imagelist::ImageEntry& e) { return base::NameToDisk(e.Name) == "a\xef\xbf\xbd.jpg"; };
    // Marks the two invalid names and spares the valid one, which a deletion by decoded name would
    // hit instead.
    for (auto& entry : images)
        entry.Selected = !keep(entry);
    const fileops::RemoveResult removed = fileops::RemoveMarked(images, 0, fileops::DeleteOneFile);
    EXPECT_EQ(removed.Deleted, 2);
    // The two target folders are listed along with the file that was kept.
    EXPECT_EQ(BytesEntries(root), QByteArrayList({"Ziel\xe9", "Ziel\xef\xbf\xbd", "a\xef\xbf\xbd.jpg"}));
}

// A name on common Linux file systems may have 255 bytes. A temporary name made by lengthening the
// target name would go past that, while ".orvalune-", eight hex digits and ".part" make 23
// characters whatever the target is called.
TEST(FileCommands, NamesOfUpTo255BytesAreCopiedAndMoved)
{
    Folder f;
    ASSERT_TRUE(QDir(f.Dir.path()).mkdir("in"));
    for (const int length : {244, 251, 255}) {
        SCOPED_TRACE(length);
        // Four characters go to ".jpg", so the whole name has exactly the wanted length; all of
        // them are ASCII and take one byte each.
        const QString name = QString(length - 4, u'n') + u".jpg"_qs;
        const QString source = f.Write(name, "long");
        EXPECT_TRUE(fileops::CopyOneFile(source, f.Path("in/" + name)));
        EXPECT_EQ(Read(f.Path("in/" + name)), "long");
        EXPECT_TRUE(fileops::CopyOneFile(source, f.Path("in/" + name)));  // over the copy
        // Clears the name, so that the move below starts without a target.
        EXPECT_TRUE(fileops::DeleteOneFile(f.Path("in/" + name)));
        EXPECT_TRUE(fileops::MoveOneFile(source, f.Path("in/" + name)));
        EXPECT_EQ(Entries(f.Path("in")), QStringList{name});
        EXPECT_TRUE(fileops::DeleteOneFile(f.Path("in/" + name)));
    }
}

// A copy also tidies its target folder. It removes files that match the pattern of its temporary
// names, unless somebody holds a lock on them.
TEST(FileCommands, TemporaryFilesLeftByAKilledCopyGoButNoLiveOnes)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
        Folder f;
        ASSERT_TRUE(QDir(f.Dir.path()).mkdir("in"));
        // Matches the pattern and is locked by nobody, so it is a leftover.
        const QString stale = f.Write("in/.orvalune-0123abcd.part", "left by a killed copy");
        const QString live = f.Write("in/.orvalune-4567cdef.part", "being written");
        // Has no eight hex digits in the middle, so it does not match the pattern and must stay.
        const QString other = f.Write("in/.orvalune-notours.part", "not ours");
        // Another process writing: it holds the lock for as long as it lives.
        const int fd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // A flock lock belongs to the open file and not to the process. A second open of the file
        // in this same process is therefore held off just as another program's would be.
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        base::DiskSteps steps = base::RealDiskSteps();
        // Both ways of writing the temporary file have to do the tidying.
        steps.UnnamedTemp = unnamed;
        EXPECT_TRUE(fileops::CopyOneFile(f.Write("a.jpg", "photo"), f.Path("in/a.jpg"), steps));
        ::close(fd);
        // The stale file is gone; the locked one and the one with a foreign name are still there.
        EXPECT_EQ(Entries(f.Path("in")), QStringList({".orvalune-4567cdef.part", ".orvalune-notours.part", "a.jpg"}));
        EXPECT_FALSE(imagelist::IsJpegName(u".orvalune-4567cdef.part"_qs));  // never listed as an image
        EXPECT_EQ(QFile::permissions(f.Path("in/a.jpg")), QFile::permissions(f.Path("a.jpg")));
        Q_UNUSED(stale);
        Q_UNUSED(other);
    }
}

namespace {

// Sets or clears the immutable flag, which makes even root's rename and unlink fail; false
// where the file system has no such flag or the process may not set it.
bool SetImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // Reads the present flags first, since setting replaces them all and the others must survive.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

}  // namespace

TEST(MoveOneFile, AFailedRenameOnOneFileSystemCopiesNothing)
{
    Folder f;
    ASSERT_TRUE(QDir(f.Dir.path()).mkdir("in"));
    const QString source = f.Write("a.jpg", "stays");
    // The target is a folder: rename(2) refuses it, and so would any copy.
    ASSERT_TRUE(QDir(f.Dir.path()).mkdir("in/a.jpg"));
    // The source is fine, so it is the target alone that makes this fail.
    EXPECT_FALSE(fileops::MoveOneFile(source, f.Path("in/a.jpg")));
    EXPECT_EQ(Read(source), "stays");
    // Entries lists files only, so the folder a.jpg does not show; a copy or a temporary file
    // would.
    EXPECT_EQ(Entries(f.Path("in")), QStringList());

    // A source that cannot leave its folder (here: immutable; a write-protected folder is the
    // everyday case) stays the only file: no copy appears in the target.
    if (!SetImmutable(source, true))
        GTEST_SKIP() << "no immutable flag here";
    // The result is kept and checked later, after the flag is cleared. Otherwise the temporary
    // folder could not be removed.
    const bool moved = fileops::MoveOneFile(source, f.Path("in/b.jpg"));
    SetImmutable(source, false);
    EXPECT_FALSE(moved);
    EXPECT_EQ(Read(source), "stays");
    EXPECT_EQ(Entries(f.Path("in")), QStringList());
}

namespace {

// Puts a new file under `path` in one step, as an editor saving a new version does: a file of
// its own (another inode) renamed over whatever stood there.
void SaveNewVersion(const QString& path, const QByteArray& bytes)
{
    // Lies beside the target, so the rename stays within one file system and swaps the file in one
    // step.
    const QString side = path + QStringLiteral(".saving");
    ASSERT_TRUE(testsupport::WriteFile(side, bytes));
    ASSERT_EQ(::rename(QFile::encodeName(side).constData(), QFile::encodeName(path).constData()), 0);
}

// Adds to the file in place: it stays the same file and only its size and times change.
void Append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Shortens the file in place, again without making a new one.
void Cut(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(size));
}

}  // namespace

// A source that is no longer what was copied must not be deleted. Deleting by name would destroy
// the version saved meanwhile, and where the source was cut or deleted the copy is the last
// complete photo. So both stay, and the move reports a failure.
TEST(MoveOneFile, ASourceThatChangesWhileItIsCopiedStaysAndSoDoesTheCopy)
{
    struct Case {
        const char* What;
        // "sync-data" is the moment when the bytes are copied but have no name yet; at
        // "sync-folder in" the copy already stands under its name.
        const char* At;  // the step before which another program acts
        std::function<void(const QString& source)> Change;
        QByteArray SourceAfter;  // "<missing>": gone
    };
    // clang-format off
    const Case cases[] = {
        {"deleted while copied", "sync-data", [](const QString& s) { QFile::remove(s); }, "<missing>"},
        {"deleted once the copy is named", "sync-folder in", [](const QString& s) { QFile::remove(s); }, "<missing>"},
        {"a new version saved under its name", "sync-data",
         [](const QString& s) { SaveNewVersion(s, "edited"); }, "edited"},
        {"grown", "sync-data", [](const QString& s) { Append(s, " and more"); }, "photo and more"},
        {"cut", "sync-data", [](const QString& s) { Cut(s, 2); }, "ph"},
        {"cut once the copy is named", "sync-folder in", [](const QString& s) { Cut(s, 2); }, "ph"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Folder f;
        ASSERT_TRUE(QDir(f.Dir.path()).mkdir("out") && QDir(f.Dir.path()).mkdir("in"));
        const QString source = f.Write("out/a.jpg", "photo");
        DiskRecorder disk;
        disk.Refuse = {"rename a.jpg"};  // another file system
        disk.Before = [&](const QString& entry) {
            // Compares the whole entry, so the change happens at that one step and not at others.
            if (entry == QString::fromUtf8(c.At))
                c.Change(source);
        };
        const base::DiskFolder target(f.Path("in"));
        EXPECT_EQ(fileops::MoveIntoFolder(source, target, "a.jpg", {}, disk.Steps()), base::RenameResult::Failed);
        // The copy holds the content from before the change, whatever has happened to the source.
        EXPECT_EQ(Read(f.Path("in/a.jpg")), "photo");
        EXPECT_EQ(Read(source), c.SourceAfter);
        EXPECT_EQ(Entries(f.Path("in")), QStringList{"a.jpg"});
        // The deletion is not even tried, which is stronger than finding the file still there.
        EXPECT_FALSE(disk.Log.contains("remove a.jpg"));
    }
}

// The error of the first rename decides. Those that mean the file system cannot do it lead to a
// copy; those that mean it is not allowed end the move, because the source could not be deleted
// afterwards.
TEST(MoveOneFile, FallsBackToACopyWhereTheFileSystemCannotRenameAcrossFolders)
{
    struct Case {
        int Error;  // what the rename of the source answers
        bool Moved;
    };
    // clang-format off
    const Case cases[] = {
        {EXDEV, true},
        {ENOSYS, true},       // FUSE file systems without rename
        {EOPNOTSUPP, true},   // MTP, some SMB servers
        {ENOTSUP, true},
        {EACCES, false},      // the delete would be refused as well
        {EPERM, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Error);
        Folder f;
        ASSERT_TRUE(QDir(f.Dir.path()).mkdir("in"));
        const QString source = f.Write("a.jpg", "photo");
        DiskRecorder disk;
        disk.Refuse = {"rename a.jpg"};
        // Has to be set before Steps is called, which copies it.
        disk.RefusedRename = c.Error;
        EXPECT_EQ(fileops::MoveOneFile(source, f.Path("in/a.jpg"), disk.Steps()), c.Moved);
        EXPECT_EQ(QFile::exists(source), !c.Moved);
        // After a refusal the target folder must be empty: no copy and no temporary file.
        EXPECT_EQ(Entries(f.Path("in")), c.Moved ? QStringList{"a.jpg"} : QStringList());
        EXPECT_TRUE(Read(source) == "photo" || Read(f.Path("in/a.jpg")) == "photo");
    }
}

namespace {

// Picks one of the two times with its nanoseconds, so that one loop can check both.
struct timespec StatTime(const struct stat& info, bool modified)
{
    return modified ? info.st_mtim : info.st_atim;
}

}  // namespace

TEST(CopyOneFile, TheCopyCarriesTheTimesAndPermissionsOfItsSourceBeforeItTakesItsName)
{
    struct Case {
        const char* What;
        bool Move;
        bool FromShm;        // the source on another file system (/dev/shm)
        // Imitates another file system through the recorder, so this way is tested even where
        // /dev/shm is of no use.
        bool RenameRefused;  // a move whose rename answers EXDEV
    };
    const Case cases[] = {
        {"copy", false, false, false},
        {"copy from another file system", false, true, false},
        {"move that cannot rename", true, false, true},
        {"move from another file system", true, true, false},
    };
    // The nanoseconds use all nine digits, so a copy that kept only seconds or microseconds would
    // show. The two times differ, so mixing them up shows as well.
    const struct timespec accessed {
        1000000000, 123456789
    };
    const struct timespec modified {
        1200000000, 987654321
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Folder f;
        QTemporaryDir shm(QStringLiteral("/dev/shm/orvalune-XXXXXX"));
        // Skips this one case by hand, since GTEST_SKIP would leave the test and drop the cases
        // after it.
        if (c.FromShm && (!shm.isValid() || QStorageInfo(shm.path()).device() == QStorageInfo(f.Dir.path()).device())) {
            std::cout << "[ SKIPPED ] " << c.What << ": no /dev/shm on a file system of its own\n";
            continue;
        }
        ASSERT_TRUE(QDir(f.Dir.path()).mkdir("in"));
        const QString source = (c.FromShm ? shm.path() : f.Dir.path()) + QStringLiteral("/a.jpg");
        ASSERT_TRUE(testsupport::WriteFile(source, "photo"));
        const QByteArray sourceBytes = QFile::encodeName(source);
        // Not the permissions a new file usually gets, so they can only come from the source.
        ASSERT_EQ(::chmod(sourceBytes.constData(), 0640), 0);
        const struct timespec times[2] = {accessed, modified};
        // Comes after the writing, which would set the times anew.
        ASSERT_EQ(::utimensat(AT_FDCWD, sourceBytes.constData(), times, 0), 0);

        // The temporary file has them before it takes the name.
        DiskRecorder disk;
        if (c.RenameRefused)
            disk.Refuse = {"rename a.jpg"};
        int looked = 0;
        disk.Before = [&](const QString& entry) {
            // Matches only the rename that gives the temporary file its final name and catches the
            // temporary name, which is random.
            static const QRegularExpression final(
                QStringLiteral("^rename (\\.orvalune-[0-9a-f]{8}\\.part) > b\\.jpg$"));
            const QRegularExpressionMatch match = final.match(entry);
            if (!match.hasMatch())
                return;
            ++looked;
            struct stat temp {};
            // An ASSERT in here leaves only the lambda, not the test; the failure is recorded all
            // the same.
            ASSERT_EQ(::stat(QFile::encodeName(f.Path("in/" + match.captured(1))).constData(), &temp), 0);
            // The mask takes away the file type, which st_mode holds beside the permissions.
            EXPECT_EQ(temp.st_mode & 07777, 0640u);
            EXPECT_EQ(StatTime(temp, true).tv_sec, modified.tv_sec);
            EXPECT_EQ(StatTime(temp, true).tv_nsec, modified.tv_nsec);
        };
        const QString target = f.Path("in/b.jpg");
        EXPECT_TRUE(c.Move ? fileops::MoveOneFile(source, target, disk.Steps())
                           : fileops::CopyOneFile(source, target, disk.Steps()));
        // Without this, the checks above would pass unseen if the step never came.
        EXPECT_EQ(looked, 1);
        struct stat copy {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &copy), 0);  // before a read moves the access time
        EXPECT_EQ(Read(target), "photo");
        EXPECT_EQ(copy.st_mode & 07777, 0640u);
        for (const bool m : {false, true}) {
            SCOPED_TRACE(m ? "modified" : "accessed");
            EXPECT_EQ(StatTime(copy, m).tv_sec, (m ? modified : accessed).tv_sec);
            EXPECT_EQ(StatTime(copy, m).tv_nsec, (m ? modified : accessed).tv_nsec);
        }
        EXPECT_EQ(QFile::exists(source), !c.Move);
    }
}

// The answer to a conflict holds for the file that was asked about. When another file takes the
// name before the rename, it must not be overwritten; the question is put again, or for the first
// time if the name was free.
TEST(TransferMarked, AFileThatAppearsOnTheDiskBeforeTheNameIsGivenIsAskedAboutAndKept)
{
    enum class Kind { Copy, Move, MoveAcross };
    struct Case {
        const char* What;
        Kind How;
        bool OldAtStart;              // "old" stands in the target folder from the start
        // Empty when no newcomer arrives at all.
        const char* At;               // the step before which the newcomer takes the name; "asked": during the question
        // With {true, false}, the first answer allows the old file to be replaced. The newcomer
        // then causes a second question, which is answered with skip, so it survives.
        std::vector<bool> Overwrite;  // the answers in turn: overwrite, or skip
        int Asked;
        QByteArray Target;  // under the name afterwards
        bool SourceStays;
    };
    // clang-format off
    const Case cases[] = {
        {"copy under a free name", Kind::Copy, false, "sync-data", {false}, 1, "newcomer", true},
        {"move under a free name", Kind::Move, false, "rename a.jpg", {false}, 1, "newcomer", true},
        {"move across file systems under a free name", Kind::MoveAcross, false, "sync-data", {false}, 1, "newcomer",
         true},
        {"copy over the file asked about, replaced before the rename", Kind::Copy, true, "sync-data",
         {true, false}, 2, "newcomer", true},
        {"move over the file asked about, replaced during the question", Kind::Move, true, "asked", {true, false}, 2,
         "newcomer", true},
        {"move across file systems over a replaced file, replaced once asked again", Kind::MoveAcross, true,
         "sync-data", {true, true}, 2, "photo", false},
        {"copy over the file asked about, unchanged", Kind::Copy, true, "", {true}, 1, "photo", true},
        {"move over the file asked about, unchanged", Kind::Move, true, "", {true}, 1, "photo", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Folder f;
        ASSERT_TRUE(QDir(f.Dir.path()).mkdir("in"));
        const QString source = f.Write("a.jpg", "photo");
        const QString target = f.Path("in/a.jpg");
        if (c.OldAtStart)
            f.Write("in/a.jpg", "old");
        bool came = false;
        const auto arrive = [&] {
            // The newcomer arrives once only. The second attempt runs through the same steps, and
            // without this it would meet a new file each time.
            if (!std::exchange(came, true))
                SaveNewVersion(target, "newcomer");
        };
        DiskRecorder disk;
        if (c.How == Kind::MoveAcross)
            disk.Refuse = {"rename a.jpg"};
        disk.Before = [&](const QString& entry) {
            // Every text starts with an empty one, so the second condition is needed to keep the
            // newcomer away where At is empty.
            if (entry.startsWith(QString::fromUtf8(c.At)) && *c.At)
                arrive();
        };
        std::vector<imagelist::ImageEntry> images{{f.Dir.path() + u'/', u"a.jpg"_qs, true}};
        fileops::TransferHooks hooks = fileops::RealTransferHooks(disk.Steps());
        // A copy, because the answers are used up one by one.
        std::vector<bool> answers = c.Overwrite;
        int asked = 0;
        hooks.AskOnConflict = [&](int, const QString& name) {
            ++asked;
            if (std::string_view(c.At) == "asked")
                arrive();
            // More questions than answers means the test has failed already; Cancel ends the
            // transfer instead of going on asking, and the count below reports it.
            if (answers.empty())
                return fileops::ConflictReply{fileops::ConflictAnswer::Cancel, {}, false};
            const bool overwrite = answers.front();
            answers.erase(answers.begin());
            // Overwriting means using the same name again with the flag set to true.
            return overwrite ? fileops::ConflictReply{fileops::ConflictAnswer::UseName, name, true}
                             : fileops::ConflictReply{fileops::ConflictAnswer::Skip, {}, false};
        };
        const fileops::TransferResult result =
            fileops::TransferMarked(images, f.Path("in") + u'/', c.How != Kind::Copy, hooks);
        EXPECT_EQ(asked, c.Asked);
        // A skipped file is not a failed one.
        EXPECT_EQ(result.Failed, 0);
        // "photo" under the target name means that the transfer went through; otherwise the
        // newcomer was kept and nothing was done.
        EXPECT_EQ(result.Done, c.Target == "photo" ? 1 : 0);
        EXPECT_EQ(Read(target), c.Target);
        // The source goes only where a move has succeeded. After a skip it must still be complete.
        EXPECT_EQ(Read(source), c.SourceStays ? QByteArray("photo") : QByteArray("<missing>"));
        EXPECT_EQ(Entries(f.Path("in")), QStringList{"a.jpg"});  // no temporary file left
    }
}
