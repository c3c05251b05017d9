// A change of a mod stopped before each of its file operations, as a kill
// would stop it (no clean-up code runs), then recovered and run again.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "base/Blake2b.h"
#include "base/FileSystem.h"
#include "install/ChangeJournal.h"
#include "install/Install.h"
#include "tests/install/ModFixture.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::FailureOf;
using test::ReplaceLine;
using test::TModFolder;
using test::ExpectEveryFileWhole;
using test::TSnapshot;

// A kill loses nothing the system holds: pushing to the disk only slows the many runs.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override { SetPushToDevice(false); }
    void TearDown() override { SetPushToDevice(true); }
};

// Thrown by a hook where a kill would stop the process: it is no
// std::exception, so no roll-back code of the change catches it.
struct TSimulatedKill {
    std::string At;
};

struct TKillAt {
    int Operation;
    std::shared_ptr<int> Seen = std::make_shared<int>(0);

    void operator()(std::string_view operation) const
    {
        if ((*Seen)++ == Operation)
            throw TSimulatedKill{std::string(operation)};
    }
};

struct TChangeCase {
    const char* Name;
    std::function<void(TModFolder&)> Setup; // brings the mod to where the change starts
    std::function<void(TModFolder&, const TTransactionHooks&)> Run;
    // Whether the change is done, so that running it again would be refused.
    std::function<bool(TModFolder&)> Done;
};

bool Installed(TModFolder& mod) { return fs::exists(mod.At(RecordPath("roman_hastati"))); }

const TChangeCase ChangeCases[] = {
    {"install", [](TModFolder&) {}, [](TModFolder& mod, const TTransactionHooks& hooks) { mod.Install(false, hooks); },
     Installed},
    {"install replacing a card and an entry",
     [](TModFolder& mod) {
         mod.Put("data/ui/units/romans_julii/#roman_hastati.tga", "someone else's card");
         ReplaceLine(mod.unit.UnitDescrLines, "type", "type greek hoplite");
     },
     [](TModFolder& mod, const TTransactionHooks& hooks) { mod.Install(true, hooks); }, Installed},
    {"uninstall", [](TModFolder& mod) { mod.Install(); },
     [](TModFolder& mod, const TTransactionHooks& hooks) { mod.Uninstall("roman_hastati", false, hooks); },
     [](TModFolder& mod) { return !Installed(mod); }},
};

// The mod before and after the change, made without interruption.
std::pair<TSnapshot, TSnapshot> Ends(const TChangeCase& c, int& operations)
{
    TModFolder mod;
    c.Setup(mod);
    TSnapshot before = mod.Snapshot();
    operations = 0;
    TTransactionHooks counting;
    counting.BeforeOperation = [&](std::string_view) { ++operations; };
    c.Run(mod, counting);
    return {before, mod.Snapshot()};
}

