#include "fileops/Transfer.h"

#include "base/DiskNames.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace fileops {

namespace {

// Where one marked file goes, after any conflict was settled; nothing when it is skipped.
struct Destination {
    QString Name;
    QString Path;
    base::NameRule Rule;  // what the new name may take the place of
};
enum class Settled { Go, Skip, Cancel };

// Whose turn it is to take a name: the files begun are numbered in list order, and the turn
// passes on as each one has its name or is settled by the run.
class Turns {
public:
    // Waits until it is the turn of `number`; false once the run has ended before.
    bool WaitFor(int number)
    {
        std::unique_lock guard(Lock);
        Changed.wait(guard, [&] { return Over || Current == number; });
        return !Over;
    }
    // The file `number` has its name, or is settled: the next one's turn.
    void PassFrom(int number)
    {
        const std::lock_guard guard(Lock);
        Current = std::max(Current, number + 1);
        Changed.notify_all();
    }
    [[nodiscard]] bool IsOver()
    {
        const std::lock_guard guard(Lock);
        return Over;
    }
    // No file takes a name any more.
    void End()
    {
        const std::lock_guard guard(Lock);
        Over = true;
        Changed.notify_all();
    }

private:
    std::mutex Lock;
    std::condition_variable Changed;
    int Current = 0;
    bool Over = false;
};

// One file read and written, on its way: synced at once, on a thread of its own, then named
// in its turn. A file whose name was taken meanwhile keeps the turn until the run has settled
// it. Without a thread it goes all the way while it is made.
class Flight {
public:
    Flight(StagedArrival work, int number, Turns& turns, bool threaded)
        : Work(std::move(work)), Number(number), TurnsOfRun(turns)
    {
        if (threaded) {
            try {
                Thread = std::thread([this] { Go(); });
                return;
            } catch (const std::system_error&) {
                // no thread to give: the file goes all the way here
            }
        }
        Go();
    }
    ~Flight()
    {
        if (Thread.joinable())
            Thread.join();
    }
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;

    [[nodiscard]] int Numbered() const { return Number; }
    [[nodiscard]] bool Landed()
    {
        const std::lock_guard guard(Lock);
        return Ended;
    }
    // How the naming ended; nullopt when the file was given up without a name.
    std::optional<Arrival> Wait()
    {
        std::unique_lock guard(Lock);
        Changed.wait(guard, [this] { return Ended; });
        return Result;
    }

private:
    void Go()
    {
        // A file of a run that has ended is not synced any more: it would not be named.
        if (Work.Sync && !TurnsOfRun.IsOver())
            Work.Sync();
        std::optional<Arrival> result;
        if (TurnsOfRun.WaitFor(Number)) {
            result = Work.Name();
            if (*result != Arrival::NameTaken)
                TurnsOfRun.PassFrom(Number);
        }
        Work = {};  // the new file closed, or given up and gone
        const std::lock_guard guard(Lock);
        Result = result;
        Ended = true;
        Changed.notify_all();
    }

    StagedArrival Work;
    const int Number;
    Turns& TurnsOfRun;
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Changed;
    bool Ended = false;
    std::optional<Arrival> Result;
};

// One run of TransferMarked.
class Run {
public:
    Run(std::vector<imagelist::ImageEntry>& images, const QString& targetFolder, bool move, const TransferHooks& hooks)
        : Images(images), TargetFolder(targetFolder), Moving(move), Hooks(hooks),
          Staged(bool(move ? hooks.BeginMove : hooks.BeginCopy))
    {
    }
    ~Run() { TurnsOfRun.End(); }  // no file on its way waits for a turn that never comes
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    TransferResult Go()
    {
        for (int i = 0; i < std::ssize(Images) && !Ended; ++i) {
            if (!Images[size_t(i)].Selected)
                continue;
            if (Cancelled()) {
                Stop();  // the files on their way get no name any more
                break;
            }
            // Files whose naming is over are finished at once.
            while (!OnWay.empty() && FrontLanded())
                Land();
            if (Ended)
                break;
            Entry entry{i,
                        Images[size_t(i)].FullPath(),
                        {Images[size_t(i)].Name, TargetFolder + Images[size_t(i)].Name, {}},
                        nullptr};
            const Settled settled = Settle(entry.Index, entry.Source, entry.Dest, true);
            if (settled == Settled::Cancel) {
                Stop();
                break;
            }
            if (settled == Settled::Go)
                entry.OnWay = Begin(entry);
            OnWay.push_back(std::move(entry));
            while (std::ssize(OnWay) >= (Staged ? MaxFilesInFlight : 1))
                Land();
        }
        while (!OnWay.empty())
            Land();
        if (Hooks.AfterAll)
            Hooks.AfterAll();
        return Result;
    }

private:
    struct Entry {
        int Index = -1;
        QString Source;
        Destination Dest;
        std::unique_ptr<Flight> OnWay;  // none: skipped
    };

