/*
 * Collects file writes and removals below a root and applies them as one journalled change that a
 * failure or kill can roll back. Commit keeps the order the journal relies on. Prepare resolves
 * targets and digests and drops unchanged files, and WriteJournal records the change. Stage then
 * writes new contents and keeps old ones under quorin/change/, PushStagedToDevice syncs them,
 * missing folders are made, and Replace renames or removes each target. After the journal exists,
 * any exception triggers RollBackChange before being rethrown as EInstallError naming the file in
 * hand.
 */
#include "FileTransaction.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "InstallError.h"
#include "ChangeFiles.h"
#include "base/FileSystem.h"
#include "base/RunBeside.h"

namespace quorin {

namespace fs = std::filesystem;

// One operation after Prepare resolved it; Journal is the copy listed in the journal. Bytes views
// data held by the transaction or, for WriteBorrowed, by the caller.
struct TPreparedStep {
    std::string Relative; // as the caller named it
    fs::path Target;      // symbolic links followed: the file a rename replaces
    std::string_view Bytes;
    bool Removes = false;
    TJournalStep Journal;
};

namespace {

using TStep = TPreparedStep;

using change::Before;
using change::Below;
using change::Exists;

// A file of the change kept under quorin/change/: linked where the file
// system can, else copied and pushed to the device.
void KeepOld(const fs::path& target, const fs::path& kept)
{
    std::error_code error;
    // A hard link keeps the old bytes reachable after the target is replaced, without copying
    // them.
    fs::create_hard_link(target, kept, error);
    if (!error)
        return;
    std::ifstream in(target, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A read that stopped only at end of file is accepted. Any other failure, including a target
    // that cannot be opened, raises.
    if (!in && !in.eof())
        throw EInstallError("Cannot read " + PathToUtf8(target));
    TSaveFileStream out(PathToUtf8(kept));
    std::string_view view = bytes.view();
    out.WriteBuffer(view.data(), static_cast<std::int64_t>(view.size()));
    out.Commit();
}

// For writes, the new content goes to its journal slot first; for removals only the keep step
// applies. hooks.Output, when set, replaces the default TSaveFileStream.
void Stage(const std::string& root, const TStep& step, const TTransactionHooks& hooks)
{
    if (!step.Removes) {
        std::string path = PathToUtf8(Below(root, step.Journal.New));
        Before(hooks.BeforeOperation, "write " + step.Journal.New);
        auto stream = hooks.Output ? hooks.Output(path) : std::make_unique<TSaveFileStream>(path);
        stream->LeavePushToDevice(); // all at once, before the first replacement
        stream->WriteBuffer(step.Bytes.data(), static_cast<std::int64_t>(step.Bytes.size()));
        stream->Commit();
        std::error_code error;
        if (!step.Journal.Old.empty()) // the new file keeps the old one's permissions
            fs::permissions(PathFromUtf8(path), fs::status(step.Target, error).permissions(), error);
    }
    // Only steps whose target existed have an Old slot, set by Prepare from a non-empty old
    // digest.
    if (!step.Journal.Old.empty()) {
        Before(hooks.BeforeOperation, "keep the old " + step.Relative);
        KeepOld(step.Target, Below(root, step.Journal.Old));
    }
}

// Waits once for the device to hold every new content, rather than once a
// file: a target is replaced only by a new content the device holds.
void PushStagedToDevice(const std::string& root, const std::vector<TStep>& steps)
{
    for (const auto& step : steps)
        if (!step.Removes && !SyncFileAtPathToDevice(PathToUtf8(Below(root, step.Journal.New))))
            throw EInstallError("Cannot write the new " + step.Relative);
    // Syncing the folder covers the staged files' names, not only their bytes.
    SyncFolderToDevice(PathToUtf8(Below(root, ChangeFolder)));
}

// Runs only after every content is staged and synced. Each failure throws, which Commit turns into
// a roll-back.
void Replace(const std::string& root, const TStep& step, const TTransactionHooks& hooks)
{
    if (step.Removes) {
        Before(hooks.BeforeOperation, "remove " + step.Relative);
        std::error_code error;
        fs::remove(step.Target, error);
        if (error)
            throw EInstallError("Cannot remove " + step.Relative + ": " + error.message());
        return;
    }
    Before(hooks.BeforeOperation, "replace " + step.Relative);
    if (!ReplaceFileWith(PathToUtf8(Below(root, step.Journal.New)), PathToUtf8(step.Target)))
        throw EInstallError("Cannot put the new " + step.Relative + " in its place");
}

void WriteJournal(const std::string& root, const TJournal& journal, const TOperationHook& before)
{
    // quorin/ and quorin/change/ are made only when missing. madeQuorin records whether quorin/
    // itself is new, so that the root is synced too.
    std::error_code error;
    bool madeQuorin = false;
    for (std::string_view folder : {std::string_view("quorin"), ChangeFolder})
        if (!Exists(Below(root, folder))) {
            Before(before, "make folder " + std::string(folder));
            fs::create_directory(Below(root, folder), error);
            if (error)
                throw EInstallError("Cannot create folder " + std::string(folder) + ": " + error.message());
            madeQuorin = madeQuorin || folder == "quorin";
        }
    // Written in quorin/change/ and moved into place, so that a kill leaves
    // any temporary of it where the next run sweeps.
    Before(before, "write the journal");
    std::string written = PathToUtf8(Below(root, std::string(ChangeFolder) + "/journal.toml"));
    TSaveFileStream out(written);
    std::string text = JournalText(journal);
    out.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    out.Commit();
    if (!ReplaceFileWith(written, PathToUtf8(Below(root, JournalPath))))
        throw EInstallError("Cannot write " + std::string(JournalPath));
    // The journal's name, and quorin/ itself when it is new.
    SyncFolderToDevice(PathToUtf8(Below(root, "quorin")));
    if (madeQuorin)
        SyncFolderToDevice(root);
}

// Runs body; a failure in it raises EInstallError naming current.
template <typename TBody>
void NamingFailures(const std::string& current, const std::function<void()>& onFailure, TBody&& body)
{
    // onFailure runs before the rethrow, so the roll-back or cleanup happens first. An
    // EInstallError passes on unchanged. Any other Exception or std::exception is wrapped with
    // current as its prefix.
    try {
        body();
    } catch (const Exception& e) {
        onFailure();
        if (dynamic_cast<const EInstallError*>(&e))
            throw;
        throw EInstallError(current + ": " + e.Message());
    } catch (const std::exception& e) {
        onFailure();
        throw EInstallError(current + ": " + e.what());
    }
}

} // namespace

void TFileTransaction::Write(std::string relative, std::string bytes)
{
    // The view points into a string held by shared ownership, so moving the operation, as Append
    // does, keeps the view valid.
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    std::string_view view = *owned;
    operations_.push_back({std::move(relative), std::move(owned), view, false});
}

void TFileTransaction::WriteBorrowed(std::string relative, std::string_view bytes)
{
    // No ownership is taken: the caller's bytes must stay alive until Commit has run.
    operations_.push_back({std::move(relative), nullptr, bytes, false});
}

void TFileTransaction::Remove(std::string relative)
{
    operations_.push_back({std::move(relative), nullptr, {}, true});
}

void TFileTransaction::Append(TFileTransaction other)
{
    // Appended operations follow this transaction's own. The other transaction's removed folders
    // and change name are not taken.
    for (auto& operation : other.operations_)
        operations_.push_back(std::move(operation));
}

std::vector<std::string> TFileTransaction::MissingFolders() const
{
    // Walks each written file's parent folders from deepest up and stops at the first that exists.
    // Example: writing a/b/c.txt where only a exists yields a/b; when nothing exists it yields a
    // and a/b. An error from exists counts as missing.
    std::set<std::string> missing;
    for (const auto& operation : operations_) {
        if (operation.Removes)
            continue;
        std::string folder = operation.Relative;
        for (auto slash = folder.rfind('/'); slash != std::string::npos; slash = folder.rfind('/')) {
            folder.resize(slash);
            std::error_code error;
            if (fs::exists(Below(root_, folder), error))
                break;
            missing.insert(folder);
        }
    }
    std::vector<std::string> folders(missing.begin(), missing.end());
    // A parent sorts before its children; by depth for a clear order.
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        // Ties keep the set's alphabetical order: {"a/b", "a", "z"} becomes a, z, a/b.
        return std::count(a.begin(), a.end(), '/') < std::count(b.begin(), b.end(), '/');
    });
    return folders;
}

