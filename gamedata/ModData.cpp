/*
 * Reads a mod's unit, model and unit text files, either whole or, for one unit type, only as far
 * as that unit, its soldier's model entry and its dictionary's text entries. Units come first
 * because a unit's soldier and dictionary name the model and text keys to look for. Blocks are
 * then parsed for the fields callers use and indexed by normalised key, with the first entry
 * winning. Unit text stays as bytes plus each entry's byte range and is decoded per lookup. A file
 * that fails its check yields no blocks and a failure.
 */
#include "ModData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/Text.h"

namespace quorin {

namespace {

// A CR before an LF is dropped. A last line without a line end is kept, and a trailing line end
// adds no empty line, so "a\r\nb\n" gives "a" and "b".
std::vector<std::string> SplitEntryLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t newline = std::min(text.find('\n', start), text.size());
        std::size_t end = newline;
        if (end > start && text[end - 1] == '\r')
            --end;
        lines.emplace_back(text.substr(start, end - start));
        start = newline + 1;
    }
    return lines;
}

// The line ends in text, eight bytes at a time: a block's line is counted
// from the file's start, and a file holds thousands of lines.
std::size_t CountLineEnds(std::string_view text)
{
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full, High = 0x8080808080808080ull;
    std::size_t count = 0, at = 0;
    // Each byte sums to at most 8 after the multiply, so the top byte cannot overflow.
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        word ^= 0x0A0A0A0A0A0A0A0Aull; // a line end is now a zero byte
        // Each byte's high bit is set where the byte is not zero; no carry crosses bytes.
        const std::uint64_t nonZero = ((word & Low7) + Low7) | word;
        // One bit per line end at the bottom of its byte, summed into the top byte.
        count += static_cast<std::size_t>(((~nonZero & High) >> 7) * 0x0101010101010101ull >> 56);
    }
    // Bytes after the last whole word are counted one by one.
    return count + static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), '\n'));
}

// Each entry of the file as a block, its line counted as the scan goes; with
// only, the first entry of that normalised key alone.
template <typename TBlock>
std::vector<TBlock> ReadBlocks(TDataFileKind kind, std::string_view text, std::vector<TDataFileFailure>& failures,
                               const std::optional<std::string>& only, std::size_t& entries)
{
    const TEntryScan scan = only ? ScanEntriesUntil(kind, text, {*only}) : ScanEntries(kind, text);
    // This counts every entry the scan went through, whether kept or passed.
    entries = scan.Entries.size() + scan.Passed;
    if (scan.StrayLine)
        failures.push_back({std::string(DataFilePath(kind)),
                            "A line stands outside any entry: \"" + *scan.StrayLine + "\"", false});
    std::vector<TBlock> blocks;
    blocks.reserve(scan.Entries.size());
    std::size_t counted = 0;
    int line = 1;
    for (const TEntry& entry : scan.Entries) {
        if (only && !IsKey(ShownKey(text, entry), *only))
            continue;
        line += static_cast<int>(CountLineEnds(text.substr(counted, entry.KeyLine - counted)));
        counted = entry.KeyLine;
        TBlock block;
        block.Key = std::string(ShownKey(text, entry));
        block.Line = line;
        // The block starts at the comments above its key and stops before trailing blanks and
        // comments. Line is the key line's number, not Start's.
        block.Lines = SplitEntryLines(text.substr(entry.Start, entry.ContentEnd - entry.Start));
        blocks.push_back(std::move(block));
        if (only)
            break;
    }
    return blocks;
}

bool IsModelLine(const TDataLine& line)
{
    return line.Keyword == "model_flexi" || line.Keyword == "model_flexi_m" || line.Keyword == "model_flexi_c";
}

void ReadModelLines(TModelBlock& block)
{
    block.Parsed = ParseDescrLines(block.Lines);
    for (const TDataLine& line : block.Parsed) {
        // A texture needs two values. A later skeleton line replaces an earlier one.
        if (line.Keyword == "texture" && line.Values.size() >= 2)
            block.Textures.push_back({line.Values.front(), line.Values[1]});
        else if (IsModelLine(line) && !line.Values.empty())
            block.Models.push_back(line.Values.front());
        else if (line.Keyword == "skeleton")
            block.Skeletons = JoinedNames(line.Values);
    }
}

