// The icon reader: BMP entries with their AND mask, 32-bit alpha, PNG
// entries, the choice among entries, and hostile directories and images.

#include <gtest/gtest.h>

#include <functional>

#include <zlib.h>

#include "FormatFixtures.h"
#include "PngFixtures.h"
#include "imaging/ICO.h"

namespace quorin::test {
// Named, not anonymous: the tests of one program may be built as one unit.
namespace ico_test {

// Colours packed with red in the high byte and blue in the low byte, the way Solid32 splits them;
// palette words written from them therefore store blue first.
constexpr std::uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Black = 0;

// One directory entry and the image bytes it points at, either a DIB or a PNG stream.
struct TEntryRecipe {
    int Width;  // 256 is written as 0
    int Height;
    int Bits;
    std::vector<std::uint8_t> Data;
};

// ICONDIR, entries, then the images in order.
std::vector<std::uint8_t> MakeIcon(const std::vector<TEntryRecipe>& entries, int type = 1)
{
    // Writes the directory header (reserved 0, type, entry count), one 16-byte entry per recipe,
    // then every image back to back. Each entry holds width and height masked to a byte, a zero
    // colour count and reserved byte, 1 plane, the bit count, the image size and its offset.
    TBytes f;
    f.U16(0).U16(type).U16(static_cast<std::uint32_t>(entries.size()));
    // Images start right after the directory and follow in entry order. With two entries of 64 and
    // 48 bytes, the first lies at 6 + 32 = 38 and the second at 102; a single entry lands at 22,
    // the offset the hostile cases quote.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const TEntryRecipe& e : entries) {
        f.U8(e.Width & 0xFF).U8(e.Height & 0xFF).U8(0).U8(0).U16(1).U16(e.Bits);
        f.U32(static_cast<std::uint32_t>(e.Data.size())).U32(offset);
        offset += static_cast<std::uint32_t>(e.Data.size());
    }
    for (const TEntryRecipe& e : entries)
        f.Append(e.Data);
    return f.Data;
}

// An icon's DIB: info header with the doubled height, colour table, XOR rows
// and AND rows, both bottom-up and already padded by the caller.
std::vector<std::uint8_t> IconDib(int width, int height, int bits, const std::vector<std::uint32_t>& palette,
                                  const std::vector<std::uint8_t>& xorRows, const std::vector<std::uint8_t>& andRows,
                                  std::uint32_t compression = 0)
{
    // A 40-byte info header: size, width, height doubled to cover the XOR and AND rows, 1 plane,
    // bit count, compression, a zero image size and resolutions, the palette length as colours
    // used, and zero important colours. Palette entries follow as 32-bit little-endian words.
    // Inside a one-entry icon the header starts at 22, so width sits at 26 and height at 30.
    TBytes f;
    f.U32(40).I32(width).I32(height * 2).U16(1).U16(bits).U32(compression).U32(0).I32(0).I32(0);
    f.U32(static_cast<std::uint32_t>(palette.size())).U32(0);
    for (std::uint32_t c : palette)
        f.U32(c);
    f.Append(xorRows).Append(andRows);
    return f.Data;
}

// A solid w x h 32-bit entry of one colour and alpha, with an empty mask.
TEntryRecipe Solid32(int w, int h, std::uint32_t rgb, std::uint8_t alpha = 255)
{
    // Each pixel is blue, green, red, alpha; 32-bit rows need no padding.
    std::vector<std::uint8_t> xorRows;
    for (int i = 0; i < w * h; ++i)
        xorRows.insert(xorRows.end(), {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                                       static_cast<std::uint8_t>(rgb >> 16), alpha});
    // The mask has one bit per pixel and rows padded to 4 bytes, so width 2 gives 4 bytes per row;
    // all-zero bits mask nothing.
    const int maskStride = (w + 31) / 32 * 4;
    return {w, h, 32, IconDib(w, h, 32, {}, xorRows, std::vector<std::uint8_t>(maskStride * h, 0))};
}

// A solid w x h 4-bit entry of colour index 1 (rgb), with an empty mask.
TEntryRecipe Solid4(int w, int h, std::uint32_t rgb)
{
    // Four-bit rows are padded to whole 32-bit words: width 3 gives (12 + 31) / 32 * 4 = 4 bytes.
    const int stride = (w * 4 + 31) / 32 * 4;
    std::vector<std::uint8_t> xorRows(stride * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            xorRows[y * stride + x / 2] |= (x & 1) ? 0x01 : 0x10;
    const int maskStride = (w + 31) / 32 * 4;
    return {w, h, 4, IconDib(w, h, 4, {0, rgb}, xorRows, std::vector<std::uint8_t>(maskStride * h, 0))};
}

std::unique_ptr<TIcon> DecodeIcon(const std::vector<std::uint8_t>& file)
{
    // The icon is created first and then filled in place by Decode.
    auto icon = std::make_unique<TIcon>();
    Decode(*icon, file);
    return icon;
}

TEST(Icon, ClassRecord)
{
    // The class record must carry the name, inherit from TBitmap's record and create an object
    // whose ClassType is TIcon's own record.
    EXPECT_EQ(TIcon::ClassRecord.Name, "TIcon");
    EXPECT_TRUE(TIcon::ClassRecord.InheritsFrom(TBitmap::ClassRecord));
    auto made = TIcon::ClassRecord.Create();
    EXPECT_EQ(&made->ClassType(), &TIcon::ClassRecord);
}

TEST(Icon, FourBitEntryTakesTransparencyFromItsMask)
{
    // Palette 0 black, 1 red, 2 green, 3 blue. Bottom row: red, green with
    // the first masked; top row: blue, red, unmasked.
    const auto dib = IconDib(2, 2, 4, {Black, Red, Green, Blue}, {0x12, 0, 0, 0, 0x31, 0, 0, 0},
                             {0x80, 0, 0, 0, 0x00, 0, 0, 0});
    const auto holder = DecodeIcon(MakeIcon({{2, 2, 4, dib}}));
    const TIcon& icon = *holder;
    EXPECT_EQ(icon.Width(), 2);
    EXPECT_EQ(icon.Height(), 2);
    // A 4-bit entry with a mask comes out as 32 bits with an alpha channel.
    EXPECT_EQ(icon.PixelDepth(), 32);
    EXPECT_TRUE(icon.HasAlphaChannel());
    // Rows are stored bottom-up, so the expected values list the top row first: blue, red, then
    // red, green. The AND byte 0x80 sets the most significant bit, which covers the bottom row's
    // first pixel, and that pixel gets alpha 0.
    EXPECT_EQ(Colours(icon), (std::vector<std::uint32_t>{Blue, Red, Red, Green}));
    EXPECT_EQ(Alphas(icon), (std::vector<int>{255, 255, 0, 255}));
}

// One 2 x 1 32-bit entry: its pixels, the AND row's first byte, and the alphas and depth expected
// after decoding.
struct TAlphaCase {
    const char* Name;
    std::vector<std::uint8_t> Pixels; // two 32-bit pixels, one row
    std::uint8_t Mask;                // the AND row's first byte
    std::vector<int> Alphas;
    int Depth;
};

class IconAlpha : public testing::TestWithParam<TAlphaCase> {};

TEST_P(IconAlpha, ThirtyTwoBitEntries)
{
    const TAlphaCase& c = GetParam();
    // The AND row is padded to 4 bytes; bit 7 of Mask covers the first pixel and bit 6 the second.
    const auto dib = IconDib(2, 1, 32, {}, c.Pixels, {c.Mask, 0, 0, 0});
    const auto holder = DecodeIcon(MakeIcon({{2, 1, 32, dib}}));
    const TIcon& icon = *holder;
    EXPECT_EQ(icon.PixelDepth(), c.Depth);
    EXPECT_EQ(icon.HasAlphaChannel(), c.Depth == 32);
    // Colours come from the bytes in blue, green, red order, so 1, 2, 3 gives 0x030201.
    EXPECT_EQ(Colours(icon), (std::vector<std::uint32_t>{0x030201, 0x060504}));
    EXPECT_EQ(Alphas(icon), c.Alphas);
}

// In OwnAlpha the non-zero alphas are kept even though mask 0xC0 covers both pixels. With all
// alphas zero the mask decides instead, and 0x40 hides only the second pixel. An entry that ends
// up fully opaque is expected at 24 bits with no alpha channel.
INSTANTIATE_TEST_SUITE_P(
    Table, IconAlpha,
    testing::Values(
        // Its own alpha wins over the mask.
        TAlphaCase{"OwnAlpha", {1, 2, 3, 0x80, 4, 5, 6, 0xFF}, 0xC0, {0x80, 255}, 32},
        // All-zero alpha: an old-style icon, drawn by its mask.
        TAlphaCase{"ZeroAlphaUsesMask", {1, 2, 3, 0, 4, 5, 6, 0}, 0x40, {255, 0}, 32},
        // Zero alpha and an empty mask: fully opaque, so 24 bits.
        TAlphaCase{"ZeroAlphaEmptyMaskIsOpaque", {1, 2, 3, 0, 4, 5, 6, 0}, 0x00, {255, 255}, 24},
        TAlphaCase{"OpaqueAlphaIsTwentyFourBit", {1, 2, 3, 255, 4, 5, 6, 255}, 0x00, {255, 255}, 24}),
    [](const testing::TestParamInfo<TAlphaCase>& test) { return std::string(test.param.Name); });

TEST(Icon, MissingMaskMeansOpaque)
{
    // A 24-bit row of 6 bytes padded to 8, with no AND rows at all; the missing mask must not make
    // the decode fail.
    const auto dib = IconDib(2, 1, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0}, {});
    const auto holder = DecodeIcon(MakeIcon({{2, 1, 24, dib}}));
    const TIcon& icon = *holder;
    EXPECT_EQ(icon.PixelDepth(), 24);
    EXPECT_EQ(Colours(icon), (std::vector<std::uint32_t>{0x030201, 0x060504}));
}

// The entries to choose from, plus the width and top-left colour of the one expected to win.
struct TChoiceCase {
    const char* Name;
    std::vector<TEntryRecipe> Entries;
    int Width;
    std::uint32_t Colour;
};

class IconChoice : public testing::TestWithParam<TChoiceCase> {};

TEST_P(IconChoice, LargestThenDeepest)
{
    // Colour(icon, 0, 0) shows which entry was decoded, since each entry has its own colour.
    const auto holder = DecodeIcon(MakeIcon(GetParam().Entries));
    const TIcon& icon = *holder;
    EXPECT_EQ(icon.Width(), GetParam().Width);
    EXPECT_EQ(Colour(icon, 0, 0), GetParam().Colour);
}

// Larger beats deeper: the 4 x 4 32-bit entry wins over the 3 x 3 4-bit one. Among equal sizes the
// deeper entry wins, and among equal entries the first. Solid4(256, 256) is written with width 0
// and must beat the 255 entry, so 0 has to be read as 256.
INSTANTIATE_TEST_SUITE_P(
    Table, IconChoice,
    testing::Values(TChoiceCase{"LargestFirst", {Solid32(4, 4, Red), Solid32(2, 2, Green)}, 4, Red},
                    TChoiceCase{"LargestLast", {Solid32(2, 2, Green), Solid4(3, 3, Blue), Solid32(4, 4, Red)}, 4, Red},
                    TChoiceCase{"DeepestOfEqualSize", {Solid4(3, 3, Blue), Solid32(3, 3, Red), Solid4(2, 2, Green)}, 3, Red},
                    TChoiceCase{"FirstOfEqualEntries", {Solid4(3, 3, Blue), Solid4(3, 3, Green)}, 3, Blue},
                    // A directory width of 0 means 256.
                    TChoiceCase{"ZeroMeans256", {Solid4(255, 255, Green), Solid4(256, 256, Blue)}, 256, Blue}),
    [](const testing::TestParamInfo<TChoiceCase>& test) { return std::string(test.param.Name); });

TEST(Icon, CursorsReadLikeIcons)
{
    // Type 2 in the header must be accepted and decoded like type 1.
    const auto holder = DecodeIcon(MakeIcon({Solid32(2, 2, Green)}, 2));
    const TIcon& icon = *holder;
    EXPECT_EQ(Colour(icon, 1, 1), Green);
}

// ---- PNG entries ----------------------------------------------------------------

struct TPngCase {
    const char* Name;
    // The description that MakePng turns into the bytes stored as the entry's image.
    TPngFixture Png;
    std::vector<std::uint32_t> Colours;
    std::vector<int> Alphas;
    int Depth;
};

class IconPng : public testing::TestWithParam<TPngCase> {};

TEST_P(IconPng, DecodesThroughLibpng)
{
    const TPngCase& c = GetParam();
    // The directory always gives bit count 32; the expected depth is 24 for the fully opaque cases
    // and 32 for those with partial alpha.
    const auto holder = DecodeIcon(MakeIcon({{c.Png.Width, c.Png.Height, 32, MakePng(c.Png)}}));
    const TIcon& icon = *holder;
    EXPECT_EQ(icon.Width(), c.Png.Width);
    EXPECT_EQ(icon.Height(), c.Png.Height);
    EXPECT_EQ(icon.PixelDepth(), c.Depth);
    EXPECT_EQ(icon.HasAlphaChannel(), c.Depth == 32);
    EXPECT_EQ(Colours(icon), c.Colours);
    EXPECT_EQ(Alphas(icon), c.Alphas);
}

TPngFixture Rgba3x2()
{
    // RGBA rows listed top row first; the blue pixel has alpha 0 yet must keep its colour, and the
    // green one has alpha 128.
    TPngFixture s;
    s.Width = 3;
    s.Height = 2;
    s.Rows = {{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0}, {1, 2, 3, 4, 10, 20, 30, 255, 200, 100, 50, 255}};
    return s;
}

TPngFixture Rgb2x1()
{
    // Colour type RGB has no alpha, so the entry is expected to decode as opaque 24 bits.
    TPngFixture s;
    s.Width = 2;
    s.ColourType = PNG_COLOR_TYPE_RGB;
    s.Rows = {{9, 8, 7, 250, 128, 3}};
    return s;
}

TPngFixture Grey16Bit()
{
    // Each 16-bit grey sample is big-endian, and the expected values keep its high byte: 0xABCD
    // gives 0xABABAB and 0x1234 gives 0x121212.
    TPngFixture s;
    s.Width = 2;
    s.ColourType = PNG_COLOR_TYPE_GRAY;
    s.BitDepth = 16;
    s.Rows = {{0xAB, 0xCD, 0x12, 0x34}};
    return s;
}

TPngFixture PaletteWithTransparency()
{
    // Four 2-bit indices fit in one byte, first pixel in the high bits. The alpha list covers only
    // the first three palette entries, so index 3 is expected at 255; index 1 keeps its green at
    // alpha 0.
    TPngFixture s;
    s.Width = 4;
    s.ColourType = PNG_COLOR_TYPE_PALETTE;
    s.BitDepth = 2;
    s.Palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {7, 7, 7}};
    s.PaletteAlpha = {255, 0, 99};
    s.Rows = {{0b00011011}}; // indices 0, 1, 2, 3
    return s;
}

