#include "CheckMod.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "Checks.h"
#include "base/RunBeside.h"
#include "FindingTexts.h"
#include "gamedata/ModData.h"

namespace quorin {

namespace {

// The mod's files by their paths below its root.
class TModFiles : public TUnitFiles {
public:
    explicit TModFiles(const TModFolder& mod) : mod_(mod) {}
    TFileHead Head(const std::string& path, std::size_t maxBytes) const override
    {
        // Blocks share textures: a texture's header is read once, and holds
        // no more than a few hundred bytes.
        if (maxBytes > KeptHeadBytes)
            return disk_.Head(mod_.PathOf(path), maxBytes);
        const std::lock_guard lock(headsLock_); // the blocks are judged on two threads
        const auto [at, added] = heads_.try_emplace(path);
        if (added || at->second.Bytes.size() < std::min<std::uint64_t>(maxBytes, at->second.Size)) {
            try {
                at->second = disk_.Head(mod_.PathOf(path), maxBytes);
            } catch (...) {
                heads_.erase(at);
                throw;
            }
        }
        TFileHead head = at->second;
        head.Bytes = head.Bytes.first(std::min(head.Bytes.size(), maxBytes));
        return head;
    }
    // The checks are given only what TModFolder::Find found: regular files.
    bool Rereadable(const std::string& /*path*/) const override { return true; }

private:
    static constexpr std::size_t KeptHeadBytes = 4096;
    const TModFolder& mod_;
    TDiskFiles disk_;
    mutable std::mutex headsLock_;
    mutable std::unordered_map<std::string, TFileHead> heads_;
};

// A block's files as the mod has them, looked up before any is read.
struct TTextureNames {
    std::vector<std::string> Places; // looked at, in order
    std::optional<std::string> File; // the first the mod has
};

struct TModelNames {
    std::vector<TTextureNames> Textures;            // by the block's texture lines
    std::vector<std::optional<std::string>> Models; // by the block's model lines
};

struct TCardNames {
    std::vector<std::string> Infos, Units; // the places looked at, in order
    std::optional<std::string> Info, Unit; // the first the mod has
};

class TModChecker {
public:
    explicit TModChecker(const TModFolder& mod) : mod_(mod), files_(mod), data_(mod) {}

    TModCheck Run()
    {
        for (const TDataFileFailure& failure : data_.Failures)
            result_.Findings.push_back(
                {MakeFinding(TCheck::ModDataFile, {failure.File, failure.Message}), {}, failure.File, 0});
        // The folder's caches are this thread's: every name is looked up here first.
        std::vector<TModelNames> modelNames;
        for (const TModelBlock& model : data_.Models)
            modelNames.push_back(LookUpModel(model));
        std::vector<std::vector<TCardNames>> cardNames;
        for (const TUnitBlock& unit : data_.Units)
            cardNames.push_back(LookUpCards(unit));
        // Reading and judging the files is most of the work: the blocks are
        // shared out between two threads, and their findings kept in order.
        const std::size_t models = data_.Models.size(), blocks = models + data_.Units.size();
        std::vector<TFindings> findings(blocks);
        auto judge = [&](std::size_t first) {
            for (std::size_t i = first; i < blocks; i += 2)
                findings[i] = i < models ? CheckModelBlock(data_.Models[i], modelNames[i])
                                         : CheckUnitBlock(data_.Units[i - models], cardNames[i - models]);
        };
        RunBeside([&] { judge(1); }, [&] { judge(0); });
        for (std::size_t i = 0; i < blocks; ++i) {
            if (i < models)
                Keep(findings[i], "model " + data_.Models[i].Key, TDataFileKind::ModelBattle, data_.Models[i].Line);
            else
                Keep(findings[i], "unit " + data_.Units[i - models].Key, TDataFileKind::UnitDescr,
                     data_.Units[i - models].Line);
        }
        result_.Units = data_.Units.size();
        result_.ModelBlocks = data_.Models.size();
        return std::move(result_);
    }

private:
    // Keeps the block's findings but those an earlier block made of the same
    // file: blocks share textures and cards.
    void Keep(TFindings& findings, const std::string& block, TDataFileKind file, int line)
    {
        std::vector<std::pair<std::string, std::string>> mine;
        for (TFinding& finding : findings) {
            if (finding.Code == "model-counts")
                continue; // a figure of every model, not a problem
            if (!finding.File.empty()) {
                std::pair<std::string, std::string> key{std::string(finding.Code), finding.File};
                if (reported_.contains(key))
                    continue;
                mine.push_back(std::move(key));
            }
            result_.Findings.push_back({std::move(finding), block, std::string(DataFilePath(file)), line});
        }
        reported_.insert(mine.begin(), mine.end());
        findings.clear();
    }

    TModelNames LookUpModel(const TModelBlock& model) const
    {
        TModelNames names;
        for (const TModTexture& texture : model.Textures) {
            TTextureNames& row = names.Textures.emplace_back();
            row.Places = TexturePlaces(texture.Path);
            row.File = mod_.FindFirst(row.Places);
        }
        for (const std::string& named : model.Models)
            names.Models.push_back(mod_.Find(PathInMod(named)));
        return names;
    }