TEST_F(JournalTest, AKillBeforeAnyOperationLeavesEveryFileWholeAndARunAgainEndsExactly)
{
    for (const auto& c : ChangeCases) {
        // Counts the operations of one uninterrupted run, so the loop below can stop the change
        // before each one in turn.
        int operations = 0;
        auto [before, after] = Ends(c, operations);
        // A change with more than 20 operations shows the hook is reached at all, so the loop is
        // not empty.
        ASSERT_GT(operations, 20) << c.Name;
        for (int stop = 0; stop < operations; ++stop) {
            TModFolder mod;
            c.Setup(mod);
            TTransactionHooks hooks;
            // TKillAt{stop} lets operations 0 to stop-1 run and throws before operation number
            // stop. Every run starts from a fresh folder, so earlier stops leave nothing behind.
            hooks.BeforeOperation = TKillAt{stop};
            std::string at;
            try {
                c.Run(mod, hooks);
            } catch (const TSimulatedKill& kill) {
                at = kill.At;
            }
            std::string label = std::string(c.Name) + ", stopped before \"" + at + "\"";
            // An empty name means no kill was thrown, so this run made fewer operations than the
            // counting run in Ends did.
            ASSERT_FALSE(at.empty()) << c.Name << " ran to its end at stop " << stop;
            ExpectEveryFileWhole(mod.Snapshot(), before, after, label);

            // The recovery runs on the folder exactly as the kill left it: the journal and the
            // change folder are still there.
            TRecovery recovery = RecoverChange(mod.Mod());
            TSnapshot recovered = mod.Snapshot();
            using enum TRecovery::TOutcome;
            // Nothing or Tidied may leave the mod at either end. Finished must leave exactly the
            // after snapshot. Any other outcome must leave exactly the before snapshot.
            if (recovery.Outcome == Nothing || recovery.Outcome == Tidied)
                EXPECT_TRUE(recovered == before || recovered == after) << label;
            else
                EXPECT_EQ(recovered, recovery.Outcome == Finished ? after : before) << label;
            // Whatever the outcome, the recovery must leave no change folder behind.
            EXPECT_FALSE(fs::exists(mod.At("quorin/change"))) << label;
            // A finished change is not run again, since running it again would be refused. Either
            // way, the mod must end as one uninterrupted run leaves it.
            if (!c.Done(mod))
                c.Run(mod, {});
            EXPECT_EQ(mod.Snapshot(), after) << label;
        }
    }
}

// A cancel asked for at each query of Cancelled must undo everything and fail with "Interrupted",
// until the asks run out.
TEST_F(JournalTest, ARequestToStopRollsBackAtEveryStep)
{
    for (const auto& c : ChangeCases) {
        for (int stop = 0;; ++stop) {
            TModFolder mod;
            c.Setup(mod);
            TSnapshot before = mod.Snapshot();
            int asked = 0;
            TTransactionHooks hooks;
            // Returns true only on query number stop, counted from 0. With stop 2, the first two
            // queries go on and the third asks to stop.
            hooks.Cancelled = [&] { return asked++ == stop; };
            std::string message = FailureOf([&] { c.Run(mod, hooks); });
            if (message == "(no failure)")
                break; // asked after the last step: the change was done
            // Only a cancel was asked for, so the change must have been undone by its own
            // roll-back and not left for a recovery.
            EXPECT_EQ(message, "Interrupted") << c.Name << " at " << stop;
            EXPECT_EQ(mod.Snapshot(), before) << c.Name << " at " << stop;
        }
    }
}

// Cancels each change at its last Cancelled query and then kills the roll-back before each of its
// operations in turn.
TEST_F(JournalTest, AKillDuringARollBackIsRolledBackByTheRecovery)
{
    for (const auto& c : ChangeCases) {
        int operations = 0;
        auto [before, after] = Ends(c, operations);
        // Stopped after its last step, when every file is new: the roll-back
        // has the most to undo, and a recovery must not finish the change.
        int steps = 0;
        {
            TModFolder mod;
            c.Setup(mod);
            TTransactionHooks counting;
            counting.Cancelled = [&] { ++steps; return false; };
            c.Run(mod, counting);
        }
        int rollBackOperations = 0;
        for (int stop = 0;; ++stop) {
            TModFolder mod;
            c.Setup(mod);
            int asked = 0, seen = 0;
            bool rollingBack = false;
            TTransactionHooks hooks;
            // Answers false until the last query, then true, so the roll-back starts with every
            // file new. The assignment sets rollingBack for the hook below.
            hooks.Cancelled = [&] { return rollingBack = ++asked == steps; };
            hooks.BeforeOperation = [&](std::string_view operation) {
                // Lets the change's own operations pass. It counts only roll-back operations and
                // kills before number stop of them.
                if (rollingBack && seen++ == stop)
                    throw TSimulatedKill{std::string(operation)};
            };
            std::string at;
            try {
                c.Run(mod, hooks);
            } catch (const TSimulatedKill& kill) {
                at = kill.At;
            } catch (const EChangeInterrupted&) {
                rollBackOperations = seen;
                break;
            }
            std::string label = std::string(c.Name) + ", roll-back stopped before \"" + at + "\"";
            ExpectEveryFileWhole(mod.Snapshot(), before, after, label);
            TRecovery recovery = RecoverChange(mod.Mod());
            // Killed before the roll-back was marked, every file new: finishing is as sound.
            bool marked = at != "mark the roll-back";
            EXPECT_EQ(recovery.Outcome == TRecovery::TOutcome::Finished, !marked) << label;
            EXPECT_EQ(mod.Snapshot(), marked ? before : after) << label;
        }
        // More than 10 roll-back operations shows the loop stopped the roll-back at many different
        // places.
        EXPECT_GT(rollBackOperations, 10) << c.Name;
    }
}