    [[nodiscard]] bool Cancelled() const { return Hooks.Cancelled && Hooks.Cancelled(); }

    void Finished(int index, FileOutcome outcome, const QString& name) const
    {
        if (Hooks.Finished)
            Hooks.Finished(index, outcome, name);
    }

    void Written(int index, bool written) const
    {
        if (Staged && Hooks.Written)
            Hooks.Written(index, written);
    }

    [[nodiscard]] StagedArrival BeginStaged(const Entry& entry) const
    {
        const auto begin = Moving ? Hooks.BeginMove : Hooks.BeginCopy;
        if (begin)
            return begin(entry.Source, entry.Dest.Path, entry.Dest.Rule);
        const auto transfer = Moving ? Hooks.Move : Hooks.Copy;
        return {{}, [transfer, from = entry.Source, to = entry.Dest.Path, rule = entry.Dest.Rule] {
                    return transfer(from, to, rule);
                }};
    }

    std::unique_ptr<Flight> Begin(const Entry& entry)
    {
        StagedArrival work = BeginStaged(entry);
        Written(entry.Index, true);
        return std::make_unique<Flight>(std::move(work), NextNumber++, TurnsOfRun, Staged);
    }

    // The run ends: no file is begun any more, and none on its way takes a name any more.
    void Stop()
    {
        Ended = true;
        TurnsOfRun.End();
    }

    [[nodiscard]] bool FrontLanded() const { return !OnWay.front().OnWay || OnWay.front().OnWay->Landed(); }

