/*
 * Checks the data-file layer: decoding 8-bit and UTF-16LE game files to text and back byte for
 * byte, scanning them into keyed entries with the comments above them, adding or replacing
 * entries, and undoing those edits. Two helpers turn the EDataFileError that decoding or the byte
 * check throws into its message, so failures compare as plain strings. The entry checks compare
 * the byte-level scanner of the unit text file against a scan of its decoded UTF-8 text, and
 * compare early-stopping scans against full ones. The undo checks run AddEntries and then undo the
 * edits it returns, finding each by key, offset, length and a BLAKE2b-256 hash of its new text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/DataFile.h"
#include "base/Blake2b.h"

namespace quorin {
namespace {

using Lines = std::vector<std::string>;

// UTF-16LE bytes of ASCII or of the few other characters the tests use.
std::string Utf16(std::u16string_view text, bool bom = true)
{
    // The FF FE mark means little-endian; passing bom as false builds a fragment to splice after
    // bytes that already hold one.
    std::string bytes = bom ? "\xFF\xFE" : "";
    for (char16_t unit : text) {
        // Low byte first, then high byte, so U+0413 becomes 13 04. Iterating a u16string_view
        // gives code units, so a character beyond U+FFFF comes out as its two surrogates.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Returns "(no failure)" when decoding succeeds, so an expected failure that is missing shows as a
// string mismatch. Exceptions of other types pass straight through.
std::string FailureOf(TDataFileKind kind, const std::string& bytes)
{
    try {
        DecodeDataFile(kind, bytes);
    } catch (const EDataFileError& e) {
        return e.Message();
    }
    return "(no failure)";
}

// Same as FailureOf, but for CheckUnitTextBytes, which judges the raw unit text bytes without
// producing text. It is used to show that this check gives the same messages as decoding.
std::string BytesFailureOf(const std::string& bytes)
{
    try {
        CheckUnitTextBytes(bytes);
    } catch (const EDataFileError& e) {
        return e.Message();
    }
    return "(no failure)";
}

// ---- encodings ---------------------------------------------------------------

TEST(DataFileTest, DecodingThenEncodingGivesTheSameBytes)
{
    struct TCase {
        const char* Name;
        TDataFileKind Kind;
        std::string Bytes;
    };
    // The cases cover an 8-bit byte (DF) that must stay as it is, LF line ends with no final line
    // end, empty input, a surrogate pair, a file that is only the mark, and a pair whose units sit
    // at bytes 6–7 and 8–9 after the mark, on either side of an eight-byte boundary.
    const TCase cases[] = {
        {"CR LF, 8-bit letters", TDataFileKind::ModelBattle, "; Ku\xDF\r\ntype a\r\n"},
        {"LF, no last line end", TDataFileKind::UnitDescr, "type a b\ndictionary a_b"},
        {"empty", TDataFileKind::UnitDescr, ""},
        {"text file with a surrogate pair and Cyrillic", TDataFileKind::UnitText,
         Utf16(u"\u00AC c\r\n{A}\u0413\U0001F600\r\n")},
        {"text file of only the byte-order mark", TDataFileKind::UnitText, Utf16(u"")},
        {"text file with a surrogate pair across eight bytes", TDataFileKind::UnitText, Utf16(u"abc\U0001F600defgh")},
    };
    // Encoding what was decoded must give back the exact bytes, so the decoded form keeps the
    // mark, the line ends and any missing last line end.
    for (const auto& c : cases)
        EXPECT_EQ(EncodeDataFile(DecodeDataFile(c.Kind, c.Bytes)), c.Bytes) << c.Name;
}

TEST(DataFileTest, TheTextFileIsHeldAsUtf8)
{
    // U+0413 becomes D0 93 in UTF-8, and the CR LF passes through unchanged.
    auto file = DecodeDataFile(TDataFileKind::UnitText, Utf16(u"{a}\u0413\r\n"));
    EXPECT_EQ(file.Text, "{a}\xD0\x93\r\n");
    // Runs of ASCII go through a word at a time: a letter beyond it at each
    // place within and across those words.
    for (std::size_t at = 0; at <= 20; ++at) {
        // The 21 positions from 0 to 20 put the letter before, inside and after each word-sized
        // run of the twenty 'a's. Each result is also encoded back to check the reverse path.
        std::u16string text(20, u'a');
        text.insert(at, u"\u0413");
        std::string utf8(20, 'a');
        utf8.insert(at, "\xD0\x93");
        TDataText decoded = DecodeDataFile(TDataFileKind::UnitText, Utf16(text));
        EXPECT_EQ(decoded.Text, utf8) << at;
        EXPECT_EQ(EncodeDataFile(decoded), Utf16(text)) << at;
    }
}

TEST(DataFileTest, NewLinesTakeTheLineEndTheFileUses)
{
    // The file's first line end decides: CR LF here, and LF on the next line, where LF comes
    // first.
    EXPECT_EQ(DecodeDataFile(TDataFileKind::ModelBattle, "a\r\nb\n").LineEnd, "\r\n");
    EXPECT_EQ(DecodeDataFile(TDataFileKind::ModelBattle, "a\nb\r\n").LineEnd, "\n");
    // The UTF-16 unit text file follows the same rule.
    EXPECT_EQ(DecodeDataFile(TDataFileKind::UnitText, Utf16(u"a\nb")).LineEnd, "\n");
    // A file with no line end at all gets CR LF.
    EXPECT_EQ(DecodeDataFile(TDataFileKind::ModelBattle, "one line").LineEnd, "\r\n");
}

TEST(DataFileTest, FilesNotInTheirEncodingAreRefusedByName)
{
    struct TCase {
        TDataFileKind Kind;
        std::string Bytes;
        std::string Message;
    };
    // Byte offsets count from the start of the file, mark included. For example, mark (2) + 7
    // units (14) = 16, and mark (2) + 8 units (16) + a 4-byte pair = 22. The 8-bit kinds refuse
    // both a mark and ASCII interleaved with NULs.
    const TCase cases[] = {
        {TDataFileKind::UnitText, "{a}x\r\n", "data/text/export_units.txt is not UTF-16LE text with a byte-order mark"},
        {TDataFileKind::UnitText, Utf16(u"{a}", false), "data/text/export_units.txt is not UTF-16LE text with a byte-order mark"},
        {TDataFileKind::UnitText, Utf16(u"{a}") + "x", "data/text/export_units.txt is not UTF-16LE text with a byte-order mark"},
        {TDataFileKind::UnitText, Utf16(u"a") + std::string("\x00\xD8", 2) + Utf16(u"b", false),
         "data/text/export_units.txt is not valid UTF-16LE text: a lone surrogate at byte 4"},
        {TDataFileKind::UnitText, Utf16(u"a") + std::string("\x00\xDC", 2), "data/text/export_units.txt is not valid UTF-16LE text: a lone surrogate at byte 4"},
        {TDataFileKind::UnitText, Utf16(u"abcdefg") + std::string("\x00\xDC", 2) + Utf16(u"ijklmnop", false),
         "data/text/export_units.txt is not valid UTF-16LE text: a lone surrogate at byte 16"},
        {TDataFileKind::UnitText, Utf16(u"abcdefgh\U0001F600") + std::string("\x00\xD9", 2) + Utf16(u"ab", false),
         "data/text/export_units.txt is not valid UTF-16LE text: a lone surrogate at byte 22"},
        {TDataFileKind::ModelBattle, Utf16(u"type a"), "data/descr_model_battle.txt is not 8-bit text (it looks like UTF-16)"},
        {TDataFileKind::UnitDescr, std::string("t\0y\0p\0e\0", 8), "data/export_descr_unit.txt is not 8-bit text (it looks like UTF-16)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureOf(c.Kind, c.Bytes), c.Message);
        // CheckUnitTextBytes applies only to the unit text file, so only those cases are run
        // through it as well.
        if (c.Kind == TDataFileKind::UnitText) {
            EXPECT_EQ(BytesFailureOf(c.Bytes), c.Message);
        }
    }
    // The check goes many units at a time: a lone surrogate anywhere in and
    // across those steps, and a whole pair there, which is no fault.
    for (std::size_t at = 0; at <= 40; ++at) {
        const std::string before = Utf16(std::u16string(at, u'a')), after = Utf16(std::u16string(40, u'b'), false);
        // The expected offset is 2 + 2*at: the mark plus at units of 'a' in front of the lone low
        // surrogate.
        EXPECT_EQ(BytesFailureOf(before + std::string("\x00\xDC", 2) + after),
                  "data/text/export_units.txt is not valid UTF-16LE text: a lone surrogate at byte " +
                      std::to_string(2 + 2 * at))
            << at;
        // A whole pair at the same positions must pass, so a high surrogate at the end of one step
        // has to be matched with the low one at the start of the next.
        EXPECT_EQ(BytesFailureOf(before + Utf16(u"\U0001F600", false) + after), "(no failure)") << at;
    }
}

// ---- entries -----------------------------------------------------------------

const std::string ModelFile = "; header\r\n"
                              "\r\n"
                              "; the peasants\r\n"
                              "type\t\tPeasant  One ; first\r\n"
                              "skeleton a\r\n"
                              ";model_flexi old.cas, max\r\n"
                              "model_flexi x.cas, max\r\n"
                              " \r\n"
                              "type two\r\n"
                              "skeleton b\r\n"
                              "; trailing remark\r\n";

TEST(DataFileTest, EntriesTakeTheCommentsRightAboveThem)
{
    // The first entry takes "; the peasants" because no blank line separates it from its type
    // line, but it does not take "; header" above the blank line. The commented-out model_flexi
    // line stays inside the entry. The whitespace-only line ends the first entry's content, and
    // the trailing remark falls outside the second's. The comments before the first entry do not
    // count as a stray line.
    auto scan = ScanEntries(TDataFileKind::ModelBattle, ModelFile);
    ASSERT_EQ(scan.Entries.size(), 2u);
    const auto& first = scan.Entries[0];
    // The shown key keeps its inner spacing and case but drops the "; first" remark and the
    // surrounding white space. The normalised key lowercases it and collapses the two spaces into
    // one.
    EXPECT_EQ(NormalisedKey(ShownKey(ModelFile, first)), "peasant one");
    EXPECT_EQ(ShownKey(ModelFile, first), "Peasant  One");
    EXPECT_EQ(ModelFile.substr(first.Start, first.ContentEnd - first.Start),
              "; the peasants\r\ntype\t\tPeasant  One ; first\r\nskeleton a\r\n;model_flexi old.cas, max\r\n"
              "model_flexi x.cas, max\r\n");
    const auto& second = scan.Entries[1];
    EXPECT_EQ(NormalisedKey(ShownKey(ModelFile, second)), "two");
    EXPECT_EQ(ModelFile.substr(second.Start, second.ContentEnd - second.Start), "type two\r\nskeleton b\r\n");
    EXPECT_FALSE(scan.StrayLine);
}

TEST(DataFileTest, TextEntriesRunOverTheirContinuationLines)
{
    // In the text file a line starting with ¬ (C2 AC) is a comment, and a line not starting with
    // "{" continues the entry above. The blank line ends {A}'s content, and the last entry runs to
    // the end of the text without a line end.
    std::string text = "\xC2\xAC comment\r\n{A}one\r\nmore of one\r\n\r\n{b}two";
    auto scan = ScanEntries(TDataFileKind::UnitText, text);
    ASSERT_EQ(scan.Entries.size(), 2u);
    EXPECT_EQ(text.substr(scan.Entries[0].Start, scan.Entries[0].ContentEnd - scan.Entries[0].Start),
              "\xC2\xAC comment\r\n{A}one\r\nmore of one\r\n");
    EXPECT_EQ(NormalisedKey(ShownKey(text, scan.Entries[0])), "a");
    EXPECT_EQ(text.substr(scan.Entries[1].Start), "{b}two");
}

TEST(DataFileTest, TheTextFilesBytesHoldTheEntriesOfItsText)
{
    const std::u16string texts[] = {
        u"\u00AC comment\r\n{A}one\r\nmore of one\r\n\r\n{b}two",
        u"stray first\n \t{ Key  Two }\tvalue\n\u00AC remark\n\n\u00AC above\n{c}\n{no close\n",
        // Units whose bytes hold a line feed or a carriage return are no line end.
        u"{\u0A0D}\u010A\u0D0A x\r\n{\u0413}\U0001F600\r\n\r\n{a}v\u010A{k}w\u0A0D{l}\r\n",
        // A line feed's byte at an odd offset, with a "{k}" behind it when read a byte off.
        u"{a}v\u0A0D\u7B00\u6B00\u7D00\u2000\r\n",
        u"", u"\r\n\r\n", u"{only}",
    };
    for (const std::u16string& text : texts) {
        const std::string bytes = Utf16(text);
        const std::string decoded = DecodeDataFile(TDataFileKind::UnitText, bytes).Text;
        const TEntryScan fromText = ScanEntries(TDataFileKind::UnitText, decoded);
        // ScanUnitTextBytes gives offsets in bytes of the UTF-16 file. DecodeUnitTextRange turns a
        // byte range back into UTF-8, so each range can be compared with the text scan's
        // substring.
        const TEntryScan fromBytes = ScanUnitTextBytes(bytes);
        // The first 12 bytes of the decoded text label each failure.
        const std::string shown = decoded.substr(0, 12);
        EXPECT_EQ(fromBytes.StrayLine, fromText.StrayLine) << shown;
        ASSERT_EQ(fromBytes.Entries.size(), fromText.Entries.size()) << shown;
        for (std::size_t i = 0; i < fromText.Entries.size(); ++i) {
            const TEntry& t = fromText.Entries[i];
            const TEntry& b = fromBytes.Entries[i];
            EXPECT_EQ(DecodeUnitTextRange(bytes, b.KeyAt, b.KeyAt + b.KeyLength), ShownKey(decoded, t)) << shown;
            EXPECT_EQ(DecodeUnitTextRange(bytes, b.Start, b.ContentEnd), decoded.substr(t.Start, t.ContentEnd - t.Start))
                << shown;
            EXPECT_EQ(DecodeUnitTextRange(bytes, b.Start, b.KeyLine), decoded.substr(t.Start, t.KeyLine - t.Start))
                << shown;
            // IsUnitTextKey compares a key in the file's bytes against a normalised UTF-8 key
            // without decoding the whole file.
            EXPECT_TRUE(IsUnitTextKey(bytes, b, NormalisedKey(ShownKey(decoded, t)))) << shown;
        }
    }
}

TEST(DataFileTest, KeysCompareWithoutCaseAndWithWhiteSpaceAsOneSpace)
{
    struct TCase {
        std::string Key;
        std::string Other;
        bool Same;
    };
    // An underscore is not white space, a letter missing or added makes the keys differ, and two
    // empty keys are the same.
    const TCase cases[] = {
        {"Roman  Hastati", "roman hastati", true}, {" roman\thastati ", "ROMAN HASTATI", true},
        {"roman hastati", "roman_hastati", false}, {"romanhastati", "roman hastati", false},
        {"roman hastati", "roman hastat", false},  {"roman hastat", "roman hastati", false},
        {"", "", true},                             {"a", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsKey(c.Key, NormalisedKey(c.Other)), c.Same) << c.Key << " / " << c.Other;
        EXPECT_EQ(NormalisedKey(c.Key) == NormalisedKey(c.Other), c.Same) << c.Key << " / " << c.Other;
        // Each ASCII char is widened to one UTF-16 unit to build "{key}". This checks that the
        // byte-level comparison agrees with IsKey and NormalisedKey.
        const std::string bytes = Utf16(u"{" + std::u16string(c.Key.begin(), c.Key.end()) + u"}");
        const TEntryScan scan = ScanUnitTextBytes(bytes);
        ASSERT_EQ(scan.Entries.size(), 1u) << c.Key;
        EXPECT_EQ(IsUnitTextKey(bytes, scan.Entries[0], NormalisedKey(c.Other)), c.Same) << c.Key << " / " << c.Other;
    }
    // Keys beyond ASCII compare as their UTF-8; a key with a lone surrogate is no key.
    const std::string bytes = Utf16(u"{R\u00D6M}\r\n{\U0001F600 x}\r\n{a\xD800}\r\n");
    const TEntryScan scan = ScanUnitTextBytes(bytes);
    ASSERT_EQ(scan.Entries.size(), 3u);
    // The expected key lowercases R and M but keeps Ö (U+00D6) as its UTF-8 bytes C3 96, so only
    // ASCII letters fold.
    EXPECT_TRUE(IsUnitTextKey(bytes, scan.Entries[0], "r\xC3\x96m"));
    EXPECT_FALSE(IsUnitTextKey(bytes, scan.Entries[0], "rom"));
    EXPECT_TRUE(IsUnitTextKey(bytes, scan.Entries[1], "\xF0\x9F\x98\x80 x"));
    EXPECT_FALSE(IsUnitTextKey(bytes, scan.Entries[2], "a"));
}

TEST(DataFileTest, ScansForSomeKeysStopOnceTheirEntriesAreWhole)
{
    // "B" and the later "b" normalise to the same key. The whole scan still lists the later one as
    // its fourth entry, index 3.
    const std::string file = "type a\r\nskeleton x\r\ntype B\r\nskeleton y\r\n; above c\r\ntype c\r\n"
                             "skeleton z\r\n\r\ntype b\r\nskeleton again\r\n";
    // The same entries as unit texts.
    const std::string text = Utf16(u"{a}x\r\n{B}y\r\n\u00AC above c\r\n{c}z\r\n\r\n{b}again\r\n");
    const TEntryScan whole = ScanEntries(TDataFileKind::ModelBattle, file), wholeText = ScanUnitTextBytes(text);
    ASSERT_EQ(whole.Entries.size(), 4u);
    ASSERT_EQ(wholeText.Entries.size(), 4u);
    struct TCase {
        std::vector<std::string> Keys;
        std::vector<std::size_t> Kept; // of the whole scan's entries: each key's first, and the last one read
        std::size_t Passed;
    };
    // Passed counts entries read but not kept. For {"c","a"}, a (0) and c (2) are kept and B (1)
    // is passed. For {"a","none"}, "none" is never found, so the scan reads to the end, keeps a
    // and the last entry (3), and passes 1 and 2. With no keys, nothing is read.
    const TCase cases[] = {
        {{"b"}, {1}, 1}, {{"c", "a"}, {0, 2}, 1}, {{"a"}, {0}, 0}, {{"a", "none"}, {0, 3}, 2}, {{}, {}, 0},
    };
    for (const TCase& c : cases) {
        const TEntryScan until = ScanEntriesUntil(TDataFileKind::ModelBattle, file, c.Keys);
        const TEntryScan untilText = ScanUnitTextBytesUntil(text, c.Keys);
        const std::string shown = c.Keys.empty() ? "(no key)" : c.Keys.front();
        EXPECT_EQ(until.Passed, c.Passed) << shown;
        EXPECT_EQ(untilText.Passed, c.Passed) << shown;
        ASSERT_EQ(until.Entries.size(), c.Kept.size()) << shown;
        ASSERT_EQ(untilText.Entries.size(), c.Kept.size()) << shown;
        for (std::size_t i = 0; i < c.Kept.size(); ++i) {
            // Each entry kept ends where the whole scan ends it: "; above c" is c's.
            EXPECT_EQ(until.Entries[i].Start, whole.Entries[c.Kept[i]].Start) << shown;
            EXPECT_EQ(until.Entries[i].ContentEnd, whole.Entries[c.Kept[i]].ContentEnd) << shown;
            EXPECT_EQ(untilText.Entries[i].Start, wholeText.Entries[c.Kept[i]].Start) << shown;
            EXPECT_EQ(untilText.Entries[i].ContentEnd, wholeText.Entries[c.Kept[i]].ContentEnd) << shown;
        }
    }
}

// Before is the file's text, Block the lines to add, and After the text expected once they are
// added.
struct TAddCase {
    const char* Name;
    TDataFileKind Kind;
    std::string Before;
    Lines Block;
    std::string After;
};

TEST(DataFileTest, NewEntriesAreAppendedAfterABlankLineWithTheFilesLineEnds)
{
    // A missing last line end is written first, and a file that already ends in a blank or
    // whitespace-only line gets no second blank line. An empty file gets no blank line at all.
    // Blank lines before the block's first entry line are dropped, and so is "; end", which trails
    // the last entry line.
    const TAddCase cases[] = {
        {"CR LF", TDataFileKind::ModelBattle, "type a\r\nskeleton s\r\n", {"type b", "skeleton t"},
         "type a\r\nskeleton s\r\n\r\ntype b\r\nskeleton t\r\n"},
        {"LF", TDataFileKind::UnitDescr, "type a\n", {"type b", "dictionary b"}, "type a\n\ntype b\ndictionary b\n"},
        {"no last line end", TDataFileKind::UnitDescr, "type a\nx", {"type b"}, "type a\nx\n\ntype b\n"},
        {"ends with a blank line", TDataFileKind::ModelBattle, "type a\r\n \r\n", {"type b"}, "type a\r\n \r\ntype b\r\n"},
        {"empty file", TDataFileKind::ModelBattle, "", {"type b"}, "type b\r\n"},
        {"comments go with the entry", TDataFileKind::ModelBattle, "type a\r\n", {"", "; mine", "type b", "", "; end"},
         "type a\r\n\r\n; mine\r\ntype b\r\n"},
        {"several text entries, one blank line", TDataFileKind::UnitText, "{a}A\r\n", {"{b}B", "{b_descr}B long"},
         "{a}A\r\n\r\n{b}B\r\n{b_descr}B long\r\n"},
    };
    for (const auto& c : cases) {
        // Picks CR LF when the text holds one or is empty, and LF otherwise, matching what the
        // decoding checks show.
        TDataText file{c.Kind, c.Before, c.Before.find("\r\n") != std::string::npos || c.Before.empty() ? "\r\n" : "\n"};
        // With replace as false, an existing key is reported rather than overwritten.
        auto plan = AddEntries(file, c.Block, false);
        EXPECT_EQ(file.Text, c.After) << c.Name;
        EXPECT_TRUE(plan.ExistingKeys.empty()) << c.Name;
    }
}

TEST(DataFileTest, AnExistingKeyIsListedAndNothingChangesWithoutReplace)
{
    TDataText file{TDataFileKind::ModelBattle, ModelFile, "\r\n"};
    // "PEASANT one" normalises like "Peasant  One", so that entry is reported by the key as shown
    // in the file and the file keeps it. Its "skeleton z" line goes nowhere, while "type three" is
    // still appended.
    auto plan = AddEntries(file, {"type PEASANT one", "skeleton z", "type three"}, false);
    EXPECT_EQ(plan.ExistingKeys, Lines{"Peasant  One"});
    EXPECT_EQ(file.Text, ModelFile + "\r\ntype three\r\n");
}

TEST(DataFileTest, AnEntryThereWithTheSameLinesIsListedAsTheSameAndLeftAsItIs)
{
    for (bool replace : {false, true}) {
        TDataText file{TDataFileKind::ModelBattle, ModelFile, "\r\n"};
        // An entry with the same key and the same lines yields no edit even when replace is true.
        // Only "three" is added.
        auto plan = AddEntries(file, {"type two", "skeleton b", "type three"}, replace);
        EXPECT_EQ(plan.SameKeys, Lines{"two"});
        EXPECT_TRUE(plan.ExistingKeys.empty());
        ASSERT_EQ(plan.Edits.size(), 1u);
        EXPECT_EQ(plan.Edits[0].ShownKey, "three");
        EXPECT_EQ(file.Text, ModelFile + "\r\ntype three\r\n");
    }
}

TEST(DataFileTest, ReplaceSwapsTheEntryInPlaceWithItsComments)
{
    TDataText file{TDataFileKind::ModelBattle, ModelFile, "\r\n"};
    // The whole old entry, its "; the peasants" comment included, gives way to the block and its
    // "; new" comment. The blank line above and the whitespace-only line below stay put, and
    // OldText keeps the removed text so the edit can be undone.
    auto plan = AddEntries(file, {"; new", "type peasant one", "skeleton z"}, true);
    EXPECT_EQ(file.Text, "; header\r\n\r\n; new\r\ntype peasant one\r\nskeleton z\r\n"
                         " \r\ntype two\r\nskeleton b\r\n; trailing remark\r\n");
    ASSERT_EQ(plan.Edits.size(), 1u);
    EXPECT_TRUE(plan.Edits[0].Replaced);
    EXPECT_EQ(plan.Edits[0].OldText.substr(0, 16), "; the peasants\r\n");
}

TEST(DataFileTest, BlocksThatAreNotEntriesAreRefused)
{
    struct TCase {
        TDataFileKind Kind;
        Lines Block;
        std::string Message;
    };
    const TCase cases[] = {
        {TDataFileKind::ModelBattle, {"skeleton a", "type b"},
         "The unit's lines for data/descr_model_battle.txt start with a line outside any entry: \"skeleton a\""},
        {TDataFileKind::UnitDescr, {"; only a remark"}, "The unit's lines for data/export_descr_unit.txt hold no type line"},
        {TDataFileKind::UnitText, {}, "The unit's lines for data/text/export_units.txt hold no {key} line"},
        {TDataFileKind::UnitText, {"{a}x", "{A}y"}, "The unit's lines for data/text/export_units.txt define A twice"},
        {TDataFileKind::ModelBattle, {"type a\r\ntype b"},
         "The unit's lines for data/descr_model_battle.txt: line 1 holds a line break"},
    };
    for (const auto& c : cases) {
        // The file starts empty, so every failure comes from the block alone.
        TDataText file{c.Kind, "", "\r\n"};
        try {
            AddEntries(file, c.Block, false);
            // Reaching this line means AddEntries threw nothing.
            ADD_FAILURE() << "no failure for " << c.Message;
        } catch (const EDataFileError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

// ---- taking entries back -----------------------------------------------------

bool Revert(TDataText& file, const TEntryEdit& edit, bool force = false)
{
    // RevertEdit locates the edit by its shown key, offset, new length and hash, and puts OldText
    // back. It returns whether the edit was found and undone, and force removes the entry even
    // when its text has changed since.
    return RevertEdit(file, edit.ShownKey, edit.KeyOffset, edit.NewText.size(), Blake2b256Hex(edit.NewText), edit.OldText,
                      force);
}

TEST(DataFileTest, RevertingTheEditsLatestFirstGivesBackTheFile)
{
    struct TCase {
        const char* Name;
        TDataFileKind Kind;
        std::string Before;
        Lines Block;
        bool Replace;
    };
    const TCase cases[] = {
        {"append", TDataFileKind::ModelBattle, ModelFile, {"type three", "skeleton c"}, false},
        {"append without a last line end", TDataFileKind::UnitDescr, "type a\nx", {"type b"}, false},
        {"replace the first, append another", TDataFileKind::ModelBattle, ModelFile,
         {"type peasant one", "type four"}, true},
        {"replace the last, which lacks its line end", TDataFileKind::UnitText, "{a}A\r\n{b}B",
         {"{c}C", "{b}new B", "more"}, true},
    };
    for (const auto& c : cases) {
        TDataText file{c.Kind, c.Before, "\r\n"};
        auto plan = AddEntries(file, c.Block, c.Replace);
        ASSERT_FALSE(plan.Edits.empty()) << c.Name;
        // The edits are undone from the last one back, the reverse of the order AddEntries
        // returned them.
        for (auto edit = plan.Edits.rbegin(); edit != plan.Edits.rend(); ++edit)
            EXPECT_TRUE(Revert(file, *edit)) << c.Name << ": " << edit->ShownKey;
        // The text must match byte for byte, including a missing last line end that an append or
        // replace had added.
        EXPECT_EQ(file.Text, c.Before) << c.Name;
    }
}

TEST(DataFileTest, AnEntryIsFoundAfterOthersAreAddedAroundIt)
{
    TDataText file{TDataFileKind::ModelBattle, ModelFile, "\r\n"};
    // at(0) throws if AddEntries made no edit.
    auto mine = AddEntries(file, {"type three", "skeleton c"}, false).Edits.at(0);
    // These 13 bytes in front shift the entry's offset, and another entry is appended after it;
    // Revert must still find the entry.
    file.Text.insert(0, "type zero\r\n\r\n");
    AddEntries(file, {"; another unit", "type five"}, false);
    std::string expected = file.Text;
    // The edit's NewText begins with the blank line that separates it, so erasing that many bytes
    // from "\r\ntype three" removes exactly what was added.
    expected.erase(expected.find("\r\ntype three"), mine.NewText.size());
    EXPECT_TRUE(Revert(file, mine));
    EXPECT_EQ(file.Text, expected);
}

TEST(DataFileTest, AnEditThatWasChangedIsNotFound)
{
    struct TCase {
        const char* Name;
        std::string From;
        std::string To;
    };
    // Any change to the entry's lines or key must make the edit unfindable, including a line added
    // after a remark, which still counts as part of the entry.
    const TCase cases[] = {
        {"a line of it edited", "skeleton c\r\n", "skeleton d\r\n"},
        {"a line added to its end", "skeleton c\r\n", "skeleton c\r\nindiv_range 40\r\n"},
        {"a line added after a remark", "skeleton c\r\n", "skeleton c\r\n; note\r\nindiv_range 40\r\n"},
        {"its key renamed", "type three", "type tree"},
    };
    for (const auto& c : cases) {
        TDataText file{TDataFileKind::ModelBattle, ModelFile, "\r\n"};
        auto edit = AddEntries(file, {"type three", "skeleton c"}, false).Edits.at(0);
        // rfind aims the change at the appended entry rather than at ModelFile's own text.
        file.Text.replace(file.Text.rfind(c.From), c.From.size(), c.To);
        std::string edited = file.Text;
        EXPECT_FALSE(FindEdit(file, edit.ShownKey, edit.KeyOffset, edit.NewText.size(), Blake2b256Hex(edit.NewText)))
            << c.Name;
        EXPECT_FALSE(Revert(file, edit)) << c.Name;
        // A failed revert leaves the text exactly as it was edited.
        EXPECT_EQ(file.Text, edited) << c.Name;
    }
}

TEST(DataFileTest, ForceTakesOutTheEntryAsItIsNow)
{
    TDataText file{TDataFileKind::ModelBattle, ModelFile, "\r\n"};
    auto edit = AddEntries(file, {"type three", "skeleton c"}, false).Edits.at(0);
    // The extra line changes the entry, so only a forced revert succeeds. It takes the entry as it
    // is now, new line included, and leaves the blank separator line behind.
    file.Text += "indiv_range 40\r\n";
    EXPECT_TRUE(Revert(file, edit, true));
    EXPECT_EQ(file.Text, ModelFile + "\r\n");
}

} // namespace
} // namespace quorin
