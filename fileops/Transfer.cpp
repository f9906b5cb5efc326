#include "fileops/Transfer.h"

#include "base/DiskNames.h"

#include <algorithm>

namespace fileops {

namespace {

// Where one marked file goes, after any conflict was settled; nothing when it is skipped.
struct Destination {
    QString Name;
    QString Path;
    base::NameRule Rule;  // what the new name may take the place of
};
enum class Settled { Go, Skip, Cancel };

Settled SettleName(int index, const QString& source, const QString& targetFolder, const TransferHooks& hooks,
                   Destination& dest)
{
    bool overwrite = false;
    std::optional<base::FileIdentity> askedAbout;
    for (;;) {
        // Writing a file onto itself would destroy it (a move deletes the target first on
        // some systems, a copy truncates it): such a file is left alone.
        if (hooks.SameFile(source, dest.Path))
            return Settled::Skip;
        if (overwrite) {
            // Without a way to tell files apart (a test's disk), the name is all there is.
            if (!hooks.Identify)
                dest.Rule = {};
            else if (askedAbout)
                dest.Rule = {base::NameRule::Replace::Only, *askedAbout};
            else
                dest.Rule = {base::NameRule::Replace::Nothing, {}};  // it was gone when asked about
            return Settled::Go;
        }
        if (!hooks.FileExists(dest.Path)) {
            dest.Rule = {base::NameRule::Replace::Nothing, {}};
            return Settled::Go;
        }
        const std::optional<base::FileIdentity> shown =
            hooks.Identify ? hooks.Identify(dest.Path) : std::optional<base::FileIdentity>();
        const ConflictReply reply = hooks.AskOnConflict(index, dest.Name);
        if (reply.Answer == ConflictAnswer::Cancel)
            return Settled::Cancel;
        if (reply.Answer == ConflictAnswer::Skip)
            return Settled::Skip;
        if (!IsPlainFileName(reply.Name))
            continue;  // ask again about the name that still conflicts
        overwrite = reply.Overwrite && reply.Name == dest.Name;
        askedAbout = shown;
        dest.Name = reply.Name;
        dest.Path = targetFolder + reply.Name;
    }
}

}  // namespace

TransferResult TransferMarked(std::vector<imagelist::ImageEntry>& images, const QString& targetFolder, bool move,
                              const TransferHooks& hooks)
{
    TransferResult result;
    const auto finished = [&hooks](int index, FileOutcome outcome, const QString& name) {
        if (hooks.Finished)
            hooks.Finished(index, outcome, name);
    };
    const auto cancelled = [&hooks] { return hooks.Cancelled && hooks.Cancelled(); };
    for (int i = 0; i < std::ssize(images); ++i) {
        if (!images[size_t(i)].Selected)
            continue;
        if (cancelled())
            break;
        const QString source = images[size_t(i)].FullPath();
        Destination dest{images[size_t(i)].Name, targetFolder + images[size_t(i)].Name, {}};
        Settled settled = Settled::Go;
        Arrival arrival = Arrival::Failed;
        for (;;) {
            settled = SettleName(i, source, targetFolder, hooks, dest);
            if (settled != Settled::Go)
                break;
            arrival = move ? hooks.Move(source, dest.Path, dest.Rule) : hooks.Copy(source, dest.Path, dest.Rule);
            // Another program put a file under the name since it was looked at: the user
            // decides about that one too. Anything else in the way (a folder) only fails.
            if (arrival != Arrival::NameTaken || cancelled() || !hooks.FileExists(dest.Path))
                break;
        }
        if (settled == Settled::Cancel)
            break;
        if (settled == Settled::Skip) {
            finished(i, FileOutcome::Skipped, dest.Name);
            continue;
        }
        if (arrival != Arrival::Done) {
            // A file given up on the user's word was neither copied nor refused.
            if (cancelled())
                break;
            ++result.Failed;
            finished(i, FileOutcome::Failed, dest.Name);
            continue;
        }
        ++result.Done;
        if (move) {
            images[size_t(i)].Folder = targetFolder;
            images[size_t(i)].Name = dest.Name;
        }
        finished(i, FileOutcome::Done, dest.Name);
    }
    if (hooks.AfterAll)
        hooks.AfterAll();
    return result;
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