void ReadUnitLines(TUnitBlock& block)
{
    block.Parsed = ParseDescrLines(block.Lines);
    for (const TDataLine& line : block.Parsed) {
        // SplitNames also splits at blanks, so only the first name is kept. Later dictionary or
        // soldier lines replace earlier ones, while ownership names accumulate.
        if (line.Keyword == "dictionary" && !line.Values.empty()) {
            const auto names = SplitNames(line.Values.front());
            block.Dictionary = names.empty() ? std::string() : names.front();
        } else if (line.Keyword == "soldier" && !line.Values.empty()) {
            block.Soldier = line.Values.front();
        } else if (line.Keyword == "ownership") {
            for (const std::string& value : line.Values)
                for (std::string& name : SplitNames(value))
                    block.Owners.push_back(std::move(name));
        } else if (line.Keyword == "attributes") {
            // Each attributes line resets Mercenary; it is true when any value is mercenary_unit,
            // in any case.
            block.Mercenary = std::any_of(line.Values.begin(), line.Values.end(), [](const std::string& value) {
                return LowerCaseText(value) == "mercenary_unit";
            });
        }
    }
}

template <typename TBlock> std::unordered_map<std::string, std::size_t> IndexByKey(const std::vector<TBlock>& blocks)
{
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        index.emplace(NormalisedKey(blocks[i].Key), i); // the first of a key is the one found
    return index;
}

template <typename TBlock>
std::vector<TBlock> ReadFile(const TModFolder& mod, TDataFileKind kind, std::vector<TDataFileFailure>& failures,
                             const std::optional<std::string>& only, std::size_t& entries)
{
    try {
        if (!only) {
            const TDataText file = mod.ReadDataFile(kind);
            return ReadBlocks<TBlock>(kind, file.Text, failures, only, entries);
        }
        // One entry is read through a view of the file up to it: the file's
        // head tells its encoding, and the entry's own lines are checked.
        constexpr std::size_t HeadBytes = 4096;
        const TFileView view = mod.ViewDataBytes(kind);
        // Only the first 4096 bytes and the kept blocks' lines are checked for encoding.
        CheckEightBitText(kind, view.Bytes().substr(0, HeadBytes));
        std::vector<TBlock> blocks = ReadBlocks<TBlock>(kind, view.Bytes(), failures, only, entries);
        for (const TBlock& block : blocks)
            for (const std::string& line : block.Lines)
                CheckEightBitText(kind, line);
        return blocks;
    } catch (const EDataFileError& e) {
        failures.push_back({std::string(DataFilePath(kind)), e.Message(), true});
    }
    return {};
}

} // namespace

TModData::TModData(const TModFolder& mod) { Read(mod, std::nullopt); }

TModData::TModData(const TModFolder& mod, std::string_view unitType) { Read(mod, NormalisedKey(unitType)); }

void TModData::Read(const TModFolder& mod, const std::optional<std::string>& onlyUnit)
{
    Units = ReadFile<TUnitBlock>(mod, TDataFileKind::UnitDescr, Failures, onlyUnit, UnitEntries);
    for (TUnitBlock& unit : Units)
        ReadUnitLines(unit);
    std::optional<std::string> onlyModel;
    std::optional<std::vector<std::string>> onlyTexts;
    if (onlyUnit) {
        // With no unit found, models and texts are still read in their few-entry way, not whole.
        onlyModel = Units.empty() ? std::string() : NormalisedKey(Units.front().Soldier);
        onlyTexts.emplace();
        if (!Units.empty() && !Units.front().Dictionary.empty())
            for (const std::string& key : TextKeys(Units.front().Dictionary))
                onlyTexts->push_back(NormalisedKey(key));
    }
    std::size_t modelEntries = 0;
    Models = ReadFile<TModelBlock>(mod, TDataFileKind::ModelBattle, Failures, onlyModel, modelEntries);
    for (TModelBlock& model : Models)
        ReadModelLines(model);
    ReadTexts(mod, onlyTexts);
    // Indexes are built last, from the final vectors. They store positions, and FindUnit and
    // FindModel return pointers into these vectors.
    units_ = IndexByKey(Units);
    models_ = IndexByKey(Models);
}

bool TModData::HasFile(TDataFileKind kind) const
{
    // A stray-line failure alone does not make a file unread.
    return std::none_of(Failures.begin(), Failures.end(), [&](const TDataFileFailure& failure) {
        return failure.Unread && failure.File == DataFilePath(kind);
    });
}

const TUnitBlock* TModData::FindUnit(std::string_view type) const
{
    const auto found = units_.find(NormalisedKey(type));
    return found == units_.end() ? nullptr : &Units[found->second];
}

const TModelBlock* TModData::FindModel(std::string_view type) const
{
    const auto found = models_.find(NormalisedKey(type));
    return found == models_.end() ? nullptr : &Models[found->second];
}

