#pragma once

#include "base/DiskNames.h"
#include "imagelist/ImageEntry.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the file commands decide: which files a copy or move touches and under which name,
// which entries a removal drops, and the texts that ask and report.
namespace fileops {

// How the user settled one name conflict in the target folder.
enum class ConflictAnswer { UseName, Skip, Cancel };

// What became of one marked file of a copy, move or delete.
enum class FileOutcome { Done, Failed, Skipped };

// How one copy or move ended: the file arrived, failed, or found another file under the
// name it was to take (one that appeared since the name was looked at, or not the one the
// user chose to replace).
enum class Arrival { Done, Failed, NameTaken };

// One file of a copy or move in steps (see TransferHooks::BeginCopy): read and written, with
// its sync and its naming left.
struct StagedArrival {
    // Puts the new file on the disk. Empty: nothing to sync.
    std::function<void()> Sync;
    // Gives the file its name (a move: then deletes its source), after Sync. Destroyed before
    // it ran, the file is given up and leaves nothing behind.
    std::function<Arrival()> Name;
};

struct ConflictReply {
    ConflictAnswer Answer = ConflictAnswer::Skip;
    QString Name;            // with UseName: the name to write in the target folder
    bool Overwrite = false;  // the user chose to replace the existing file of that name
};

// The outside world of a copy or move. The window fills these with the real file system and
// the conflict dialog; tests with fakes.
struct TransferHooks {
    // True for an existing file; false for a folder or nothing.
    std::function<bool(const QString& path)> FileExists;
    // True when both paths name one existing file.
    std::function<bool(const QString& a, const QString& b)> SameFile;
    // Optional. Which file stands at `path` (a link itself, not what it leads to), read
    // when the user is asked about it: an overwrite replaces that file and no other.
    std::function<std::optional<base::FileIdentity>(const QString& path)> Identify;
    // Asked for the marked entry `index` whose `name` exists in the target folder.
    std::function<ConflictReply(int index, const QString& name)> AskOnConflict;
    // Each puts the file at `to`, taking the place of another file only as `rule` allows.
    std::function<Arrival(const QString&from, const QString&to, const base::NameRule&rule)> Copy, Move;
    // Optional, used in place of Copy (Move) when set: the same in steps, so that the files of
    // a run overlap. The call reads the source and writes the new file, on the run's thread and
    // in list order; the run then syncs the file on a thread of its own while the next files
    // are read and written, and names it once every file before it has its name (or is
    // settled otherwise), so that names are given in list order.
    std::function<StagedArrival(const QString&from, const QString&to, const base::NameRule&rule)> BeginCopy, BeginMove;
    // Optional, with BeginCopy and BeginMove. Told that the marked entry `index` is read and
    // written, only its sync and naming left (true), or that it is not after all (false): it is
    // written again once a name taken meanwhile is settled, or it is given up.
    std::function<void(int index, bool written)> Written;
    // Optional. Asked before each marked file and after a copy or move that failed: once it
    // is true the run ends, and a file that failed because of it counts nowhere.
    std::function<bool()> Cancelled;
    // Optional. Told what became of the marked entry `index`, and its name in the target folder.
    std::function<void(int index, FileOutcome outcome, const QString& targetName)> Finished;
    // Optional. Called once when the run ends, however it ends, before TransferMarked returns.
    std::function<void()> AfterAll;
};

struct TransferResult {
    int Done = 0;    // files that arrived in the target folder
    int Failed = 0;  // files the file system refused
};

// Copies or moves the files of the marked entries into `targetFolder` (ending in the
// separator), in list order. A conflict is settled through AskOnConflict; a name the user
// picks that exists too is asked about again, and a file is replaced only when the user chose
// that for exactly its name and that very file (Identify) still stands there. A file that
// appears under the name before the new one takes it is asked about as if it had been there
// from the start. A target that is the source file itself is skipped. Skipped
// files count nowhere; Cancel ends the run with the counts so far. After a move that arrived,
// the entry names the file's new place.
// With BeginCopy (BeginMove) up to MaxFilesInFlight files are on their way at once, and
// still: every question is asked, and every file finished (Finished), in list order, a file
// asked about only once every file before it has arrived or is settled; a file takes its name
// only once every file before it has its name or is settled. Once the run ends (Cancel, or
// Cancelled) no file is begun, and every file on its way without its name is given up.
inline constexpr int MaxFilesInFlight = 8;
[[nodiscard]] TransferResult TransferMarked(std::vector<imagelist::ImageEntry>& images, const QString& targetFolder,
                                            bool move, const TransferHooks& hooks);

// {3, 0}, copy -> "3 Dateien kopiert"; {2, 1}, move -> "2 Dateien verschoben, 1 fehlgeschlagen".
[[nodiscard]] QString TransferMessage(const TransferResult& result, bool move);

// A name that can stand in a folder as one file: not empty, not "." or "..", no separator.
[[nodiscard]] bool IsPlainFileName(const QString& name);

struct Confirmation {
    QString Question;
    int NamedIndex = -1;  // the one entry the question names; -1 when it gives a count
};

// The question asked before a command works on the marked entries: their number when two
// or more are marked, otherwise the marked entry or, with none marked, the current one.
// "Soll die Datei\n  /bilder/a.jpg\nkopiert werden?" The list must not be empty.
[[nodiscard]] Confirmation ConfirmationText(const QString& verb, const std::vector<imagelist::ImageEntry>& images,
                                            int currentIndex);

struct RemoveResult {
    std::vector<imagelist::ImageEntry> Images;
    int CurrentIndex = 0;  // inside the list, or 0 when it is empty
    int Deleted = 0;       // files really deleted
    int Failed = 0;        // files that could not be deleted (their entries are gone all the same)
};

// Drops the marked entries, keeping the order of the others and the current image where it
// stays; when the current entry goes, the one after it (or the new last one) becomes current.
// With `deleteFile` set, each dropped entry's file is deleted first.
[[nodiscard]] RemoveResult RemoveMarked(std::vector<imagelist::ImageEntry> images, int currentIndex,
                                        const std::function<bool(const QString& path)>& deleteFile);

// "3 Dateien gelöscht".
[[nodiscard]] QString DeleteMessage(int deleted);

}  // namespace fileops
