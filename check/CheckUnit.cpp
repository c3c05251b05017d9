/*
 * Checks one unit's sheet and files and returns its findings sorted by severity, then by page.
 * CheckUnit parses the two description blocks once. It then runs the sheet, model, texture,
 * battle-block, description-block, text-block and card checks in that order, and each one appends
 * to a single shared findings list. Many of these checks compare the sheet's texture and card
 * rows, keyed by faction, with lines in the blocks, and names are compared without regard to case.
 * CheckPackage runs the same checks on a package's bytes held in memory instead of files on disk.
 */
#include "CheckUnit.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "Checks.h"
#include "FindingTexts.h"
#include "base/Text.h"
#include "package/Manifest.h"
#include "package/Unpack.h"

namespace quorin {

namespace checks {

namespace {

// Rows are reported counting from one, so index 0 becomes "1".
std::string RowText(std::size_t index) { return std::to_string(index + 1); }

// Characters no folder of the game's platform can hold in its name.
std::string RefusedCharacter(std::string_view faction)
{
    // Bytes are checked in order and only the first refused one is reported. Bytes below 0x20, and
    // 0x7F, come back as a code point, so a tab gives "U+0009". Bytes of 0x80 and above pass,
    // because the cast makes them unsigned.
    for (char c : faction) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", byte);
            return code;
        }
        // A reserved punctuation mark comes back quoted, so "a:b" gives "\":\"".
        if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            return std::string("\"") + c + "\"";
    }
    // This is tested only after every character has passed: "rome." gives "\".\"" and "rome "
    // gives "\" \"".
    if (faction.ends_with('.') || faction.ends_with(' '))
        return std::string("\"") + faction.back() + "\"";
    // An empty result means the name is accepted; callers test it with empty().
    return {};
}

template <typename TRow>
void CheckFactions(const std::vector<TRow>& rows, TCheck empty, TCheck refused, TCheck duplicate,
                   TFindings& findings)
{
    // Maps each lower-cased faction to the index of the first row that holds it, so a later row's
    // finding can name where the first one was.
    std::map<std::string, std::size_t> firstRow;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& faction = rows[i].Faction;
        // An empty faction gets only the empty finding and never enters firstRow, so two empty
        // rows are not also reported as duplicates.
        if (faction.empty()) {
            findings.push_back(MakeFinding(empty, {RowText(i)}, {static_cast<int>(i + 1), {}}));
            continue;
        }
        // A name with a refused character still goes on to the duplicate test, so one row can get
        // both findings.
        if (const std::string what = RefusedCharacter(faction); !what.empty())
            findings.push_back(MakeFinding(refused, {RowText(i), faction, what}, {static_cast<int>(i + 1), {}}));
        // Folders of the game's platform do not tell case apart.
        const auto [first, added] = firstRow.emplace(LowerCaseText(faction), i);
        // emplace keeps the first entry. For "Rome" then "rome", the second row's finding names
        // "rome", row "1" and row "2". A third row "ROME" would also point back to row 1.
        if (!added)
            findings.push_back(MakeFinding(duplicate, {faction, RowText(first->second), RowText(i)},
                                           {static_cast<int>(i + 1), {}}));
    }
}

} // namespace

// Each missing part adds its own finding and nothing returns early. Empty row tables still go
// through CheckFactions, which then adds nothing.
void CheckSheet(const TUnitSheet& sheet, TFindings& findings)
{
    if (sheet.UnitName.empty())
        findings.push_back(MakeFinding(TCheck::SheetNoName, {}));
    if (sheet.ModelName.empty())
        findings.push_back(MakeFinding(TCheck::SheetNoModelName, {}));
    if (sheet.ModelFile.empty())
        findings.push_back(MakeFinding(TCheck::SheetNoModel, {}));
    if (sheet.TextureRows.empty())
        findings.push_back(MakeFinding(TCheck::SheetNoTexture, {}));
    if (sheet.UiCardRows.empty())
        findings.push_back(MakeFinding(TCheck::SheetNoCard, {}));
    CheckFactions(sheet.TextureRows, TCheck::TextureFactionEmpty, TCheck::TextureFactionBad,
                  TCheck::DuplicateTextureFaction, findings);
    CheckFactions(sheet.UiCardRows, TCheck::CardFactionEmpty, TCheck::CardFactionBad, TCheck::DuplicateCardFaction,
                  findings);
}

