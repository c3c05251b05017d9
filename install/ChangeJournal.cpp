/*
 * Writes and reads the TOML journal of a mod change, and uses it to finish or roll back a change
 * that was interrupted. RecoverChange reads the journal and compares each listed file's current
 * digest with the old and new digests recorded for it. It then either completes the change or
 * passes the journal to RollBackChange. RollBackChange recreates removed folders, puts files back
 * in reverse step order through PutBack, removes the folders the change made, and ends in
 * CloseChange. CloseChange deletes the contents of quorin/change/, then the journal, then quorin/
 * if it is empty.
 */
#include "ChangeJournal.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include <toml++/toml.h>

#include "base/Blake2b.h"
#include "ChangeFiles.h"
#include "base/FileSystem.h"

namespace quorin {

namespace fs = std::filesystem;

namespace {

// Only its existence is tested, never its content. Present means a roll-back had begun, so
// recovery must not treat an all-new set of files as a finished change. It lives inside
// quorin/change/, so CloseChange sweeps it with everything else there.
constexpr std::string_view RollBackMark = "quorin/change/rolling-back";

using change::Before;
using change::Below;
using change::Exists;

// Keeps the list's order, which roll-back relies on because folder lists are walked in reverse.
toml::array TextArray(const std::vector<std::string>& texts)
{
    toml::array array;
    for (const auto& text : texts)
        array.push_back(text);
    return array;
}

// Whether a journalled file's current digest matches the recorded old one, the recorded new one,
// or neither.
enum class TState { Old, New, Other };

// Old is checked first, so a step whose two digests are equal counts as Old. A missing file yields
// an empty digest. That matches an empty OldDigest (the file did not exist before) or an empty
// NewDigest (a removal).
TState StateOf(const std::string& root, const TJournalStep& step, TDigest digestOf)
{
    std::string digest = DigestOfFile(PathToUtf8(Below(root, step.Path)), digestOf);
    if (digest == step.OldDigest)
        return TState::Old;
    return digest == step.NewDigest ? TState::New : TState::Other;
}

// Puts one file back as it was before the change; false when it cannot be.
bool PutBack(const std::string& root, const TJournalStep& step, TDigest digest, const TOperationHook& before)
{
    // A file already in its old state needs nothing. Other means the file was changed by hand
    // after the journal was written, so it is left alone and reported through the false result.
    // Only a file still in its new state is touched.
    TState state = StateOf(root, step, digest);
    if (state == TState::Old)
        return true;
    if (state == TState::Other)
        return false;
    std::error_code error;
    // No kept old version means the file did not exist before the change, so putting it back means
    // removing it. Only an error from the removal makes the step fail.
    if (step.Old.empty()) {
        Before(before, "remove " + step.Path);
        fs::remove(Below(root, step.Path), error);
        return !error;
    }
    // The kept copy under quorin/change/ is the only source of the old bytes. Without it the file
    // cannot be restored and is reported.
    if (!Exists(Below(root, step.Old)))
        return false;
    Before(before, "put back " + step.Path);
    return ReplaceFileWith(PathToUtf8(Below(root, step.Old)), PathToUtf8(Below(root, step.Path)));
}

} // namespace

// Something that is not a folder, a folder with entries, or an error while checking yields false
// and touches nothing. The hook runs only right before a real removal.
bool RemoveFolderIfEmpty(const std::string& root, const std::string& relative, const TOperationHook& before)
{
    fs::path folder = Below(root, relative);
    std::error_code error;
    if (!fs::is_directory(folder, error) || !fs::is_empty(folder, error))
        return false;
    Before(before, "remove folder " + relative);
    return fs::remove(folder, error);
}

// The set holds each parent folder once, so a folder with many changed files is synced a single
// time.
void SyncFoldersOf(const std::string& root, const std::vector<TJournalStep>& steps)
{
    std::set<fs::path> folders;
    for (const auto& step : steps)
        folders.insert(Below(root, step.Path).parent_path());
    for (const auto& folder : folders)
        SyncFolderToDevice(PathToUtf8(folder));
}

// A file that cannot be opened gives an empty string, which the journal uses to mean no file.
std::string DigestOfFile(const std::string& path, TDigest digest)
{
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in)
        return {};
    // The XXH3 function is recognised by pointer and streamed through an incremental hasher. Any
    // other digest function, such as BLAKE2b-256 from older journals, gets the whole file read
    // into memory at once.
    if (digest == Xxh3_128Hex) {
        // Piece by piece: a mod's data files run to megabytes.
        TXxh3_128 hash;
        std::string piece(256 * 1024, '\0');
        // The condition also accepts a failed read that still delivered bytes, so the final short
        // piece is hashed. For example, a 600 KiB file is hashed as 256, 256 and 88 KiB.
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
            hash.Add(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
        return hash.Hex();
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return digest(bytes.view());
}

std::string JournalText(const TJournal& journal)
{
    // Each step becomes one table of the file array. Empty strings are written as empty values,
    // which ParseJournal reads back unchanged.
    toml::array steps;
    for (const auto& step : journal.Steps)
        steps.push_back(toml::table{{"path", step.Path},
                                    {"old", step.Old},
                                    {"old_xxh3", step.OldDigest},
                                    {"new", step.New},
                                    {"new_xxh3", step.NewDigest}});
    toml::table table{{"change", journal.Change},
                      {"made_folders", TextArray(journal.MadeFolders)},
                      {"removed_folders", TextArray(journal.RemovedFolders)},
                      {"file", std::move(steps)}};
    std::ostringstream text;
    // The leading comment line is meant for a person who opens the file; toml::parse skips it.
    text << "# An unfinished change of this mod: the next quorin install or uninstall finishes it or rolls it back.\n"
         << table << '\n';
    return std::move(text).str();
}

TJournal ParseJournal(std::string_view text)
{
    // fail always throws. Its TJournal return type only lets each call site write return
    // fail(...).
    auto fail = [](const std::string& why) -> TJournal {
        throw EInstallError(std::string(JournalPath) + " cannot be used: " + why +
                            "; the mod is left as it is, see what the journal lists");
    };
    toml::table table;
    try {
        table = toml::parse(text);
    } catch (const toml::parse_error& e) {
        return fail(std::string(e.description()));
    }
    TJournal journal;
    auto texts = [&](std::string_view key, std::vector<std::string>& into) {
        if (const toml::array* array = table[key].as_array())
            for (const auto& node : *array)
                if (auto value = node.value<std::string>())
                    into.push_back(*value);
    };
    // Missing fields default to empty strings, and array items that are not strings are skipped.
    journal.Change = table["change"].value_or(std::string());
    texts("made_folders", journal.MadeFolders);
    texts("removed_folders", journal.RemovedFolders);
    const toml::array* steps = table["file"].as_array();
    // An empty file array passes; only a missing array or an empty change name fails.
    if (!steps || journal.Change.empty())
        return fail("it names no change");
    for (const auto& node : *steps) {
        const toml::table* row = node.as_table();
        if (!row)
            return fail("a file row is not a table");
        // Either BLAKE2b key switches the journal to BLAKE2b-256 from this row on, since Digest is
        // never reset. StateOf and DigestOfFile then hash with it.
        if (row->contains("old_blake2b") || row->contains("new_blake2b"))
            journal.Digest = Blake2b256Hex;
        bool blake2b = journal.Digest == Blake2b256Hex;
        auto field = [row](std::string_view key) { return (*row)[key].value_or(std::string()); };
        TJournalStep step{field("path"), field("old"), field(blake2b ? "old_blake2b" : "old_xxh3"), field("new"),
                          field(blake2b ? "new_blake2b" : "new_xxh3")};
        if (step.Path.empty())
            return fail("a file row has no path");
        journal.Steps.push_back(std::move(step));
    }
    return journal;
}

// Example: a rolled-back "install roman_hastati" with hand-edited a.txt gives "Recovered the
// interrupted install roman_hastati: rolled it back, every file is as it was before it; left as
// found, changed by hand since: a.txt."
std::string DescribeRecovery(const TRecovery& recovery)
{
    using enum TRecovery::TOutcome;
    if (recovery.Outcome == Nothing || recovery.Outcome == Tidied)
        return {};
    std::string line = "Recovered the interrupted " + recovery.Change + ": ";
    line += recovery.Outcome == Finished ? "it was complete and is now finished"
                                         : "rolled it back, every file is as it was before it";
    if (!recovery.LeftAlone.empty()) {
        line += "; left as found, changed by hand since:";
        for (const auto& path : recovery.LeftAlone)
            line += " " + path;
    }
    return line + ".";
}

bool HasUnfinishedChange(const std::string& root)
{
    // The journal's presence alone decides; leftovers in quorin/change/ without it do not count.
    return Exists(Below(root, JournalPath));
}

std::vector<std::string> RollBackChange(const std::string& root, const TJournal& journal, const TOperationHook& before)
{
    // Marked first, so that a recovery after a kill goes on rolling back
    // even when every file is still new.
    if (!Exists(Below(root, RollBackMark))) {
        Before(before, "mark the roll-back");
        // Constructing and discarding the stream creates an empty file.
        std::ofstream(Below(root, RollBackMark), std::ios::binary);
    }
    std::error_code error;
    // RemovedFolders is deepest first, so walking it backwards recreates parents before children.
    // Creation errors are ignored.
    for (auto folder = journal.RemovedFolders.rbegin(); folder != journal.RemovedFolders.rend(); ++folder)
        if (!Exists(Below(root, *folder))) {
            Before(before, "make folder " + *folder);
            fs::create_directory(Below(root, *folder), error);
        }
    std::vector<std::string> leftAlone;
    // Steps are undone in reverse of the order they were made. Each step that PutBack refuses is
    // collected by path for the caller to report.
    for (auto step = journal.Steps.rbegin(); step != journal.Steps.rend(); ++step)
        if (!PutBack(root, *step, journal.Digest, before))
            leftAlone.push_back(step->Path);
    // MadeFolders is shallowest first, so reversing it removes children before parents. A folder
    // still holding files is kept.
    for (auto folder = journal.MadeFolders.rbegin(); folder != journal.MadeFolders.rend(); ++folder)
        RemoveFolderIfEmpty(root, *folder, before);
    SyncFoldersOf(root, journal.Steps);
    // The mark goes with the rest of quorin/change/, before the journal. So while the journal
    // exists, a later run still sees an unfinished roll-back.
    CloseChange(root, before);
    return leftAlone;
}

void CloseChange(const std::string& root, const TOperationHook& before)
{
    // Entries are gathered before any is removed, so the folder is not changed while it is
    // iterated. A missing folder just leaves the list empty through the error code, and removal
    // errors are ignored.
    fs::path folder = Below(root, ChangeFolder), journal = Below(root, JournalPath);
    std::error_code error;
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(folder, error))
        kept.push_back(entry.path());
    for (const auto& path : kept) {
        Before(before, "remove " + std::string(ChangeFolder) + "/" + PathToUtf8(path.filename()));
        fs::remove(path, error);
    }
    RemoveFolderIfEmpty(root, std::string(ChangeFolder), before);
    // Removed after quorin/change/, so as long as the journal exists the change still counts as
    // unfinished.
    if (Exists(journal)) {
        Before(before, "remove the journal");
        fs::remove(journal, error);
    }
    RemoveFolderIfEmpty(root, "quorin", before);
}

TRecovery RecoverChange(const std::string& root, const TOperationHook& before)
{
    TRecovery recovery;
    if (!Exists(Below(root, JournalPath))) {
        // Stopped before the journal was written or as the change ended: no
        // file of the mod is half changed, only leftovers remain.
        bool ended = !Exists(Below(root, ChangeFolder)) && Exists(Below(root, "quorin"));
        CloseChange(root, before);
        // Tidied is reported only when quorin/ was present without quorin/change/ and CloseChange
        // then removed it. Other leftovers are swept silently as Nothing.
        if (ended && !Exists(Below(root, "quorin")))
            recovery.Outcome = TRecovery::TOutcome::Tidied;
        return recovery;
    }
    std::ostringstream text;
    {
        // Closed before the roll-back removes it: Windows removes no open file.
        std::ifstream in(Below(root, JournalPath), std::ios::binary);
        text << in.rdbuf();
    }
    // A journal that cannot be parsed raises before any file is touched.
    TJournal journal = ParseJournal(text.view());
    recovery.Change = journal.Change;
    // After a roll-back mark the change is never finished, even when every file reads as new.
    // Otherwise it is complete only if every step's file matches its new digest. Example: three
    // steps whose files read New, New and Old mean the kill came mid-replacement, so the change is
    // rolled back.
    bool complete = !Exists(Below(root, RollBackMark));
    for (const auto& step : journal.Steps)
        complete = complete && StateOf(root, step, journal.Digest) == TState::New;
    if (complete) {
        // Finishing only needs what follows the replacements: removing emptied folders and closing
        // the change.
        for (const auto& folder : journal.RemovedFolders)
            RemoveFolderIfEmpty(root, folder, before);
        CloseChange(root, before);
        recovery.Outcome = TRecovery::TOutcome::Finished;
    } else {
        recovery.LeftAlone = RollBackChange(root, journal, before);
        recovery.Outcome = TRecovery::TOutcome::RolledBack;
    }
    return recovery;
}

} // namespace quorin