    TFindings CheckModelBlock(const TModelBlock& model, const TModelNames& names) const
    {
        TFindings findings;
        TUnitSheet sheet;
        sheet.ModelName = model.Key;
        sheet.Skeletons = model.Skeletons;
        sheet.ModelBattleLines = model.Lines;
        TUnitSheet found = sheet; // the rows whose files the mod has
        for (std::size_t i = 0; i < model.Textures.size(); ++i) {
            const TModTexture& texture = model.Textures[i];
            const std::vector<std::string>& places = names.Textures[i].Places;
            sheet.TextureRows.push_back({texture.Faction, places.front()});
            if (const auto& file = names.Textures[i].File)
                found.TextureRows.push_back({texture.Faction, *file});
            else
                findings.push_back(MakeFinding(TCheck::ModTextureMissing, {texture.Faction, JoinedNames(places)},
                                               {0, places.front()}));
        }
        const checks::TParsedBlocks blocks{model.Parsed, {}};
        for (std::size_t i = 0; i < model.Models.size(); ++i) {
            if (const auto& file = names.Models[i]) {
                found.ModelFile = *file;
                checks::CheckModel(found, blocks, files_, findings);
            } else {
                const std::string path = PathInMod(model.Models[i]);
                findings.push_back(MakeFinding(TCheck::ModModelMissing, {path}, {0, path}));
            }
        }
        checks::CheckTextures(found, files_, findings);
        checks::CheckModelBattleBlock(sheet, blocks, findings);
        return findings;
    }

    std::vector<TCardNames> LookUpCards(const TUnitBlock& unit) const
    {
        std::vector<TCardNames> names;
        if (unit.Dictionary.empty())
            return names;
        for (const std::string& owner : unit.Owners) {
            TCardNames& card = names.emplace_back();
            for (const TCardPlace& place : CardPlaces(unit, owner)) {
                card.Infos.push_back(place.Info);
                card.Units.push_back(place.Unit);
            }
            card.Info = mod_.FindFirst(card.Infos);
            card.Unit = mod_.FindFirst(card.Units);
        }
        return names;
    }

    TFindings CheckUnitBlock(const TUnitBlock& unit, const std::vector<TCardNames>& cards) const
    {
        TFindings findings;
        TUnitSheet sheet;
        sheet.UnitName = unit.Key;
        sheet.ModelName = unit.Soldier;
        sheet.UnitDescrLines = unit.Lines;
        // A data file that could not be read is one finding, not one a unit.
        if (!unit.Soldier.empty() && data_.HasFile(TDataFileKind::ModelBattle) && !data_.FindModel(unit.Soldier))
            findings.push_back(MakeFinding(TCheck::ModSoldierNoBlock, {unit.Soldier}));
        TUnitSheet found = sheet;
        for (std::size_t i = 0; i < cards.size(); ++i)
            AddCards(unit.Owners[i], cards[i], sheet, found, findings);
        const checks::TParsedBlocks blocks{{}, unit.Parsed};
        checks::CheckUnitDescrBlock(sheet, blocks, findings);
        CheckTexts(unit, blocks, findings);
        checks::CheckCards(found, files_, findings);
        return findings;
    }

    static void AddCards(const std::string& owner, const TCardNames& card, TUnitSheet& sheet, TUnitSheet& found,
                         TFindings& findings)
    {
        sheet.UiCardRows.push_back({owner, card.Infos.front(), card.Units.front()});
        if (!card.Info)
            findings.push_back(MakeFinding(TCheck::ModCardMissing, {"INFO", owner, JoinedNames(card.Infos)},
                                           {0, card.Infos.front()}));
        if (!card.Unit)
            findings.push_back(MakeFinding(TCheck::ModCardMissing, {"#unit", owner, JoinedNames(card.Units)},
                                           {0, card.Units.front()}));
        if (card.Info && card.Unit)
            found.UiCardRows.push_back({owner, *card.Info, *card.Unit});
    }

    void CheckTexts(const TUnitBlock& unit, const checks::TParsedBlocks& blocks, TFindings& findings) const
    {
        if (unit.Dictionary.empty() || !data_.HasFile(TDataFileKind::UnitText))
            return; // the missing dictionary line or text file has its own finding
        TUnitSheet sheet;
        for (const std::string& key : TextKeys(unit.Dictionary))
            if (const auto lines = data_.FindText(key))
                sheet.UnitTextLines.insert(sheet.UnitTextLines.end(), lines->begin(), lines->end());
        if (!sheet.UnitTextLines.empty()) {
            checks::CheckUnitTextBlock(sheet, blocks, findings);
            return;
        }
        for (const std::string& key : TextKeys(unit.Dictionary))
            findings.push_back(MakeFinding(TCheck::TextKey, {"{" + key + "}"}));
    }

    const TModFolder& mod_;
    TModFiles files_;
    TModData data_;
    TModCheck result_;
    std::set<std::pair<std::string, std::string>> reported_;
};

} // namespace

TModCheck CheckMod(const std::string& root)
{
    const TModFolder mod(root);
    return TModChecker(mod).Run();
}

} // namespace quorin