namespace {

// The single case-insensitive comparison used for factions, model names, skeletons and the merc
// rows.
bool SameName(std::string_view a, std::string_view b) { return SameTextIgnoringCase(a, b); }

template <typename TRow>
bool HasRowOf(const std::vector<TRow>& rows, std::string_view faction)
{
    // Returns false for an empty table.
    return std::any_of(rows.begin(), rows.end(), [&](const TRow& row) { return SameName(row.Faction, faction); });
}

bool IsModelLine(const TDataLine& line)
{
    // The keywords are matched exactly, case included.
    return line.Keyword == "model_flexi" || line.Keyword == "model_flexi_m" || line.Keyword == "model_flexi_c";
}

bool IsMercenary(const std::vector<TDataLine>& lines)
{
    // Returns true only when an attributes line exists and one of its values is mercenary_unit in
    // any case.
    const TDataLine* attributes = FindLine(lines, "attributes");
    return attributes && std::any_of(attributes->Values.begin(), attributes->Values.end(),
                                     [](const std::string& value) { return SameName(value, "mercenary_unit"); });
}

} // namespace

// Cross-checks the parsed battle block against the sheet: its type against the model name, its
// skeletons against the sheet's list, its texture lines against the texture rows, and its last
// model line's final value.
void CheckModelBattleBlock(const TUnitSheet& sheet, const TParsedBlocks& blocks, TFindings& findings)
{
    const auto& lines = blocks.ModelBattle;
    // Tests the raw lines, not the parsed ones. A blank block gives one finding and stops, so it
    // does not also produce a finding for every missing line.
    if (IsBlankBlock(sheet.ModelBattleLines)) {
        findings.push_back(MakeFinding(TCheck::BattleEmpty, {}));
        return;
    }
    // The type's first value must match the sheet's model name. When the sheet has no model name,
    // no mismatch is reported, since SheetNoModelName already covers that.
    if (const TDataLine* type = FindLine(lines, "type"); !type || type->Values.empty())
        findings.push_back(MakeFinding(TCheck::BattleNoType, {}));
    else if (!sheet.ModelName.empty() && !SameName(type->Values.front(), sheet.ModelName))
        findings.push_back(MakeFinding(TCheck::BattleTypeName, {type->Values.front(), sheet.ModelName}));

    if (const TDataLine* skeleton = FindLine(lines, "skeleton"); !skeleton)
        findings.push_back(MakeFinding(TCheck::BattleNoSkeleton, {}));
    else if (!sheet.CustomSkeletons) {
        const std::vector<std::string> field = SplitNames(sheet.Skeletons);
        for (const std::string& name : skeleton->Values)
            if (!name.empty() && std::none_of(field.begin(), field.end(),
                                              [&](const std::string& own) { return SameName(own, name); }))
                findings.push_back(MakeFinding(TCheck::BattleSkeleton, {name}));
    }

    // "texture faction, path"; a line without a faction gives no faction to match.
    std::vector<std::string> lineFactions;
    for (const TDataLine& line : lines)
        if (line.Keyword == "texture" && line.Values.size() >= 2)
            lineFactions.push_back(line.Values.front());
    // The match is checked both ways: each texture line's faction needs a sheet row, and each
    // named row needs a texture line.
    for (const std::string& faction : lineFactions)
        if (!HasRowOf(sheet.TextureRows, faction))
            findings.push_back(MakeFinding(TCheck::BattleTextureNoRow, {faction}));
    // A row's finding carries its position counted from one; rows with an empty faction are left
    // to CheckSheet.
    for (std::size_t i = 0; i < sheet.TextureRows.size(); ++i) {
        const std::string& faction = sheet.TextureRows[i].Faction;
        if (!faction.empty() && std::none_of(lineFactions.begin(), lineFactions.end(),
                         [&](const std::string& named) { return SameName(named, faction); }))
            findings.push_back(MakeFinding(TCheck::BattleRowNoTexture, {faction}, {static_cast<int>(i + 1), {}}));
    }

    // Only the last model line in the block is checked; earlier ones are ignored. Its final value
    // must read max in any case. "model_flexi u.cas, 60" gives a finding quoting "60", and a line
    // with no values quotes "".
    const TDataLine* last = nullptr;
    for (const TDataLine& line : lines)
        if (IsModelLine(line))
            last = &line;
    if (!last)
        findings.push_back(MakeFinding(TCheck::BattleNoModel, {}));
    else if (last->Values.empty() || LowerCaseText(last->Values.back()) != "max")
        findings.push_back(MakeFinding(TCheck::BattleModelMax, {last->Values.empty() ? "" : last->Values.back()}));
}