    // Whether a file on its way goes to `name`. Told apart without regard to case, as a
    // file system of a USB stick does.
    [[nodiscard]] bool Heading(const QString& name) const
    {
        return std::any_of(OnWay.begin(), OnWay.end(), [&](const Entry& e) {
            return e.OnWay && e.Dest.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
    }

    void LandAll()
    {
        while (!OnWay.empty())
            Land();
    }

    // Where `dest` is to go, asking the user about a name that is taken. With `makeWay`, every
    // file on its way lands first when one of them is headed for the same name, and before a
    // question is asked: the questions come in list order. Cancel also when the run ended
    // meanwhile.
    Settled Settle(int index, const QString& source, Destination& dest, bool makeWay)
    {
        bool overwrite = false;
        std::optional<base::FileIdentity> askedAbout;
        for (;;) {
            if (makeWay && Heading(dest.Name)) {
                LandAll();
                if (Ended)
                    return Settled::Cancel;
            }
            const bool exists = Hooks.FileExists(dest.Path);
            // Writing a file onto itself would destroy it (a move deletes the target first on
            // some systems, a copy truncates it): such a file is left alone. Only an existing
            // file can be the source itself, so a free name costs one look.
            if (exists && Hooks.SameFile(source, dest.Path))
                return Settled::Skip;
            if (overwrite) {
                // Without a way to tell files apart (a test's disk), the name is all there is.
                if (!Hooks.Identify)
                    dest.Rule = {};
                else if (askedAbout)
                    dest.Rule = {base::NameRule::Replace::Only, *askedAbout};
                else
                    dest.Rule = {base::NameRule::Replace::Nothing, {}};  // it was gone when asked about
                return Settled::Go;
            }
            if (!exists) {
                dest.Rule = {base::NameRule::Replace::Nothing, {}};
                return Settled::Go;
            }
            if (makeWay && !OnWay.empty()) {
                LandAll();
                if (Ended)
                    return Settled::Cancel;
                continue;  // looked at again, now that the files before have arrived
            }
            const std::optional<base::FileIdentity> shown =
                Hooks.Identify ? Hooks.Identify(dest.Path) : std::optional<base::FileIdentity>();
            const ConflictReply reply = Hooks.AskOnConflict(index, dest.Name);
            if (reply.Answer == ConflictAnswer::Cancel)
                return Settled::Cancel;
            if (reply.Answer == ConflictAnswer::Skip)
                return Settled::Skip;
            if (!IsPlainFileName(reply.Name))
                continue;  // ask again about the name that still conflicts
            overwrite = reply.Overwrite && reply.Name == dest.Name;
            askedAbout = shown;
            dest.Name = reply.Name;
            dest.Path = TargetFolder + reply.Name;
        }
    }

    // Finishes the oldest entry on its way, once its file has landed.
    void Land()
    {
        Entry entry = std::move(OnWay.front());
        OnWay.pop_front();
        if (!entry.OnWay) {
            if (!Ended)
                Finished(entry.Index, FileOutcome::Skipped, entry.Dest.Name);
            return;
        }
        const int number = entry.OnWay->Numbered();
        std::optional<Arrival> arrival = entry.OnWay->Wait();
        entry.OnWay.reset();
        if (Ended || !arrival) {
            // Begun before the run ended: only a file that had its name by then counts.
            if (arrival == Arrival::Done)
                Arrived(entry);
            else
                Written(entry.Index, false);
            return;
        }
        Settled settled = Settled::Go;
        // Another program put a file under the name since it was looked at: the user decides
        // about that one too, while the files after this one wait for their names. Anything
        // else in the way (a folder) only fails.
        while (*arrival == Arrival::NameTaken && !Cancelled() && Hooks.FileExists(entry.Dest.Path)) {
            Written(entry.Index, false);
            settled = Settle(entry.Index, entry.Source, entry.Dest, false);
            if (settled != Settled::Go)
                break;
            const StagedArrival again = BeginStaged(entry);
            Written(entry.Index, true);
            if (again.Sync)
                again.Sync();
            arrival = again.Name();
        }
        // The run ends before the files after this one could take a name: Abbrechen in the
        // question, or a file given up on the user's word, which was neither copied nor refused.
        if (settled == Settled::Cancel) {
            Stop();
            return;
        }
        if (settled == Settled::Go && *arrival != Arrival::Done && Cancelled()) {
            Written(entry.Index, false);
            Stop();
            return;
        }
        TurnsOfRun.PassFrom(number);
        if (settled == Settled::Skip) {
            Finished(entry.Index, FileOutcome::Skipped, entry.Dest.Name);
            return;
        }
        if (*arrival != Arrival::Done) {
            ++Result.Failed;
            Finished(entry.Index, FileOutcome::Failed, entry.Dest.Name);
            return;
        }
        Arrived(entry);
    }

    void Arrived(const Entry& entry)
    {
        ++Result.Done;
        if (Moving) {
            Images[size_t(entry.Index)].Folder = TargetFolder;
            Images[size_t(entry.Index)].Name = entry.Dest.Name;
        }
        Finished(entry.Index, FileOutcome::Done, entry.Dest.Name);
    }

    std::vector<imagelist::ImageEntry>& Images;
    const QString& TargetFolder;
    const bool Moving;
    const TransferHooks& Hooks;
    const bool Staged;  // the files overlap, through BeginCopy (BeginMove)
    Turns TurnsOfRun;
    int NextNumber = 0;
    std::deque<Entry> OnWay;  // begun or skipped, not yet finished; oldest first
    TransferResult Result;
    bool Ended = false;
};

}  // namespace

TransferResult TransferMarked(std::vector<imagelist::ImageEntry>& images, const QString& targetFolder, bool move,
                              const TransferHooks& hooks)
{
    Run run(images, targetFolder, move, hooks);
    return run.Go();
}

QString TransferMessage(const TransferResult& result, bool move)
{
    QString text = QString::number(result.Done)
                   + (move ? QStringLiteral(" Dateien verschoben") : QStringLiteral(" Dateien kopiert"));
    if (result.Failed > 0)
        text += QStringLiteral(", %1 fehlgeschlagen").arg(result.Failed);
    return text;
}

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

Confirmation ConfirmationText(const QString& verb, const std::vector<imagelist::ImageEntry>& images, int currentIndex)
{
    const auto marked = std::count_if(images.begin(), images.end(), [](const auto& e) { return e.Selected; });
    if (marked >= 2)
        return {QStringLiteral("Sollen die %1 ausgewählten Dateien %2 werden?").arg(QString::number(marked), verb), -1};
    int named = std::clamp(currentIndex, 0, int(std::ssize(images)) - 1);
    if (marked == 1)
        named =
            int(std::find_if(images.begin(), images.end(), [](const auto& e) { return e.Selected; }) - images.begin());
    return {
        QStringLiteral("Soll die Datei\n  %1\n%2 werden?").arg(base::ShownName(images[size_t(named)].FullPath()), verb),
        named};
}

RemoveResult RemoveMarked(std::vector<imagelist::ImageEntry> images, int currentIndex,
                          const std::function<bool(const QString& path)>& deleteFile)
{
    RemoveResult result;
    result.CurrentIndex = currentIndex;
    result.Images.reserve(images.size());
    for (int i = 0; i < std::ssize(images); ++i) {
        imagelist::ImageEntry& entry = images[size_t(i)];
        if (!entry.Selected) {
            result.Images.push_back(std::move(entry));
            continue;
        }
        if (deleteFile) {
            if (deleteFile(entry.FullPath()))
                ++result.Deleted;
            else
                ++result.Failed;
        }
        // An entry in front of the current one leaves: the current image moves up one place.
        if (i < currentIndex)
            --result.CurrentIndex;
    }
    result.CurrentIndex = std::clamp(result.CurrentIndex, 0, std::max(0, int(std::ssize(result.Images)) - 1));
    return result;
}

QString DeleteMessage(int deleted)
{
    return QString::number(deleted) + QStringLiteral(" Dateien gelöscht");
}

}  // namespace fileops