void TFileTransaction::RemoveFolder(std::string relative)
{
    // Only recorded here. Prepare keeps the folders that exist, and Commit removes them after the
    // replacements only when empty.
    removedFolders_.push_back(std::move(relative));
}

void TFileTransaction::Commit(const TTransactionHooks& hooks)
{
    // A pending journal is never overwritten; recovery must run first.
    if (HasUnfinishedChange(root_))
        throw EInstallError(root_ + " holds an unfinished change (" + std::string(JournalPath) +
                            "); it must be finished or rolled back first");
    CloseChange(root_, hooks.BeforeOperation); // what a change stopped before its journal left
    if (hooks.Cancelled && hooks.Cancelled())
        throw EChangeInterrupted("Interrupted");
    std::string current;
    // MissingFolders is computed before anything is made. Prepare fills RemovedFolders and Steps.
    TJournal journal{change_, MissingFolders(), {}, {}};
    std::vector<TStep> steps;
    // current is shared by reference with every body, so a failure names the file being handled at
    // that moment.
    NamingFailures(current, [] {}, [&] { steps = Prepare(journal, current); });
    // No file has changed yet, so clearing quorin/ is enough and no roll-back is needed.
    NamingFailures(current, [&] { CloseChange(root_, hooks.BeforeOperation); },
                   [&] { WriteJournal(root_, journal, hooks.BeforeOperation); });
    auto rollBack = [&] { RollBackChange(root_, journal, hooks.BeforeOperation); };
    // From here on the journal exists, so any failure or cancellation rolls the change back before
    // rethrowing.
    NamingFailures(current, rollBack, [&] {
        auto stopIfCancelled = [&] {
            if (hooks.Cancelled && hooks.Cancelled())
                throw EChangeInterrupted("Interrupted");
        };
        for (const auto& step : steps) {
            current = step.Relative;
            stopIfCancelled();
            Stage(root_, step, hooks);
        }
        current.clear();
        // The sync names its own file in its errors, so current is cleared first.
        PushStagedToDevice(root_, steps);
        // Made after staging, shallowest first, so each parent exists before its child.
        for (const auto& folder : journal.MadeFolders) {
            current = folder;
            Before(hooks.BeforeOperation, "make folder " + folder);
            std::error_code error;
            fs::create_directory(Below(root_, folder), error);
            if (error)
                throw EInstallError("Cannot create folder " + folder + ": " + error.message());
        }
        // Replaced in the order the journal lists, which RollBackChange undoes in reverse.
        for (const auto& step : steps) {
            current = step.Relative;
            stopIfCancelled();
            if (hooks.BeforeReplace)
                hooks.BeforeReplace(step.Relative);
            Replace(root_, step, hooks);
        }
        stopIfCancelled(); // the last moment a roll-back is possible
        // Deepest first, so a parent can empty after its children are gone.
        for (const auto& folder : journal.RemovedFolders)
            RemoveFolderIfEmpty(root_, folder, hooks.BeforeOperation);
        SyncFoldersOf(root_, journal.Steps);
    });
    // Reached only on success. Removing quorin/change/ and then the journal marks the change
    // finished.
    CloseChange(root_, hooks.BeforeOperation);
}

