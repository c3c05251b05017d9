// quorin extract and quorin check --mod on small mods made here: units that
// share a model, a mercenary, a model with two levels of detail, odd case in
// file names and paths with "\" or through the game's folder.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gamedata/DataFile.h"
#include "tests/cli/QuorinRun.h"
#include "tests/support/TestSupport.h"

namespace quorin {
// Named, not anonymous: the tests of one program may be built as one unit.
namespace mod_cli_test {

using test::TempDir;

// Folder of the example files that MakeMod copies into each mod. QUORIN_EXAMPLES is joined to the
// literal by the compiler, so it has to expand to a string literal.
const std::string Example = QUORIN_EXAMPLES "/hastati/";

// Two model blocks with CRLF line ends. roman_hastati names its textures in three ways: with a
// backslash path, in a case that differs from the file on disk, and through mods/moda, the name
// the source mod's folder gets below. Its two model_flexi lines give two levels of detail.
// merc_hoplite reuses the Julii texture, so one file serves two blocks.
const std::string ModelBattle =
    "; the models\r\n"
    "type                roman_hastati\r\n"
    "skeleton            fs_swordsman, fs_spearman\r\n"
    "texture             romans_julii, data\\models_unit\\textures\\Hastati_Julii.tga\r\n"
    "texture             romans_brutii, mods/moda/data/models_unit/textures/hastati_brutii.tga\r\n"
    "model_flexi         data/models_unit/Hastati_High.cas, 15\r\n"
    "model_flexi         data/models_unit/hastati_low.cas, max\r\n"
    "\r\n"
    "type                merc_hoplite\r\n"
    "skeleton            fs_spearman\r\n"
    "texture             merc, data/models_unit/textures/Hastati_Julii.tga\r\n"
    "model_flexi         data/models_unit/hoplite.cas, max\r\n";

// roman principes reaches the roman_hastati block through Roman_Hastati in another case, so two
// units share one block. merc hoplites is a mercenary owned by slave and macedon. These 15 lines
// are what later line numbers count from.
const std::string UnitDescr = "type             roman hastati\r\n"
                              "dictionary       roman_hastati      ; Hastati\r\n"
                              "soldier          roman_hastati, 40, 0, 1\r\n"
                              "ownership        romans_julii, romans_brutii\r\n"
                              "\r\n"
                              "type             roman principes\r\n"
                              "dictionary       roman_principes\r\n"
                              "soldier          Roman_Hastati, 40, 0, 1\r\n"
                              "ownership        romans_julii\r\n"
                              "\r\n"
                              "type             merc hoplites\r\n"
                              "dictionary       merc_hoplites\r\n"
                              "soldier          merc_hoplite, 30, 0, 1\r\n"
                              "attributes       sea_faring, mercenary_unit\r\n"
                              "ownership        slave, macedon\r\n";

// Gives three keys for each dictionary name. For roman_hastati they are
// {roman_hastati}roman_hastati, {roman_hastati_descr}Long and {roman_hastati_descr_short}Short.
// Leaving a name out of the list leaves all three of its keys missing, and the tests count these
// as text-key findings.
std::string UnitTexts(const std::vector<std::string>& dictionaries)
{
    std::string text;
    for (const std::string& name : dictionaries)
        text += "{" + name + "}" + name + "\r\n{" + name + "_descr}Long\r\n{" + name + "_descr_short}Short\r\n";
    return EncodeDataFile({TDataFileKind::UnitText, text, "\r\n"});
}

// The mod's files by their paths below its root, as the disk spells them.
std::map<std::string, std::string> SourceFiles()
{
    // Each key is a path below the mod root and each value the example file copied there. The
    // spellings differ from those in ModelBattle and UnitDescr. The Julii texture has an
    // upper-case TGA and a .dds suffix, and the Brutii texture is a .tga holding DDS bytes. One
    // card folder is Romans_Julii and one card is #ROMAN_HASTATI. The mercenary's cards sit in
    // merc and mercs.
    return {
        {"data/models_unit/Hastati_High.cas", "hastati.cas"},
        {"data/models_unit/hastati_low.cas", "hastati.cas"},
        {"data/models_unit/hoplite.cas", "hastati.cas"},
        {"data/models_unit/textures/hastati_julii.TGA.dds", "hastati_julii.dds"},
        {"data/models_unit/textures/hastati_brutii.tga", "hastati_brutii.dds"},
        {"data/ui/unit_info/Romans_Julii/roman_hastati_info.tga", "info_julii.tga"},
        {"data/ui/units/romans_julii/#roman_hastati.tga", "unit_julii.tga"},
        {"data/ui/unit_info/romans_brutii/roman_hastati_info.tga", "info_brutii.tga"},
        {"data/ui/units/romans_brutii/#ROMAN_HASTATI.tga", "unit_brutii.tga"},
        {"data/ui/unit_info/Romans_Julii/roman_principes_info.tga", "info_brutii.tga"},
        {"data/ui/units/romans_julii/#roman_principes.tga", "unit_brutii.tga"},
        {"data/ui/unit_info/merc/merc_hoplites_info.tga", "info_julii.tga"},
        {"data/ui/units/mercs/#merc_hoplites.tga", "unit_julii.tga"},
    };
}

// Copies each listed example file to its path, creating its parent folders first, then writes the
// three data files. data/text is created even when files is empty, which also gives data/ to the
// two files written beside it; the first test's target mod, given no files, relies on that.
void MakeMod(const std::string& root, const std::string& modelBattle, const std::string& unitDescr,
             const std::string& texts, const std::map<std::string, std::string>& files)
{
    for (const auto& [path, example] : files) {
        std::filesystem::create_directories(test::Utf8Path(root + "/" + path).parent_path());
        test::WriteFile(root + "/" + path, test::ReadFile(Example + example));
    }
    std::filesystem::create_directories(test::Utf8Path(root + "/data/text"));
    test::WriteFile(root + "/data/descr_model_battle.txt", modelBattle);
    test::WriteFile(root + "/data/export_descr_unit.txt", unitDescr);
    test::WriteFile(root + "/data/text/export_units.txt", texts);
}

void MakeSourceMod(const std::string& root)
{
    MakeMod(root, ModelBattle, UnitDescr, UnitTexts({"roman_hastati", "roman_principes", "merc_hoplites"}),
            SourceFiles());
}

// Parses the run's standard output as JSON, so the run must use --json; nlohmann::json::parse
// throws on any other output.
nlohmann::json Findings(const test::TQuorinRun& run) { return nlohmann::json::parse(run.out)["findings"]; }

// The codes of the errors and warnings, but of the blocks passed over.
std::multiset<std::string> Codes(const nlohmann::json& findings, const std::vector<std::string>& over = {})
{
    std::multiset<std::string> codes;
    // Notes are dropped, and so is any finding whose block is in over. A finding without a block
    // key reads as "", so it is kept unless over holds "". Duplicates stay: three missing keys
    // give text-key three times.
    for (const auto& finding : findings)
        if (finding["severity"] != "note" &&
            std::find(over.begin(), over.end(), finding.value("block", "")) == over.end())
            codes.insert(finding["code"].get<std::string>());
    return codes;
}

TEST(ModCliTest, ExtractedUnitsGoIntoAnotherModWithTheirFilesByteForByte)
{
    TempDir dir;
    const std::string source = dir.File("moda"), target = dir.File("modb");
    MakeSourceMod(source);
    MakeMod(target, "type other\r\nmodel_flexi data/o.cas, max\r\n", "type other\r\n", UnitTexts({"other"}), {});

    // --list prints one tab-separated row per unit; the mercenary's row ends with the file its
    // model block names.
    const auto list = test::RunQuorin({"extract", "--mod", source, "--list"}, dir);
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_NE(list.out.find("merc hoplites\tmerc_hoplites\tmerc_hoplites\tmerc_hoplite\tdata/models_unit/hoplite.cas"),
              std::string::npos)
        << list.out;

    // The second unit of a shared model finds its block in the way, with the same lines.
    const std::vector<std::pair<std::string, bool>> units = {
        {"roman hastati", false}, {"roman principes", true}, {"merc hoplites", false}};
    // Each unit is extracted, checked alone, built into a package and installed into modb, in list
    // order. principes comes after hastati, so its shared block is already in modb and --replace
    // is passed for it.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::string out = dir.File("unit" + std::to_string(i)), package = out + ".quorin";
        const auto extract = test::RunQuorin({"extract", units[i].first, "--mod", source, "-o", out}, dir);
        ASSERT_EQ(extract.code, 0) << extract.err;
        EXPECT_EQ(extract.err, "") << units[i].first;
        // A mercenary's one row of cards in merc and mercs serves every owner.
        const auto check = test::RunQuorin({"check", out + "/unit.toml", "--json"}, dir);
        EXPECT_EQ(Codes(Findings(check)), std::multiset<std::string>()) << check.out;
        const auto build = test::RunQuorin({"build", out + "/unit.toml", "-o", package}, dir);
        ASSERT_EQ(build.code, 0) << build.err;
        std::vector<std::string> install = {"install", package, "--mod", target};
        if (units[i].second)
            install.push_back("--replace");
        const auto installed = test::RunQuorin(install, dir);
        ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
    }
    // Where the model block's lines send each file, from the original. On
    // Windows, where the tests also run, one folder cannot be in two cases.
    const std::map<std::string, std::string> placed = {
        {"data/models_unit/Hastati_High.cas", "data/models_unit/Hastati_High.cas"},
        {"data/models_unit/textures/Hastati_Julii.tga.dds", "data/models_unit/textures/hastati_julii.TGA.dds"},
        {"data/models_unit/textures/hastati_brutii.tga.dds", "data/models_unit/textures/hastati_brutii.tga"},
        {"data/models_unit/hoplite.cas", "data/models_unit/hoplite.cas"},
        {"data/ui/unit_info/romans_julii/roman_hastati_info.tga",
         "data/ui/unit_info/Romans_Julii/roman_hastati_info.tga"},
        {"data/ui/units/romans_brutii/#roman_hastati.tga", "data/ui/units/romans_brutii/#ROMAN_HASTATI.tga"},
        {"data/ui/units/romans_julii/#roman_principes.tga", "data/ui/units/romans_julii/#roman_principes.tga"},
        {"data/ui/unit_info/merc/merc_hoplites_info.tga", "data/ui/unit_info/merc/merc_hoplites_info.tga"},
        {"data/ui/units/mercs/#merc_hoplites.tga", "data/ui/units/mercs/#merc_hoplites.tga"},
    };
    // Each key is where a file lands in modb and each value its source in moda; the bytes must
    // match exactly. The Julii texture, stored as hastati_julii.TGA.dds, lands as
    // Hastati_Julii.tga.dds: its model line's spelling plus .dds. The Brutii .tga likewise gains
    // .dds.
    for (const auto& [to, from] : placed)
        EXPECT_EQ(test::ReadFile(target + "/" + to), test::ReadFile(source + "/" + from)) << to;