TPngFixture Interlaced()
{
    // Same pixels as Rgba3x2 but interlaced, so the expected colours and alphas are identical.
    TPngFixture s = Rgba3x2();
    s.Interlaced = true;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IconPng,
    testing::Values(TPngCase{"Rgba", Rgba3x2(), {Red, Green, Blue, 0x010203, 0x0A141E, 0xC86432}, {255, 128, 0, 4, 255, 255}, 32},
                    TPngCase{"Interlaced", Interlaced(), {Red, Green, Blue, 0x010203, 0x0A141E, 0xC86432}, {255, 128, 0, 4, 255, 255}, 32},
                    TPngCase{"OpaqueRgb", Rgb2x1(), {0x090807, 0xFA8003}, {255, 255}, 24},
                    TPngCase{"Grey16Bit", Grey16Bit(), {0xABABAB, 0x121212}, {255, 255}, 24},
                    TPngCase{"PaletteTrns", PaletteWithTransparency(), {Red, Green, Blue, 0x070707}, {255, 0, 99, 255}, 32}),
    [](const testing::TestParamInfo<TPngCase>& test) { return std::string(test.param.Name); });

// ---- hostile files ----------------------------------------------------------------

std::vector<std::uint8_t> OneEntry() { return MakeIcon({Solid32(2, 2, Red)}); }