// Records every operation name and reads the journal from the disk at the first "replace "
// operation, the point before which the journal must already be complete.
TEST_F(JournalTest, TheJournalIsWrittenBeforeTheFirstFileChangesAndGoesLast)
{
    TModFolder mod;
    std::string oldModels = DigestOfFile(mod.At("data/descr_model_battle.txt").string());
    std::vector<std::string> operations;
    std::optional<TJournal> journal;
    TTransactionHooks hooks;
    hooks.BeforeOperation = [&](std::string_view operation) {
        operations.emplace_back(operation);
        // Parsed only once: later replacements must not overwrite the copy taken before the first
        // file changed.
        if (operation.starts_with("replace ") && !journal)
            journal = ParseJournal(mod.Get(std::string(JournalPath)));
    };
    mod.Install(false, hooks);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->Change, "install of roman_hastati");
    EXPECT_EQ(journal->Steps.size(), 11u);
    const TJournalStep* models = nullptr;
    for (const auto& step : journal->Steps)
        if (step.Path == "data/descr_model_battle.txt")
            models = &step;
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(models->OldDigest, oldModels);
    // The old contents are kept as a copy inside the change folder, and that copy's path is what
    // the journal names.
    EXPECT_TRUE(models->Old.starts_with("quorin/change/old-")) << models->Old;
    // The new digest written ahead of time must match the file as the finished install leaves it.
    EXPECT_EQ(models->NewDigest, DigestOfFile(mod.At("data/descr_model_battle.txt").string()));

    // Gives the index of the first operation starting with prefix, or operations.size() when none
    // does, so a missing journal write makes the checks below fail.
    auto first = [&](std::string_view prefix) {
        return std::find_if(operations.begin(), operations.end(),
                            [&](const std::string& o) { return o.starts_with(prefix); }) - operations.begin();
    };
    EXPECT_LT(first("write the journal"), first("write quorin/change/new-"));
    EXPECT_LT(first("write the journal"), first("make folder data/"));
    // The change folder goes before the journal. A kill between the two still leaves a journal for
    // the recovery to finish from.
    EXPECT_EQ(operations.end()[-2], "remove folder quorin/change");
    EXPECT_EQ(operations.end()[-1], "remove the journal");
}