void TModData::ReadTexts(const TModFolder& mod, const std::optional<std::vector<std::string>>& onlyKeys)
{
    try {
        if (!onlyKeys) {
            unitText_ = TFileView(mod.ReadDataBytes(TDataFileKind::UnitText));
            CheckUnitTextBytes(unitText_.Bytes());
            IndexTexts();
            return;
        }
        // A few entries are read through a view of the file, and checked where they stand.
        unitText_ = mod.ViewDataBytes(TDataFileKind::UnitText);
        const std::string_view bytes = unitText_.Bytes();
        // Only the byte-order mark and length are checked here. Each wanted entry's own range is
        // checked before it is indexed.
        CheckUnitTextFrame(bytes);
        for (const TEntry& entry : ScanUnitTextBytesUntil(bytes, *onlyKeys).Entries)
            for (const std::string& wanted : *onlyKeys)
                if (!texts_.contains(wanted) && IsUnitTextKey(bytes, entry, wanted)) {
                    CheckUnitTextRange(bytes, entry.Start, entry.ContentEnd);
                    texts_.emplace(wanted, std::pair{entry.Start, entry.ContentEnd});
                }
    } catch (const EDataFileError& e) {
        // The bytes and all ranges into them are dropped together, so FindText then finds nothing.
        unitText_ = TFileView();
        texts_.clear();
        Failures.push_back({std::string(DataFilePath(TDataFileKind::UnitText)), e.Message(), true});
    }
}

void TModData::IndexTexts()
{
    const std::string_view bytes = unitText_.Bytes();
    std::string key; // one buffer for every key: the file holds thousands
    for (const TEntry& entry : ScanUnitTextBytes(bytes).Entries) {
        // Only the key's bytes are decoded here; an entry's body is decoded when FindText asks for
        // it.
        DecodeUnitTextRange(bytes, entry.KeyAt, entry.KeyAt + entry.KeyLength, key);
        texts_.emplace(NormalisedKey(key), std::pair{entry.Start, entry.ContentEnd}); // the first of a key is the one found
    }
}

std::optional<std::vector<std::string>> TModData::FindText(std::string_view key) const
{
    const auto found = texts_.find(NormalisedKey(key));
    if (found == texts_.end())
        return std::nullopt;
    // The range is decoded anew on each call.
    return SplitEntryLines(DecodeUnitTextRange(unitText_.Bytes(), found->second.first, found->second.second));
}

std::string TModData::TextValue(std::string_view key) const
{
    const auto lines = FindText(key);
    if (!lines)
        return {};
    // The value follows '}' on the first line where '{' precedes it, with leading spaces and tabs
    // dropped: "{spear_descr}  Spearmen" gives "Spearmen". A missing key gives an empty string
    // too.
    for (std::string_view line : *lines)
        if (const auto close = line.find('}'); line.find('{') < close && close != std::string_view::npos) {
            line = line.substr(close + 1);
            const auto first = line.find_first_not_of(" \t");
            return first == std::string_view::npos ? std::string() : std::string(line.substr(first));
        }
    return {};
}

std::vector<TCardPlace> CardPlaces(const TUnitBlock& unit, std::string_view faction)
{
    const std::string name(faction), dictionary = unit.Dictionary;
    // For faction "north" and dictionary "spear", the first path is
    // data/ui/unit_info/north/spear_info.tga. Merc places follow only when Mercenary is set.
    std::vector<TCardPlace> places{{name, "data/ui/unit_info/" + name + "/" + dictionary + "_info.tga",
                                    "data/ui/units/" + name + "/#" + dictionary + ".tga"}};
    if (unit.Mercenary)
        places.push_back({"merc", "data/ui/unit_info/merc/" + dictionary + "_info.tga",
                          "data/ui/units/mercs/#" + dictionary + ".tga"});
    return places;
}

std::string PathInMod(std::string_view path)
{
    const std::string named = DataPath(path);
    const std::string lower = LowerCaseText(named);
    // A path is kept when it already starts with data/ in any case. Otherwise it is cut to begin
    // at its first /data/, keeping its own case.
    if (lower.starts_with("data/"))
        return named;
    const auto data = lower.find("/data/");
    return data == std::string::npos ? named : named.substr(data + 1);
}

std::vector<std::string> TexturePlaces(std::string_view path)
{
    const std::string named = PathInMod(path);
    // A name without .dds is tried first with .dds added.
    if (LowerCaseText(named).ends_with(".dds"))
        return {named};
    return {named + ".dds", named};
}

std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

std::vector<std::string> TextKeys(std::string_view dictionary)
{
    const std::string name(dictionary);
    return {name, name + "_descr", name + "_descr_short"};
}

} // namespace quorin