// Lets a case overwrite single fields of a built file through TBytes, then returns the edited
// bytes.
std::vector<std::uint8_t> Changed(std::vector<std::uint8_t> file, std::function<void(TBytes&)> change)
{
    TBytes f{std::move(file)};
    change(f);
    return f.Data;
}

// Rewrites a PNG chunk's CRC after its data were changed.
void FixCrc(std::vector<std::uint8_t>& png, std::size_t chunkAt)
{
    // A PNG chunk is a big-endian length, a 4-byte type, the data and a CRC. The CRC covers the
    // type and data, length + 4 bytes from chunkAt + 4, and is stored big-endian right after the
    // data, at chunkAt + 8 + length.
    const std::uint32_t length = (png[chunkAt] << 24) | (png[chunkAt + 1] << 16) | (png[chunkAt + 2] << 8) | png[chunkAt + 3];
    const std::uint32_t crc = static_cast<std::uint32_t>(
        ::crc32(0, png.data() + chunkAt + 4, static_cast<unsigned>(length + 4)));
    for (int i = 0; i < 4; ++i)
        png[chunkAt + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

// A PNG entry whose IHDR claims another size.
std::vector<std::uint8_t> PngClaiming(std::uint32_t width, std::uint32_t height)
{
    // The IHDR chunk follows the 8-byte signature at offset 8, so its width is at bytes 16 to 19
    // and its height at 20 to 23, both big-endian. Recomputing the CRC lets the decode reach the
    // size checks instead of failing on the checksum. The directory entry claims 0 x 0.
    std::vector<std::uint8_t> png = MakePng(Rgba3x2());
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    FixCrc(png, 8);
    return MakeIcon({{0, 0, 32, png}});
}

// File builds the bytes when the test runs; Message is the full text expected from the failure.
struct THostileCase {
    const char* Name;
    std::function<std::vector<std::uint8_t>()> File;
    std::string Message;
};

class IconHostile : public testing::TestWithParam<THostileCase> {};

TEST_P(IconHostile, FailsWithAClearMessage)
{
    TIcon icon;
    EXPECT_EQ(MessageOf([&] { Decode(icon, GetParam().File()); }), GetParam().Message);
}

// In OneEntry the entry count is at 4, the image size at 14 and the offset at 18; the 64-byte
// image starts at 22, so its width field is at 26 and its height field at 30. SizePastEnd asks for
// one byte more than the file holds, and OffsetAndSizeWrap sets both fields to the largest 32-bit
// value, so their sum overflows 32 bits. DibPixelsCut widens the image to 4, which needs 32 XOR
// bytes where only 24 remain. DibHeightOne halves to height 0, and DibHuge's height field of
// 200000 halves to 100000.
INSTANTIATE_TEST_SUITE_P(
    Table, IconHostile,
    testing::Values(
        THostileCase{"Empty", [] { return std::vector<std::uint8_t>{}; }, "Invalid icon file: header truncated"},
        THostileCase{"Reserved", [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU16(0, 1); }); },
                     "Invalid icon file: not an icon (reserved 1, type 1)"},
        THostileCase{"Type3", [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU16(2, 3); }); },
                     "Invalid icon file: not an icon (reserved 0, type 3)"},
        THostileCase{"NoEntries", [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU16(4, 0); }); },
                     "Invalid icon file: no images"},
        THostileCase{"DirectoryCut", [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU16(4, 500); }); },
                     "Invalid icon file: directory of 500 entries truncated"},
        THostileCase{"OffsetPastEnd", [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU32(18, 5000); }); },
                     "Invalid icon file: image 0 (offset 5000, size 64) lies outside the file"},
        THostileCase{"SizePastEnd", [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU32(14, 65); }); },
                     "Invalid icon file: image 0 (offset 22, size 65) lies outside the file"},
        THostileCase{"SizeZero", [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU32(14, 0); }); },
                     "Invalid icon file: image 0 (offset 22, size 0) lies outside the file"},
        THostileCase{"OffsetAndSizeWrap",
                     [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU32(14, 0xFFFFFFFF); f.PutU32(18, 0xFFFFFFFF); }); },
                     "Invalid icon file: image 0 (offset 4294967295, size 4294967295) lies outside the file"},
        THostileCase{"SecondEntryBad",
                     [] {
                         // The second image's offset field is at 6 + 16 + 12; the error names
                         // image 1 and its size of 48 bytes, which is 40 + 4 + 4 for a 1 x 1
                         // 32-bit entry.
                         auto file = MakeIcon({Solid32(2, 2, Red), Solid32(1, 1, Green)});
                         return Changed(file, [](TBytes& f) { f.PutU32(6 + 16 + 12, 100000); });
                     },
                     "Invalid icon file: image 1 (offset 100000, size 48) lies outside the file"},
        THostileCase{"DibHeaderSize", [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU32(22, 0); }); },
                     "Invalid icon file: unsupported header size 0"},
        THostileCase{"DibHuge",
                     [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU32(26, 100000); f.PutU32(30, 200000); }); },
                     "Invalid icon file: picture too large (100000 x 100000)"},
        THostileCase{"DibPixelsCut", [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU32(26, 4); }); },
                     "Invalid icon file: pixel data truncated (24 of 32 bytes)"},
        THostileCase{"DibHeightOne", [] { return Changed(OneEntry(), [](TBytes& f) { f.PutU32(30, 1); }); },
                     "Invalid icon file: height is zero"},
        THostileCase{"DibCompressed",
                     [] { return MakeIcon({{2, 1, 8, IconDib(2, 1, 8, {0}, {2, 0, 0, 1}, {}, 1)}}); },
                     "Invalid icon file: compressed icon images are not supported"},
        THostileCase{"PngCut",
                     [] {
                         auto png = MakePng(Rgba3x2());
                         // Dropping the last 20 bytes cuts off the end of the stream, so the
                         // decoder runs out of data.
                         png.resize(png.size() - 20);
                         return MakeIcon({{3, 2, 32, png}});
                     },
                     "Invalid icon file: PNG data ended early"},
        THostileCase{"PngBadCrc",
                     [] {
                         auto png = MakePng(Rgba3x2());
                         // Byte 17 lies in IHDR's width field; flipping one of its bits leaves the
                         // stored CRC stale.
                         png[17] ^= 1;
                         return MakeIcon({{3, 2, 32, png}});
                     },
                     "Invalid icon file: IHDR: CRC error"},
        THostileCase{"PngHuge", [] { return PngClaiming(100000, 100000); },
                     "Invalid icon file: PNG image too large (100000 x 100000)"},
        THostileCase{"PngMoreThanItsDataHolds", [] { return PngClaiming(10000, 10000); },
                     "Invalid icon file: PNG image larger than its data can hold"}),
    [](const testing::TestParamInfo<THostileCase>& test) { return std::string(test.param.Name); });

// Decodes every proper prefix of three icons. A prefix may decode or throw, but any
// EInvalidGraphic must start with the icon prefix, and any other exception escapes and fails the
// test.
TEST(Icon, EveryTruncationFailsCleanly)
{
    const std::vector<std::vector<std::uint8_t>> files{
        MakeIcon({Solid4(3, 3, Blue), Solid32(2, 2, Red)}), MakeIcon({{3, 2, 32, MakePng(Rgba3x2())}}),
        MakeIcon({{4, 1, 32, MakePng(PaletteWithTransparency())}})};
    for (const auto& file : files) {
        for (std::size_t size = 0; size < file.size(); ++size) {
            // Sizes run from 0 up to one byte short of the full file.
            std::vector<std::uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
            TIcon icon;
            try {
                Decode(icon, prefix);
            } catch (const EInvalidGraphic& e) {
                EXPECT_EQ(std::string(e.what()).rfind("Invalid icon file: ", 0), 0u) << e.what();
            }
        }
    }
}

} // namespace ico_test
} // namespace quorin::test
