/*
 * Runs quorin picture on files made in a fresh temporary folder and judges each result by its
 * bytes, or by decoding it again with the library's own readers. SetUp writes three inputs before
 * every test, and Quorin runs each command in that folder. U32At and FourCC read the DDS header
 * directly: after the four-byte "DDS " magic, the mipmap count sits at byte 28 and the compression
 * code at byte 84. Runs that must fail are judged by exit code, by message and by a folder listing
 * that must not change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/DDS.h"
#include "imaging/DDSWriter.h"
#include "imaging/PngReader.h"
#include "imaging/PngWriter.h"
#include "imaging/TGA.h"
#include "imaging/TGAWriter.h"
#include "tests/cli/QuorinRun.h"
#include "tests/imaging/dds/DdsBuilder.h"
#include "tests/support/TestPictures.h"
#include "tests/support/TestSupport.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::MakePicture;
using test::Painted;
using test::TBgra;

class PictureCliTest : public ::testing::Test {
protected:
    test::TempDir dir;

    test::TQuorinRun Quorin(const std::vector<std::string>& args) { return test::RunQuorin(args, dir); }

    // A 64 x 32 texture and a card, written by the library's own writers.
    void SetUp() override
    {
        WritePng(*MakePicture(64, 32, false, Painted), dir.File("opaque.png"), false);
        WritePng(*MakePicture(64, 32, true, Painted), dir.File("alpha.png"), true);
        WriteTGA(*MakePicture(40, 52, true, Painted), dir.File("card.tga"), false);
    }
};

// Reads a little-endian 32-bit value; at() throws if the file is shorter than offset + 4. The top
// byte is widened to uint32_t before the shift by 24, so a byte of 0x80 or more cannot overflow
// int.
std::uint32_t U32At(const Bytes& file, std::size_t offset)
{
    return file.at(offset) | file.at(offset + 1) << 8 | file.at(offset + 2) << 16 | std::uint32_t{file.at(offset + 3)} << 24;
}

std::string FourCC(const Bytes& file)
{
    // Gives an empty string for a file too short to hold bytes 84 to 87, so the comparison fails
    // instead of reading past the end.
    return file.size() < 88 ? std::string() : std::string(reinterpret_cast<const char*>(&file[84]), 4);
}

TEST_F(PictureCliTest, TheOutputsExtensionNamesTheFormat)
{
    struct TCase {
        std::vector<std::string> Args;
        std::string FourCC; // for .dds output
        std::uint32_t Levels;
    };
    // Levels follow the longer side halved down to 1. For 64 x 32 that is 64, 32, 16, 8, 4, 2, 1:
    // seven levels. For the 40 x 52 card it is 52, 26, 13, 6, 3, 1: six levels. Without --format,
    // opaque input becomes DXT1 and input with alpha becomes DXT5; --format overrides either way.
    // The upper-case .DDS still names DDS.
    const TCase cases[] = {
        {{dir.File("opaque.png"), dir.File("o.dds")}, "DXT1", 7},
        {{dir.File("alpha.png"), dir.File("o.dds")}, "DXT5", 7},
        {{dir.File("alpha.png"), dir.File("o.dds"), "--format", "dxt1", "--quality", "fast"}, "DXT1", 7},
        {{dir.File("opaque.png"), dir.File("o.dds"), "--format", "dxt5", "--mipmaps", "none"}, "DXT5", 1},
        {{dir.File("card.tga"), dir.File("o.DDS"), "--quality", "best"}, "DXT5", 6},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"picture"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto run = Quorin(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const Bytes file = test::ReadFile(c.Args[1]);
        EXPECT_EQ(FourCC(file), c.FourCC);
        EXPECT_EQ(U32At(file, 28), c.Levels);
        EXPECT_NE(run.out.find("as " + c.FourCC), std::string::npos) << run.out;
        // Each case's output is removed, so the next case starts with no file at that path.
        fs::remove(c.Args[1]);
    }

    // A card: 32-bit, bottom-left, plain or run-length; back through the TGA decoder.
    for (bool runLength : {false, true}) {
        std::vector<std::string> args{"picture", dir.File("alpha.png"), dir.File("card.out.tga")};
        if (runLength)
            args.push_back("--rle");
        ASSERT_EQ(Quorin(args).code, 0);
        const Bytes file = test::ReadFile(dir.File("card.out.tga"));
        // Byte 2 of a TGA header is its image type: 2 for uncompressed true colour, 10 for
        // run-length encoded.
        EXPECT_EQ(file.at(2), runLength ? 10 : 2);
        TTGAImage card;
        card.DecodeTGA(file);
        EXPECT_EQ(test::RgbPsnr(card, *MakePicture(64, 32, true, Painted)), 99);
        // Pixel 7 of row 5 begins 4 * 7 bytes into the row. Its byte 3 is compared with component
        // 3 of the painted colour, besides RgbPsnr's comparison above.
        EXPECT_EQ(card.RowAddress(5)[4 * 7 + 3], Painted(7, 5)[3]);
    }

    // PNG as before, and back.
    ASSERT_EQ(Quorin({"picture", dir.File("card.tga"), dir.File("card.png")}).code, 0);
    TBitmap png;
    DecodePngBytes(test::ReadFile(dir.File("card.png")), png);
    EXPECT_EQ(test::RgbPsnr(png, *MakePicture(40, 52, true, Painted)), 99);
    EXPECT_TRUE(png.HasAlphaChannel());
}

TEST_F(PictureCliTest, AddingMipmapsToAFinishedTextureInPlaceKeepsItsTopLevel)
{
    const auto texture = dir.File("texture.dds");
    ASSERT_EQ(Quorin({"picture", dir.File("alpha.png"), texture, "--mipmaps", "none"}).code, 0);
    const Bytes bare = test::ReadFile(texture);
    const auto run = Quorin({"picture", texture, texture});
    ASSERT_EQ(run.code, 0) << run.err;
    // The bare file has one level, and 64 x 32 needs seven, so one is kept and six are made.
    // Everything from byte 128 on (past the magic and the 124-byte header) is compared. This shows
    // the top level's bytes were carried over, not encoded again.
    EXPECT_NE(run.out.find("1 kept as they were, 6 made"), std::string::npos) << run.out;
    const Bytes full = test::ReadFile(texture);
    EXPECT_EQ(U32At(full, 28), 7u);
    ASSERT_GT(full.size(), bare.size());
    EXPECT_TRUE(std::equal(bare.begin() + 128, bare.end(), full.begin() + 128));
    // Writing over the input leaves no other file behind in the folder.
    EXPECT_EQ(test::EntriesOf(dir.Path()), (std::vector<std::string>{"alpha.png", "card.tga", "opaque.png", "texture.dds"}));

    // Another format asked for: decoded and encoded again.
    ASSERT_EQ(Quorin({"picture", texture, dir.File("other.dds"), "--format", "dxt1"}).code, 0);
    EXPECT_EQ(FourCC(test::ReadFile(dir.File("other.dds"))), "DXT1");
}

// A DDS given is judged by its header and size as the decoder judges it; a
// layout other than DXT1 and DXT5 is decoded whole and encoded.
TEST_F(PictureCliTest, EveryDdsLayoutBecomesATextureOrItsDecodersMessage)
{
    using test::DdsBuilder;
    // Block sizes fix the data lengths. A 4 x 4 DXT3 picture is one 16-byte block. An 8 x 8 DXT1
    // picture is four 8-byte blocks, 32 bytes. An 8 x 8 DXT5 picture is four 16-byte blocks, 64
    // bytes, of which short.dds gives 63. grey is 4 x 4 pixels of 4 bytes for the 32-bit
    // uncompressed layout.
    Bytes grey(4 * 4 * 4, 0x80);
    const struct {
        const char* Name;
        Bytes File;
        std::string Said; // on the output, or the message
        int Code;
    } cases[] = {
        {"uncompressed.dds", DdsBuilder(4, 4).Uncompressed(32, 0xFF0000, 0xFF00, 0xFF).Data(grey).Bytes(),
         "(4x4) written to", 0},
        {"dxt3.dds", DdsBuilder(4, 4).Compressed("DXT3", 16).Data(Bytes(16, 0xFF)).Bytes(), "(4x4) written to", 0},
        {"dxt1.dds", DdsBuilder(8, 8).Compressed("DXT1", 32).Data(Bytes(32, 0x11)).Bytes(), "(8x8) written to", 0},
        {"short.dds", DdsBuilder(8, 8).Compressed("DXT5", 64).Data(Bytes(63)).Bytes(), "short.dds: ", 1},
        {"ati2.dds", DdsBuilder(4, 4).Compressed("ATI2", 16).Data(Bytes(16)).Bytes(), "ati2.dds: ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string in = dir.File(c.Name), out = dir.File(std::string("out-") + c.Name);
        test::WriteFile(in, c.File);
        const auto run = Quorin({"picture", in, out});
        EXPECT_EQ(run.code, c.Code) << run.err;
        // For a refused input the expected text comes from TDDSImage itself. The command must
        // print the path, ": " and exactly the decoder's message, and must create no output file.
        if (c.Code != 0) {
            TDDSImage decoder;
            std::string decoders;
            try {
                decoder.DecodeDDS(c.File);
            } catch (const EDDSException& e) {
                decoders = e.Message();
            }
            ASSERT_FALSE(decoders.empty());
            EXPECT_EQ(run.err, in + ": " + decoders + "\n");
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        EXPECT_NE(run.out.find(c.Said), std::string::npos) << run.out;
        TDDSImage written;
        const Bytes file = test::ReadFile(out);
        written.DecodeDDS(file);
        // Bytes 16 to 19 of the input hold its width, so the output keeps the input's size.
        EXPECT_EQ(written.Width(), static_cast<int>(U32At(c.File, 16)));
        EXPECT_GT(U32At(file, 28), 1u); // with its mipmaps
    }
}

TEST_F(PictureCliTest, SidesThatAreNoPowersOfTwoAreWrittenWithAWarning)
{
    WritePng(*MakePicture(300, 64, false, Painted), dir.File("wide.png"), false);
    const auto run = Quorin({"picture", dir.File("wide.png"), dir.File("wide.dds")});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.err.find("warning: " + dir.File("wide.dds") + " is 300 x 64 pixels"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("256 or 512 wide, 64 high"), std::string::npos) << run.err;
    // The longer side gives 300, 150, 75, 37, 18, 9, 4, 2, 1: nine levels, written despite the
    // warning.
    EXPECT_EQ(U32At(test::ReadFile(dir.File("wide.dds")), 28), 9u);
}

TEST_F(PictureCliTest, BadInputGetsAMessageNamingTheFileAndNothingIsWritten)
{
    // damaged.png starts like a PNG signature and then breaks off; damaged.dds is the magic and
    // one byte.
    test::WriteFile(dir.File("damaged.png"), Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    test::WriteFile(dir.File("damaged.dds"), Bytes{'D', 'D', 'S', ' ', 0});
    Bytes empty(18, 0); // no image data
    // Byte 16 of a TGA header is its pixel depth, 32 here; width and height stay 0.
    empty[16] = 32;
    test::WriteFile(dir.File("empty.tga"), empty);
    Bytes huge(18, 0);
    huge[2] = 2;
    huge[12] = huge[13] = huge[14] = huge[15] = 0xFF; // 65535 x 65535
    huge[16] = 32;
    test::WriteFile(dir.File("huge.tga"), huge);
    // Every case must leave this listing exactly as it is: no output and no partial or temporary
    // file. damaged.dds must not be written over when it is both input and output.
    const auto before = test::EntriesOf(dir.Path());
    struct TCase {
        std::vector<std::string> Args;
        int Code;
        std::string Message;
    };
    const std::string out = dir.File("out.dds");
    // Exit 1 is for a file that cannot be opened, decoded or created. Exit 2 is for a command line
    // naming an unknown output extension, an option of another output format, or a value outside
    // an option's set. Standard output stays empty in every case.
    const TCase cases[] = {
        {{dir.File("missing.png"), out}, 1, "Cannot open file " + dir.File("missing.png")},
        {{dir.File("damaged.png"), out}, 1, dir.File("damaged.png") + ": "},
        {{dir.File("damaged.dds"), out}, 1, dir.File("damaged.dds") + ": Invalid DDS file"},
        {{dir.File("damaged.dds"), dir.File("damaged.dds")}, 1, dir.File("damaged.dds") + ": Invalid DDS file"},
        {{dir.File("empty.tga"), out}, 1, dir.File("empty.tga") + ": the picture is empty"},
        {{dir.File("empty.tga"), dir.File("out.png")}, 1, dir.File("empty.tga") + ": the picture is empty"},
        {{dir.File("huge.tga"), out}, 1, dir.File("huge.tga") + ": TGA picture too large"},
        {{dir.File("opaque.png"), dir.File("no/such/out.dds")}, 1, "Cannot create file " + dir.File("no/such/out.dds")},
        {{dir.File("opaque.png"), dir.File("out.jpg")}, 2, "Unknown output extension (.jpg) of " + dir.File("out.jpg")},
        {{dir.File("opaque.png"), dir.File("out")}, 2, "Unknown output extension (none) of " + dir.File("out")},
        {{dir.File("opaque.png"), out, "--rle"}, 2, "--rle applies to .tga output only, not to " + out},
        {{dir.File("opaque.png"), dir.File("out.tga"), "--format", "dxt5"}, 2, "--format applies to .dds output only"},
        {{dir.File("opaque.png"), dir.File("out.png"), "--mipmaps", "none"}, 2, "--mipmaps applies to .dds output only"},
        {{dir.File("opaque.png"), dir.File("out.tga"), "--quality", "best"}, 2, "--quality applies to .dds output only"},
        {{dir.File("opaque.png"), out, "--format", "dxt3"}, 2, "--format: dxt3 not in {dxt1,dxt5,auto}"},
        {{dir.File("opaque.png"), out, "--quality", "slow"}, 2, "--quality: slow not in {fast,normal,best}"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"picture"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto run = Quorin(args);
        EXPECT_EQ(run.code, c.Code) << run.err;
        EXPECT_NE(run.err.find(c.Message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(test::EntriesOf(dir.Path()), before) << run.err;
    }
    EXPECT_EQ(test::ReadFile(dir.File("damaged.dds")), (Bytes{'D', 'D', 'S', ' ', 0}));
}

} // namespace
} // namespace quorin