std::vector<TPreparedStep> TFileTransaction::Prepare(TJournal& journal, std::string& current) const
{
    std::vector<TStep> candidates;
    candidates.reserve(operations_.size());
    for (const auto& operation : operations_) {
        current = operation.Relative;
        TStep step{operation.Relative, Below(root_, operation.Relative), operation.Bytes, operation.Removes, {}};
        std::error_code error;
        step.Journal.Path = operation.Relative;
        // A symbolic link is followed so that the rename replaces the linked file, not the link.
        // The journal then records the resolved path instead of the relative one.
        if (fs::is_symlink(fs::symlink_status(step.Target, error))) {
            step.Target = fs::weakly_canonical(step.Target, error);
            step.Journal.Path = PathToUtf8(step.Target);
        }
        if (fs::is_directory(step.Target, error))
            throw EInstallError(operation.Relative + " is a folder");
        if (!operation.Removes)
            RaiseUnlessReplaceable(PathToUtf8(step.Target));
        candidates.push_back(std::move(step));
    }
    current.clear();
    // The new contents are hashed beside the reading and hashing of the old
    // files: together they are most of an install's work.
    auto hashNew = [&] {
        // Indexing candidates and operations_ together holds because each operation added exactly
        // one candidate, in order.
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (!operations_[i].Removes)
                candidates[i].Journal.NewDigest = journal.Digest(operations_[i].Bytes);
    };
    // Each side writes a different digest field of the candidates.
    RunBeside(hashNew, [&] {
        for (auto& step : candidates)
            step.Journal.OldDigest = DigestOfFile(PathToUtf8(step.Target), journal.Digest);
    });
    std::vector<TStep> steps;
    for (auto& step : candidates) {
        // Equal digests cover identical bytes, and also removing a file that does not exist (both
        // digests empty).
        if (step.Journal.OldDigest == step.Journal.NewDigest)
            continue; // nothing to change
        // Only kept steps are numbered, so slots run without gaps, and old-N and new-N belong to
        // the same step.
        std::string number = std::to_string(steps.size() + 1);
        std::string kept = std::string(ChangeFolder) + "/";
        if (!step.Journal.OldDigest.empty())
            step.Journal.Old = kept + "old-" + number;
        if (!step.Removes)
            step.Journal.New = kept + "new-" + number;
        journal.Steps.push_back(step.Journal);
        steps.push_back(std::move(step));
    }
    // Folders already gone are left out of the journal.
    for (const auto& folder : removedFolders_)
        if (Exists(Below(root_, folder)))
            journal.RemovedFolders.push_back(folder);
    // Deepest first; folders of equal depth keep the caller's order.
    std::stable_sort(journal.RemovedFolders.begin(), journal.RemovedFolders.end(),
                     [](const std::string& a, const std::string& b) {
                         return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
                     });
    return steps;
}

} // namespace quorin