// Checks the description block for its required lines, its soldier model against the sheet, and
// its owners against the card rows in both directions.
void CheckUnitDescrBlock(const TUnitSheet& sheet, const TParsedBlocks& blocks, TFindings& findings)
{
    const auto& lines = blocks.UnitDescr;
    // Same rule as the battle block: a blank block gives one finding and nothing else.
    if (IsBlankBlock(sheet.UnitDescrLines)) {
        findings.push_back(MakeFinding(TCheck::DescrEmpty, {}));
        return;
    }
    // Each missing keyword gets its own finding naming that keyword.
    for (std::string_view keyword : {"type", "dictionary", "soldier", "ownership"})
        if (!FindLine(lines, keyword))
            findings.push_back(MakeFinding(TCheck::DescrMissingLine, {keyword}));

    // The comparison is skipped when either the soldier value or the sheet's model name is empty.
    const TDataLine* soldier = FindLine(lines, "soldier");
    if (soldier && !soldier->Values.empty() && !sheet.ModelName.empty() &&
        !SameName(soldier->Values.front(), sheet.ModelName))
        findings.push_back(MakeFinding(TCheck::DescrSoldier, {soldier->Values.front(), sheet.ModelName}));

    const TDataLine* ownership = FindLine(lines, "ownership");
    // The missing ownership line was already reported by the keyword loop.
    if (!ownership)
        return;
    std::vector<std::string> owners;
    // An ownership value may hold several names; SplitNames flattens all of them into one owner
    // list.
    for (const std::string& value : ownership->Values)
        for (std::string& name : SplitNames(value))
            owners.push_back(std::move(name));
    // A mercenary's cards in the mercenaries' folders serve every faction that owns it.
    const bool mercRow =
        IsMercenary(lines) && (HasRowOf(sheet.UiCardRows, "merc") || HasRowOf(sheet.UiCardRows, "mercs"));
    // When mercRow holds, owners need no card row of their own. For example, a mercenary owned by
    // romans and greeks that has only a "merc" row gets no findings here.
    for (const std::string& owner : owners)
        if (!mercRow && !HasRowOf(sheet.UiCardRows, owner))
            findings.push_back(MakeFinding(TCheck::DescrOwnershipNoRow, {owner}));
    for (std::size_t i = 0; i < sheet.UiCardRows.size(); ++i) {
        const std::string& faction = sheet.UiCardRows[i].Faction;
        // Merc and mercs rows of a mercenary need no owner of that name.
        if (mercRow && (SameName(faction, "merc") || SameName(faction, "mercs")))
            continue;
        // Every other named row must match one owner, ignoring case.
        if (!faction.empty() && std::none_of(owners.begin(), owners.end(), [&](const std::string& owner) { return SameName(owner, faction); }))
            findings.push_back(MakeFinding(TCheck::DescrRowNoOwnership, {faction}, {static_cast<int>(i + 1), {}}));
    }
}