    // Whole but for the less detailed model, which a package does not hold.
    const auto check = test::RunQuorin({"check", "--mod", target, "--json"}, dir);
    // over drops the findings of modb's own other unit and model, whose data/o.cas was never
    // written. That leaves hastati_low.cas as the only missing model.
    EXPECT_EQ(Codes(Findings(check), {"unit other", "model other"}), (std::multiset<std::string>{"model-missing"}))
        << check.out;
    EXPECT_NE(check.out.find("data/models_unit/hastati_low.cas"), std::string::npos);
}

TEST(ModCliTest, EachGapIsListedOnceAndTheManifestsCheckNamesIt)
{
    TempDir dir;
    const std::string source = dir.File("moda");
    // gappy_model has one texture that exists and one, for gauls, that does not, and its model
    // file does not exist. The texts hold only {gappy}, and the files give gappy every card but
    // the gauls #unit card. That makes five gaps: model, texture, two text keys and one card.
    MakeMod(
        source,
        ModelBattle +
            "\r\ntype gappy_model\r\nskeleton fs_spearman\r\ntexture romans_julii, "
            "data/models_unit/textures/Hastati_Julii.tga\r\n"
            "texture gauls, data/models_unit/textures/none.tga\r\nmodel_flexi data/models_unit/none.cas, max\r\n",
        UnitDescr +
            "\r\ntype gappy\r\ndictionary gappy\r\nsoldier gappy_model, 1, 0, 1\r\nownership romans_julii, gauls\r\n",
        EncodeDataFile({TDataFileKind::UnitText, "{gappy}Gappy\r\n", "\r\n"}), [] {
            auto files = SourceFiles();
            files["data/ui/unit_info/Romans_Julii/gappy_info.tga"] = "info_julii.tga";
            files["data/ui/units/romans_julii/#gappy.tga"] = "unit_julii.tga";
            files["data/ui/unit_info/gauls/gappy_info.tga"] = "info_julii.tga";
            return files;
        }());
    const std::string out = dir.File("gappy");
    const auto extract = test::RunQuorin({"extract", "gappy", "--mod", source, "-o", out}, dir);
    ASSERT_EQ(extract.code, 0) << extract.err;
    // Extraction still exits 0. It lists each gap once on stderr with every path it tried, the
    // .tga.dds before the .tga.
    EXPECT_EQ(extract.err, "missing: model data/models_unit/none.cas; looked for data/models_unit/none.cas\n"
                           "missing: texture gauls; looked for data/models_unit/textures/none.tga.dds, "
                           "data/models_unit/textures/none.tga\n"
                           "missing: text {gappy_descr}; looked for data/text/export_units.txt\n"
                           "missing: text {gappy_descr_short}; looked for data/text/export_units.txt\n"
                           "missing: #unit card gauls; looked for data/ui/units/gauls/#gappy.tga\n"
                           "5 parts not found; quorin check " +
                               out + "/unit.toml names them too\n");
    const auto check = test::RunQuorin({"check", out + "/unit.toml", "--json"}, dir);
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(Codes(Findings(check)), (std::multiset<std::string>{"model-missing", "texture-unreadable", "text-key",
                                                                  "text-key", "card-unreadable"}))
        << check.out;
    EXPECT_EQ(test::RunQuorin({"extract", "gappy", "--mod", source, "-o", out}, dir).code, 1)
        << "an existing folder is not written over";
    EXPECT_EQ(test::RunQuorin({"extract", "nobody", "--mod", source, "-o", dir.File("x")}, dir).err,
              "The mod has no unit of type \"nobody\" in data/export_descr_unit.txt\n");
}

TEST(ModCliTest, CheckModNamesEachFaultOnceWithItsBlockAndLine)
{
    TempDir dir;
    const std::string clean = dir.File("clean"), faulty = dir.File("faulty");
    MakeSourceMod(clean);
    // Three units over two model blocks, since hastati and principes share roman_hastati.
    const auto cleanCheck = test::RunQuorin({"check", "--mod", clean}, dir);
    EXPECT_EQ(cleanCheck.code, 0) << cleanCheck.out;
    EXPECT_NE(cleanCheck.out.find("3 units, 2 model blocks: 0 errors, 0 warnings"), std::string::npos)
        << cleanCheck.out;

    auto files = SourceFiles();
    files.erase("data/models_unit/textures/hastati_brutii.tga");    // a texture
    files.erase("data/ui/units/romans_julii/#roman_principes.tga"); // a card
    files.erase("data/models_unit/hastati_low.cas");                // a model
    files["data/models_unit/broken.cas"] = "info_julii.tga";        // a model that does not read
    // Each fault is made once. The stray first line gives data-file. The three removed files give
    // model-missing, texture-unreadable and card-unreadable. broken.cas, holding a TGA's bytes,
    // gives model-unreadable. lost names no model (descr-soldier), and ownerless lacks ownership
    // (descr-missing-line). merc_hoplites has no texts, giving three text-key. The missing
    // hastati_low.cas is named once, though three units use its block.
    MakeMod(faulty,
            "stray line\r\n" + ModelBattle +
                "\r\ntype broken\r\nskeleton fs_spearman\r\nmodel_flexi data/models_unit/broken.cas, max\r\n",
            UnitDescr + "\r\ntype lost\r\ndictionary roman_hastati\r\nsoldier no_such_model, 1, 0, 1\r\n"
                        "ownership romans_julii\r\n\r\ntype ownerless\r\ndictionary roman_hastati\r\n"
                        "soldier roman_hastati, 1, 0, 1\r\n",
            UnitTexts({"roman_hastati", "roman_principes"}), files);
    const auto check = test::RunQuorin({"check", "--mod", faulty, "--json"}, dir);
    EXPECT_EQ(check.code, 1);
    const auto findings = Findings(check);
    EXPECT_EQ(Codes(findings), (std::multiset<std::string>{"data-file", "model-missing", "texture-unreadable",
                                                           "model-unreadable", "card-unreadable", "descr-soldier",
                                                           "descr-missing-line", "text-key", "text-key", "text-key"}))
        << check.out;
    for (const auto& finding : findings)
        if (finding["code"] == "descr-soldier") {
            EXPECT_EQ(finding["block"], "unit lost");
            EXPECT_EQ(finding["data_file"], "data/export_descr_unit.txt");
            EXPECT_EQ(finding["line"], 17);
        } else if (finding["code"] == "texture-unreadable") {
            EXPECT_EQ(finding["block"], "model roman_hastati");
            EXPECT_EQ(finding["data_file"], "data/descr_model_battle.txt");
            EXPECT_EQ(finding["line"], 3);
        }
}

TEST(ModCliTest, ExtractAndCheckModRefuseWhatTheyCannotDo)
{
    TempDir dir;
    // nomod is never created, so extract and check both meet a folder with no data files.
    EXPECT_EQ(test::RunQuorin({"extract", "--mod", dir.File("nomod"), "--list"}, dir).err,
              "The mod has no data/export_descr_unit.txt\n");
    EXPECT_EQ(test::RunQuorin({"extract", "x", "--mod", dir.File("nomod")}, dir).code, 2) << "no -o";
    const auto check = test::RunQuorin({"check", "--mod", dir.File("nomod")}, dir);
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.out.find("data/export_descr_unit.txt: error: data/export_descr_unit.txt: The mod has no"),
              std::string::npos)
        << check.out;

    // A data file the mod lacks is one finding, not one for each unit that needs it.
    std::filesystem::create_directories(dir.Path() / "units" / "data");
    // Only export_descr_unit.txt is written, so two of the three data files MakeMod writes are
    // absent. Exactly two data-file codes are expected, and nothing for unit a's model m, its
    // texts or its empty ownership line.
    test::WriteFile(dir.File("units/data/export_descr_unit.txt"),
                    std::string("type a\r\ndictionary a\r\nsoldier m, 1, 0, 1\r\nownership\r\n"));
    const auto units = test::RunQuorin({"check", "--mod", dir.File("units"), "--json"}, dir);
    EXPECT_EQ(Codes(Findings(units)), (std::multiset<std::string>{"data-file", "data-file"})) << units.out;
}

} // namespace mod_cli_test
} // namespace quorin
