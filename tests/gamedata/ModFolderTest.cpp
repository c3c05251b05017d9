/*
 * Checks the mod folder and mod-data layers against temporary folders on disk: caseless lookup of
 * files with either path separator, symbolic links where the system has them, mapping game paths
 * to paths from the mod's root, and candidate places for textures and unit cards. The TModData
 * checks write small unit, model and UTF-16LE text files. They then compare a read of a single
 * unit with a read of the whole mod and check that an encoding fault in one unit's text is
 * reported with its byte offset.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "base/Text.h"
#include "gamedata/ModData.h"
#include "gamedata/ModFolder.h"
#include "tests/support/TestSupport.h"

namespace quorin {
namespace {

TEST(ModFolderTest, FindsFilesAsWindowsDoesWithoutCaseAndWithEitherSeparator)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Data" / "Models_Unit");
    test::WriteFile(dir.File("Data/Models_Unit/Unit.CAS"), std::string("x"));
    const TModFolder mod(test::Utf8Of(dir.Path()));
    // Outer spaces are trimmed and doubled separators collapse. A match returns the name as
    // spelled on disk, except that names with "." or ".." come back as written. A folder never
    // counts as a file, and a path through a file never counts as a folder.
    const struct {
        const char* Named;
        std::optional<std::string> Found;
    } cases[] = {
        {"data/models_unit/unit.cas", "Data/Models_Unit/Unit.CAS"},
        {"DATA\\MODELS_UNIT\\UNIT.cas", "Data/Models_Unit/Unit.CAS"},
        {" /data//models_unit/unit.cas ", "Data/Models_Unit/Unit.CAS"},
        {"data/models_unit", std::nullopt}, // a folder is no file
        {"data/models_unit/other.cas", std::nullopt},
        {"", std::nullopt},
        {"Data/Models_Unit/Unit.CAS", "Data/Models_Unit/Unit.CAS"},
        {"Data/Models_Unit", std::nullopt},
        {"Data/Models_Unit/Unit.CAS/more", std::nullopt}, // a file is no folder
        {"Data/Other/Unit.CAS", std::nullopt},
        {"Data/Models_Unit/unit.cas", "Data/Models_Unit/Unit.CAS"}, // only the file's own folder is listed
        {"Data/Models_Unit/Other.CAS", std::nullopt},
        {"Data/./Models_Unit/Unit.CAS", "Data/./Models_Unit/Unit.CAS"},
        {"Data/Models_Unit/../Models_Unit/Unit.CAS", "Data/Models_Unit/../Models_Unit/Unit.CAS"},
    };
    // Where the system does not tell case apart, a name as written opens the file.
    auto caseless = [](const std::optional<std::string>& path) {
        // Both sides are lowercased, so a caseless system may return the name as written and still
        // match.
        return path ? std::optional(LowerCaseText(*path)) : std::nullopt;
    };
    // The second time from the folders' listings, which the first made.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            const auto found = mod.Find(c.Named);
            EXPECT_EQ(caseless(found), caseless(c.Found)) << c.Named << ", pass " << pass;
            if (found) {
                // PathOf turns the found name into a path on disk, and that path must be a regular
                // file.
                EXPECT_TRUE(std::filesystem::is_regular_file(test::Utf8Path(mod.PathOf(*found)))) << c.Named;
            }
        }
    }
}

#if !defined(_WIN32)
TEST(ModFolderTest, LinksInAListedFolderCountAsWhatTheyName)
{
    namespace fs = std::filesystem;
    test::TempDir dir;
    fs::create_directories(dir.Path() / "Data" / "Cards");
    test::WriteFile(dir.File("Data/Cards/Real.tga"), std::string("x"));
    // The link targets are relative, so they resolve inside Cards. "Gone.tga" points at nothing.
    fs::create_symlink("Real.tga", dir.Path() / "Data" / "Cards" / "Link.TGA");
    fs::create_symlink("Nowhere.tga", dir.Path() / "Data" / "Cards" / "Gone.tga");
    fs::create_directory_symlink("Cards", dir.Path() / "Data" / "Linked");
    const TModFolder mod(test::Utf8Of(dir.Path()));
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"data/cards/link.tga", "Data/Cards/Link.TGA"},
        {"data/linked/real.tga", "Data/Linked/Real.tga"},
        {"data/linked/link.tga", "Data/Linked/Link.TGA"},
        {"data/cards/gone.tga", std::nullopt}, // a link to nothing is no file
        {"data/linked", std::nullopt},
    };
    // Each found name keeps the link's own spelling and the folder path through the link.
    for (const auto& [named, found] : cases)
        EXPECT_EQ(mod.Find(named), found) << named;
}
#endif

TEST(ModFolderTest, PathsThroughTheGamesFolderAreNamedFromTheModsRoot)
{
    // Everything before the first "data" component is dropped, backslashes become slashes, doubled
    // separators collapse, and the case is kept. A path with no data component is returned
    // unchanged.
    EXPECT_EQ(PathInMod("alx/data/models_unit/a.cas"), "data/models_unit/a.cas");
    EXPECT_EQ(PathInMod("mods\\x\\Data\\a.tga"), "Data/a.tga");
    EXPECT_EQ(PathInMod("data/a.cas"), "data/a.cas");
    EXPECT_EQ(PathInMod("elsewhere/a.cas"), "elsewhere/a.cas");
    EXPECT_EQ(PathInMod("data//t///a.cas"), "data/t/a.cas");
    // A .tga name yields its .dds form first, then the name itself. A name already ending in .dds
    // yields only itself.
    EXPECT_EQ(TexturePlaces("data\\t\\a.tga"), (std::vector<std::string>{"data/t/a.tga.dds", "data/t/a.tga"}));
    EXPECT_EQ(TexturePlaces("data/t/a.tga.DDS"), (std::vector<std::string>{"data/t/a.tga.DDS"}));
}

TEST(ModFolderTest, AMercenarysCardsAreLookedForInTheMercenariesFoldersToo)
{
    TUnitBlock unit;
    unit.Dictionary = "merc_x";
    // A unit that is not a mercenary gets one place. Once Mercenary is set, a second place under
    // the merc folders follows, with the unit card prefixed by "#".
    ASSERT_EQ(CardPlaces(unit, "slave").size(), 1u);
    unit.Mercenary = true;
    const auto places = CardPlaces(unit, "slave");
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].Info, "data/ui/unit_info/slave/merc_x_info.tga");
    EXPECT_EQ(places[1].Info, "data/ui/unit_info/merc/merc_x_info.tga");
    EXPECT_EQ(places[1].Unit, "data/ui/units/mercs/#merc_x.tga");
}

TEST(ModFolderTest, OneUnitIsReadWithItsModelBlockAsTheWholeModHasThem)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "data" / "text");
    // Two entries normalise to key b, " B " first and "b" later. The read must keep the first one,
    // whose ownership and mercenary attribute are checked below.
    test::WriteFile(dir.File("data/export_descr_unit.txt"),
                    std::string("type a\r\ndictionary a\r\nsoldier m_a, 10\r\n\r\n; the second\r\n"
                                "type  B \r\ndictionary b\r\nsoldier m_b, 10\r\nownership x, y\r\n"
                                "attributes mercenary_unit\r\n\r\ntype b\r\ndictionary b_again\r\n"));
    test::WriteFile(dir.File("data/descr_model_battle.txt"),
                    std::string("type m_a\r\nskeleton s\r\n\r\ntype M_B\r\nskeleton s2\r\n"
                                "texture x, data/t.tga\r\nmodel_flexi data/b.cas, max\r\ntype m_b\r\n"));
    // Builds UTF-16LE by hand, one ASCII char plus a zero byte per unit.
    std::string text = "\xFF\xFE";
    for (char c : std::string("{a}Ay\r\n{b}Bee\r\n{b_descr}long\r\nmore\r\n"))
        text += {c, '\0'};
    test::WriteFile(dir.File("data/text/export_units.txt"), text);
    const TModFolder mod(test::Utf8Of(dir.Path()));
    // whole reads every entry, while one reads only unit "b" with its model and texts.
    const TModData whole(mod), one(mod, "b");
    // The lookup trims the key and ignores case.
    const TUnitBlock* unit = one.FindUnit(" b ");
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(one.Units.size(), 1u);
    EXPECT_EQ(unit->Lines, whole.FindUnit("b")->Lines);
    EXPECT_EQ(unit->Line, whole.FindUnit("b")->Line);
    EXPECT_EQ(unit->Owners, (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(unit->Mercenary);
    // A count of 2 means the scan stopped after the "type  B" entry and never reached the later
    // "type b".
    EXPECT_EQ(one.UnitEntries, 2u); // the file is read up to the unit's entry, and no further
    ASSERT_EQ(one.Models.size(), 1u);
    // "M_B" comes before the duplicate "type m_b", and only its model_flexi path lands in Models.
    EXPECT_EQ(one.FindModel("m_b")->Lines, whole.FindModel("m_b")->Lines);
    EXPECT_EQ(one.FindModel("m_b")->Models, (std::vector<std::string>{"data/b.cas"}));
    EXPECT_EQ(one.FindModel("m_a"), nullptr);
    EXPECT_EQ(one.TextValue("b"), "Bee");
    EXPECT_EQ(one.FindText("B_DESCR"), (std::vector<std::string>{"{b_descr}long", "more"}));
    EXPECT_EQ(whole.TextValue("a"), "Ay");
    // Only the texts for the unit's own keys are indexed, while the whole read still holds a.
    EXPECT_EQ(one.FindText("a"), std::nullopt); // another unit's text is not indexed
    EXPECT_TRUE(one.Failures.empty());
    // A unit name that no entry has gives no units.
    EXPECT_TRUE(TModData(mod, "none").Units.empty());
}

TEST(ModFolderTest, OneUnitsTextsAreCheckedWhereTheyStand)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "data" / "text");
    test::WriteFile(dir.File("data/export_descr_unit.txt"), std::string("type a\r\ndictionary a\r\n\r\n"
                                                                        "type b\r\ndictionary b\r\n"));
    test::WriteFile(dir.File("data/descr_model_battle.txt"), std::string("type m\r\n"));
    // A lone surrogate in b's text, none in a's.
    std::string text = "\xFF\xFE";
    for (char c : std::string("{a}Ay\r\n{b}B?\r\n"))
        text += c == '?' ? std::string("\x00\xD8", 2) : std::string{c, '\0'};
    test::WriteFile(dir.File("data/text/export_units.txt"), text);
    const TModFolder mod(test::Utf8Of(dir.Path()));
    const TModData a(mod, "a"), b(mod, "b"), whole(mod);
    EXPECT_EQ(a.TextValue("a"), "Ay");
    EXPECT_TRUE(a.Failures.empty());
    // Because b's own text is faulty, its value is empty and the text file counts as absent for b.
    EXPECT_EQ(b.TextValue("b"), "");
    ASSERT_EQ(b.Failures.size(), 1u);
    EXPECT_EQ(b.Failures[0].Message,
              "data/text/export_units.txt is not valid UTF-16LE text: a lone surrogate at byte 24");
    EXPECT_FALSE(b.HasFile(TDataFileKind::UnitText));
    // The whole-mod read reports the same single fault.
    ASSERT_EQ(whole.Failures.size(), 1u);
    EXPECT_EQ(whole.Failures[0].Message, b.Failures[0].Message);

    // A unit file in UTF-16 is refused from its head, a NUL in the unit's own lines there too.
    test::WriteFile(dir.File("data/export_descr_unit.txt"), std::string("\xFF\xFEt\0y\0"));
    const TModData utf16(mod, "a");
    ASSERT_FALSE(utf16.Failures.empty());
    EXPECT_EQ(utf16.Failures[0].Message, "data/export_descr_unit.txt is not 8-bit text (it looks like UTF-16)");
    // The NUL sits after 5000 line feeds, far from the start of the file, yet it gives the same
    // failure and no unit is read.
    test::WriteFile(dir.File("data/export_descr_unit.txt"), std::string(5000, '\n') + std::string("type a\r\nx\0\r\n", 12));
    const TModData nul(mod, "a");
    EXPECT_TRUE(nul.Units.empty());
    ASSERT_FALSE(nul.Failures.empty());
    EXPECT_EQ(nul.Failures[0].Message, utf16.Failures[0].Message);
}

} // namespace
} // namespace quorin