// Looks up the three text keys built from the dictionary name in the unit's text lines.
void CheckUnitTextBlock(const TUnitSheet& sheet, const TParsedBlocks& blocks, TFindings& findings)
{
    if (IsBlankBlock(sheet.UnitTextLines)) {
        findings.push_back(MakeFinding(TCheck::TextEmpty, {}));
        return;
    }
    const TDataLine* dictionary = FindLine(blocks.UnitDescr, "dictionary");
    if (!dictionary || dictionary->Values.empty() || dictionary->Values.front().empty())
        return; // without a dictionary name there are no keys to look for; its own finding says why
    // keys is searched exactly for a lower-cased key, so a match depends on UnitTextKeys giving
    // its keys in lower case.
    const std::vector<std::string> keys = UnitTextKeys(sheet.UnitTextLines);
    const std::vector<std::string> names = SplitNames(dictionary->Values.front());
    if (names.empty())
        return;
    // Only the first name split from the dictionary value is used.
    const std::string& name = names.front();
    // For dictionary roman_hastati, the keys sought are roman_hastati, roman_hastati_descr and
    // roman_hastati_descr_short. A missing key is reported in braces as written, for example
    // "{roman_hastati_descr}".
    for (std::string_view suffix : {"", "_descr", "_descr_short"}) {
        const std::string key = name + std::string(suffix);
        if (std::find(keys.begin(), keys.end(), LowerCaseText(key)) == keys.end())
            findings.push_back(MakeFinding(TCheck::TextKey, {"{" + key + "}"}));
    }
}

} // namespace checks

TFindings CheckUnit(const TUnitSheet& sheet, const TUnitFiles& files)
{
    using namespace checks;
    // Both blocks are parsed once, and every later check that reads them shares this parse.
    const TParsedBlocks blocks{ParseDescrLines(sheet.ModelBattleLines), ParseDescrLines(sheet.UnitDescrLines)};
    TFindings findings;
    // The call order fixes the order of findings that tie in the sort, because stable_sort keeps
    // insertion order.
    CheckSheet(sheet, findings);
    CheckModel(sheet, blocks, files, findings);
    CheckTextures(sheet, files, findings);
    CheckModelBattleBlock(sheet, blocks, findings);
    CheckUnitDescrBlock(sheet, blocks, findings);
    CheckUnitTextBlock(sheet, blocks, findings);
    CheckCards(sheet, files, findings);
    // Orders by the Severity enum's value first, then by Page.
    std::stable_sort(findings.begin(), findings.end(), [](const TFinding& a, const TFinding& b) {
        return a.Severity != b.Severity ? a.Severity < b.Severity : a.Page < b.Page;
    });
    return findings;
}

// The files named by the sheet are read from disk.
TFindings CheckUnit(const TUnitSheet& sheet) { return CheckUnit(sheet, TDiskFiles()); }

TFindings CheckPackage(const TPackage& package)
{
    // The same unpacked names are used here as keys and passed to SheetOfPackage, so each file
    // name the sheet gives is a key in files.
    const TUnpackedNames names = UnpackedNames(package);
    TPackageFiles files;
    files.Add(names.Model, package.Model);
    // Textures[i] runs parallel to TextureRows[i], and each Cards[i] pair holds the info card
    // first and the unit card second.
    for (std::size_t i = 0; i < package.TextureRows.size(); ++i)
        files.Add(names.Textures[i], package.TextureRows[i].Texture);
    for (std::size_t i = 0; i < package.UiCardRows.size(); ++i) {
        files.Add(names.Cards[i].first, package.UiCardRows[i].InfoCard);
        files.Add(names.Cards[i].second, package.UiCardRows[i].UnitCard);
    }
    // If a check asks for a name that is not in files, TPackageFiles::Head raises a cannot-open
    // error.
    return CheckUnit(SheetOfPackage(package, names), files);
}

} // namespace quorin