// Journals of earlier versions name BLAKE2b digests; a kill before such a
// version's update still ends as the change would have.
TEST_F(JournalTest, AJournalWithBlake2bDigestsIsStillRecovered)
{
    const TChangeCase& install = ChangeCases[0];
    int operations = 0;
    auto [before, after] = Ends(install, operations);
    struct TCase {
        const char* KilledAt;
        TRecovery::TOutcome Outcome;
    };
    // One kill point is mid-change, which must be rolled back. The other is after the last file
    // changed, which must be finished.
    for (const TCase& c : {TCase{"replace data/text/export_units.txt", TRecovery::TOutcome::RolledBack},
                           TCase{"remove folder quorin/change", TRecovery::TOutcome::Finished}}) {
        const std::string killedAt = c.KilledAt;
        const TRecovery::TOutcome outcome = c.Outcome;
        SCOPED_TRACE(killedAt);
        TModFolder mod;
        TTransactionHooks hooks;
        hooks.BeforeOperation = [&](std::string_view operation) {
            if (operation == killedAt)
                throw TSimulatedKill{};
        };
        EXPECT_THROW(install.Run(mod, hooks), TSimulatedKill);
        TJournal journal = ParseJournal(mod.Get(std::string(JournalPath)));
        // Rewrites each digest with BLAKE2b. The new digest is taken from the staged copy while it
        // still exists, otherwise from the file already moved to its path.
        for (auto& step : journal.Steps) {
            auto digestOf = [&](const std::string& relative) { return DigestOfFile(mod.At(relative).string(), Blake2b256Hex); };
            if (!step.Old.empty())
                step.OldDigest = digestOf(step.Old);
            if (!step.New.empty())
                step.NewDigest = digestOf(fs::exists(mod.At(step.New)) ? step.New : step.Path);
        }
        std::string text = JournalText(journal);
        // Renames each key, for example "old_xxh3" to "old_" plus "blake2b". The new text no
        // longer holds the key, so the loop ends once every occurrence is gone.
        for (std::string_view key : {"old_xxh3", "new_xxh3"})
            for (std::size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), std::string(key.substr(0, 4)) + "blake2b");
        // The rewritten journal replaces the real one, so the recovery reads only BLAKE2b digests.
        mod.Put(std::string(JournalPath), text);

        EXPECT_EQ(RecoverChange(mod.Mod()).Outcome, outcome);
        EXPECT_EQ(mod.Snapshot(), outcome == TRecovery::TOutcome::Finished ? after : before);
    }
}

TEST_F(JournalTest, ARecoveryLeavesAFileChangedByHandAsItFindsIt)
{
    TModFolder mod;
    TSnapshot before = mod.Snapshot();
    TTransactionHooks hooks;
    hooks.BeforeOperation = [](std::string_view operation) {
        if (operation == "replace data/text/export_units.txt")
            throw TSimulatedKill{};
    };
    // Killed with the other two data files new, then one of them edited before the next run.
    EXPECT_THROW(mod.Install(false, hooks), TSimulatedKill);
    // The file no longer matches either digest the journal holds for it.
    mod.Put("data/export_descr_unit.txt", "edited by hand");
    TRecovery recovery = RecoverChange(mod.Mod());
    // The hand-edited file is the only one named as left alone, and the report names it too.
    EXPECT_EQ(recovery.LeftAlone, std::vector<std::string>{"data/export_descr_unit.txt"});
    EXPECT_EQ(DescribeRecovery(recovery),
              "Recovered the interrupted install of roman_hastati: rolled it back, every file is as it was before "
              "it; left as found, changed by hand since: data/export_descr_unit.txt.");
    TSnapshot after = mod.Snapshot();
    EXPECT_EQ(after["data/export_descr_unit.txt"], "edited by hand");
    // Apart from the hand-edited file, the roll-back restores every file as it was before.
    after["data/export_descr_unit.txt"] = before["data/export_descr_unit.txt"];
    EXPECT_EQ(after, before);
}

TEST_F(JournalTest, AChangeIsRefusedWhileAnotherIsUnfinishedAndADamagedJournalIsNamed)
{
    TModFolder mod;
    // Text that cannot be parsed as a journal, standing where a journal is looked for.
    mod.Put("quorin/journal.toml", "change = [");
    TSnapshot before = mod.Snapshot();
    // Any journal found blocks a new change, even a damaged one; the refusal names the mod and the
    // journal's path.
    EXPECT_EQ(FailureOf([&] { mod.Install(); }),
              mod.Mod() + " holds an unfinished change (quorin/journal.toml); it must be finished or rolled back first");
    // The recovery will not guess from a damaged journal; it fails, and its message starts with
    // the journal's path.
    EXPECT_TRUE(FailureOf([&] { RecoverChange(mod.Mod()); })
                    .starts_with("quorin/journal.toml cannot be used: "));
    // Neither the refused change nor the failed recovery touched any file.
    EXPECT_EQ(mod.Snapshot(), before);
}

} // namespace
} // namespace quorin
