/*
 * Reads DDS pictures into a 32-bit bitmap and judges DDS headers without decoding them. Decode
 * reads the 128-byte header and checks it with HeaderProblem. Files without a FourCC then go to
 * DecodeUncompressed, which scales each masked channel to 8 bits; DXT1, DXT3 and DXT5 go to
 * DecodeBlocks, which unpacks straight into the bitmap when its rows lie back to back.
 * InspectDDSHeader and InspectDDSLayout apply the same checks to a header buffer and a file size,
 * returning an error text instead of throwing. InspectDDSLayout also counts the mipmap levels the
 * bytes hold, which DecodeStoredMipmaps decodes as separate images.
 */
#include "DDS.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "ByteReader.h"
#include "DXTC.h"
#include "FileFormats.h"
#include "StreamBytes.h"
#include "base/RuntimeText.h"

namespace quorin {

namespace {

// The factory the class record holds: it makes an empty TDDSImage for the format list to fill.
std::unique_ptr<TGraphic> CreateDDS() { return std::make_unique<TDDSImage>(); }

constexpr std::string_view InvalidFile = "Invalid DDS file";
constexpr std::string_view UnsupportedCaps = "Unsupported DDSCAPS settings";
constexpr std::string_view UnsupportedCompression = "Unsupported compression type: %s";

// The 4 magic bytes plus the 124-byte header that follows them; all field offsets below count from
// the file's first byte.
constexpr std::size_t DdsHeaderSize = 128;
constexpr std::uint32_t AlphaPixelsFlag = 0x1;
constexpr std::uint32_t FourCCFlag = 0x4;
constexpr std::uint32_t TextureCap = 0x1000;

// Only the fields this code reads, each at the offset ReadHeader takes it from.
struct TDDSHeader {
    std::array<std::uint8_t, 4> Magic{};
    std::uint32_t Height = 0;
    std::uint32_t Width = 0;
    std::uint32_t LinearSize = 0;
    std::uint32_t FormatFlags = 0;
    std::array<std::uint8_t, 4> FourCC{};
    std::uint32_t RGBBitCount = 0;
    std::uint32_t RedMask = 0;
    std::uint32_t GreenMask = 0;
    std::uint32_t BlueMask = 0;
    std::uint32_t AlphaMask = 0;
    std::uint32_t Caps = 0;
};

// A file too short to hold the whole header is no DDS file.
TDDSHeader ReadHeader(bytes::TCursor& input)
{
    std::array<std::uint8_t, DdsHeaderSize> raw{};
    if (input.Read(raw.data(), DdsHeaderSize) != DdsHeaderSize)
        throw EDDSException(std::string(InvalidFile));
    TDDSHeader header;
    std::memcpy(header.Magic.data(), &raw[0], 4);
    // Height comes before width in the header. The pixel-format block starts at offset 76, so its
    // flags sit at 80 and its FourCC at 84.
    header.Height = bytes::U32(&raw[12]);
    header.Width = bytes::U32(&raw[16]);
    header.LinearSize = bytes::U32(&raw[20]);
    header.FormatFlags = bytes::U32(&raw[80]);
    std::memcpy(header.FourCC.data(), &raw[84], 4);
    header.RGBBitCount = bytes::U32(&raw[88]);
    header.RedMask = bytes::U32(&raw[92]);
    header.GreenMask = bytes::U32(&raw[96]);
    header.BlueMask = bytes::U32(&raw[100]);
    header.AlphaMask = bytes::U32(&raw[104]);
    header.Caps = bytes::U32(&raw[108]);
    return header;
}

enum class TBlockFormat { None, DXT1, DXT3, DXT5 };

TBlockFormat BlockFormatOf(const std::array<std::uint8_t, 4>& fourCC)
{
    auto is = [&](const char* code) { return std::memcmp(fourCC.data(), code, 4) == 0; };
    // Any other code gives None, which Decode throws on and InspectDDSHeader reports.
    return is("DXT1") ? TBlockFormat::DXT1 : is("DXT3") ? TBlockFormat::DXT3 : is("DXT5") ? TBlockFormat::DXT5 : TBlockFormat::None;
}

// The FourCC as text, ending early at a zero byte.
std::string FourCCText(const std::array<std::uint8_t, 4>& fourCC)
{
    std::string text;
    for (std::uint8_t c : fourCC) {
        if (c == 0)
            break;
        text += static_cast<char>(c);
    }
    return text;
}

[[noreturn]] void Fail(std::string_view message)
{
    throw EDDSException(std::string(message));
}

// The judgements of a header, for decoding and for inspecting alike: each
// gives why it refuses the file, or nothing.
std::string HeaderProblem(const TDDSHeader& header)
{
    // The magic is checked first, so a non-DDS file is never judged by its caps or size.
    if (std::memcmp(header.Magic.data(), "DDS ", 4) != 0)
        return std::string(InvalidFile);
    if ((header.Caps & TextureCap) == 0)
        return std::string(UnsupportedCaps);
    // Refused before anything is sized or allocated.
    if (!PictureSizeFits(header.Width, header.Height))
        return "DDS picture too large (" + std::to_string(header.Width) + " x " + std::to_string(header.Height) +
               " pixels)";
    // An empty text means no problem; FailOn and the Inspect functions test for it.
    return {};
}

// Uncompressed pixels: whole bytes each, and no more rows than the data holds.
std::string UncompressedProblem(std::uint32_t bitCount, int width, int height, std::int64_t bytesLeft)
{
    // Fewer than 8 bits leave no whole byte per pixel.
    if (bitCount < 8)
        return std::string(InvalidFile);
    const std::int64_t rowBytes = std::int64_t{bitCount / 8} * width; // below 2^29 * 2^31
    // Dividing the bytes by the height avoids multiplying rowBytes by it, and for whole numbers
    // the test is the same as rowBytes * height > bytesLeft. Example: 24 bits, width 100, height
    // 50 gives rowBytes 300; with 14999 bytes left, 14999 / 50 = 299 < 300, so the file is
    // refused. A height of 0 is never refused here.
    if (height > 0 && rowBytes > bytesLeft / height)
        return std::string(InvalidFile);
    return {};
}

// The bytes a block grid of width x height needs.
std::int64_t BlockBytes(int dxt, int width, int height)
{
    const std::int64_t blockBytes = dxt == 1 ? 8 : 16;
    // The grid rounds both sides up to whole 4x4 blocks. Example: DXT1 at 5 x 3 gives 2 blocks
    // across, 1 down and 16 bytes.
    return (std::int64_t{width} + 3) / 4 * ((std::int64_t{height} + 3) / 4) * blockBytes;
}

std::string BlocksProblem(int dxt, int width, int height, std::uint32_t linearSize, std::int64_t bytesLeft)
{
    // LinearSize may exceed the grid, as long as the file holds it; DecodeBlocks skips the excess.
    if (linearSize < BlockBytes(dxt, width, height) || linearSize > bytesLeft)
        return std::string(InvalidFile);
    return {};
}

void FailOn(const std::string& problem)
{
    if (!problem.empty())
        throw EDDSException(problem);
}

int DxtNumber(TBlockFormat format)
{
    // Called only with a recognised format; None would map to 5.
    return format == TBlockFormat::DXT1 ? 1 : format == TBlockFormat::DXT3 ? 3 : 5;
}

// A channel of uncompressed pixels: the low 8 bits of ((v & mask) * scale)
// mod 2^32, shifted right by the mask's lowest set bit.
struct TChannel {
    std::uint32_t Mask = 0;
    std::uint32_t Scale = 1;
    int Shift = 0;

    // Scale stretches the mask's width to 8 bits. Example: mask 0xF800 gives Shift 11, bits 31,
    // Scale 255 / 31 = 8, so a field of 31 reads as 248. A zero mask gives Shift 0 and Scale 1,
    // and every value reads 0.
    explicit TChannel(std::uint32_t mask) : Mask(mask), Shift(LowestSetBit(mask))
    {
        const std::uint32_t bits = mask >> Shift;
        Scale = bits != 0 ? 255 / bits : 1;
    }

    std::uint8_t Value(std::uint32_t pixel) const
    {
        return static_cast<std::uint8_t>(((pixel & Mask) * Scale) >> Shift);
    }
};

// One of the three block decoders on block rows of the given height.
bool UnpackBlocks(int dxt, const std::uint8_t* source, std::uint32_t* pixels, int width, int rows)
{
    // Only the DXT1 decoder reports three-colour blocks; DXT3 and DXT5 leave this false.
    bool threeColour = false;
    if (dxt == 1)
        UnpackDXT1Blocks(source, pixels, width, rows, threeColour);
    else if (dxt == 3)
        UnpackDXT3Blocks(source, pixels, width, rows);
    else
        UnpackDXT5Blocks(source, pixels, width, rows);
    return threeColour;
}

template <class T>
std::unique_ptr<T[]> Allocate(std::int64_t count)
{
    // nothrow new turns an allocation failure into EOutOfMemory with the size in bytes.
    std::unique_ptr<T[]> block(new (std::nothrow) T[static_cast<std::size_t>(count)]);
    if (!block)
        throw EOutOfMemory("Out of memory for DDS data (" + std::to_string(count * std::int64_t{sizeof(T)}) + " bytes)");
    return block;
}

} // namespace

// The record names TBitmap's record as its parent.
const TGraphicClass TDDSImage::ClassRecord{"TDDSImage", &CreateDDS, &TBitmap::ClassRecord};

int LowestSetBit(std::uint32_t mask)
{
    // countr_zero of 0 is 32; returning 0 instead keeps TChannel's shift in range.
    return mask == 0 ? 0 : std::countr_zero(mask);
}

void TDDSImage::DecodeStream(TStream& stream)
{
    TStreamBytes input(stream);
    // An incomplete stream is refused as invalid before any header is read.
    if (!input.Complete())
        Fail(InvalidFile);
    input.Decode([this](bytes::TCursor& file) { Decode(file); });
}

std::size_t TDDSImage::DecodeDDS(std::span<const std::uint8_t> file)
{
    bytes::TCursor input(file);
    Decode(input);
    // Used includes the header and every data byte skipped, up to the end of the picture's data.
    return input.Used();
}

void TDDSImage::Decode(bytes::TCursor& input)
{
    const TDDSHeader header = ReadHeader(input);
    FailOn(HeaderProblem(header));

    // The casts come only after HeaderProblem has judged the picture's size.
    const int width = static_cast<int>(header.Width);
    const int height = static_cast<int>(header.Height);
    const bool alphaPixels = (header.FormatFlags & AlphaPixelsFlag) != 0;

    // Without the FourCC flag the masks decide, whatever the FourCC bytes hold.
    if ((header.FormatFlags & FourCCFlag) == 0) {
        DecodeUncompressed(input, width, height, alphaPixels, header.RGBBitCount,
                           {header.RedMask, header.GreenMask, header.BlueMask, header.AlphaMask});
        return;
    }

    const TBlockFormat format = BlockFormatOf(header.FourCC);
    if (format == TBlockFormat::None) {
        // The data is consumed before the code is judged. The picture is not
        // sized: nothing could fill it, and a header alone must not make us
        // take and whiten up to MaxPicturePixels of memory.
        SetPixelDepth(32);
        if (alphaPixels)
            SetTransparent(true);
        input.Skip(header.LinearSize);
        throw EDDSException(FormatText(UnsupportedCompression, FourCCText(header.FourCC)));
    }
    DecodeBlocks(input, width, height, alphaPixels, DxtNumber(format), header.LinearSize);
}

void TDDSImage::DecodeBlocks(bytes::TCursor& input, int width, int height, bool alphaPixels, int dxt,
                             std::uint32_t linearSize)
{
    const std::int64_t blockBytes = dxt == 1 ? 8 : 16;
    const std::int64_t across = (std::int64_t{width} + 3) / 4;
    const std::int64_t down = (std::int64_t{height} + 3) / 4;
    const std::int64_t needed = BlockBytes(dxt, width, height); // width x height fits, so this does
    // Sizes are checked against the bytes left before At is used as the data pointer.
    FailOn(BlocksProblem(dxt, width, height, linearSize, static_cast<std::int64_t>(input.Left())));
    const std::uint8_t* data = input.At();

    SetPixelDepth(32);
    if (alphaPixels)
        SetTransparent(true);
    // Every pixel is written below, so the size is taken without whitening.
    SetSizeForDecoding(width, height);

    bool threeColour = false;
    // needed is 0 when either side is 0; the bitmap is then sized but no row is touched.
    if (needed > 0) {
        // 32-bit rows have no filler, so when they lie top-down one after
        // another the Bitmap itself is the decoders' pixel array; otherwise
        // each block row is decoded aside and copied.
        std::uint8_t* first = RowAddress(0);
        const std::int64_t rowStride = std::int64_t{width} * 4;
        const bool direct = RowStride() == rowStride && (height == 1 || RowAddress(1) == first + rowStride)
                            && reinterpret_cast<std::uintptr_t>(first) % alignof(std::uint32_t) == 0;
        if (direct) {
            threeColour = UnpackBlocks(dxt, data, reinterpret_cast<std::uint32_t*>(first), width, height);
        } else {
            auto aside = Allocate<std::uint32_t>(rowStride); // four rows of width pixels
            const std::int64_t rowBytes = across * blockBytes;
            for (std::int64_t by = 0; by < down; ++by) {
                const int y = static_cast<int>(4 * by);
                // The last block row may cover fewer pixel rows: at height 6, block row 1 starts
                // at y 4 and copies 2 rows.
                const int rows = std::min(4, height - y);
                threeColour |= UnpackBlocks(dxt, data + by * rowBytes, aside.get(), width, rows);
                for (int r = 0; r < rows; ++r)
                    std::memcpy(RowAddress(y + r), aside.get() + std::int64_t{r} * width, static_cast<std::size_t>(rowStride));
            }
        }
    }

    // DXT1 carries alpha only through three-colour blocks; DXT3 and DXT5 always.
    const bool alpha = dxt != 1 || threeColour;
    // This overrides the alpha-pixels setting above: a DXT1 file with that flag but no
    // three-colour block ends opaque.
    SetTransparent(alpha);
    SetAlphaChannel(alpha);
    // The whole LinearSize is skipped, including any bytes beyond the block grid.
    input.Skip(linearSize);
    Changed();
}

std::vector<std::unique_ptr<TBitmap>> TDDSImage::DecodeStoredMipmaps(std::span<const std::uint8_t> file)
{
    std::vector<std::unique_ptr<TBitmap>> levels;
    // The whole file serves as the header buffer, and its length as the file size.
    const TDDSLayout layout = InspectDDSLayout(file.data(), file.size(), static_cast<std::int64_t>(file.size()));
    // Mipmaps are decoded only for DXT files that hold every level of the full chain, with at
    // least one level below the top.
    if (!layout.Picture.Error.empty() || layout.Dxt == 0 || layout.MipmapLevels < layout.FullChainLevels ||
        layout.FullChainLevels < 2)
        return levels;
    const bool alphaPixels = (bytes::U32(file.data() + 80) & AlphaPixelsFlag) != 0;
    // The levels lie one after another behind the top image, each of the
    // size its blocks take (InspectDDSLayout counted them the same way).
    int width = layout.Picture.Width, height = layout.Picture.Height;
    // The first level starts after the top image's grid size, not after LinearSize, matching how
    // InspectDDSLayout counted the bytes.
    std::size_t at = DdsHeaderSize + static_cast<std::size_t>(BlockBytes(layout.Dxt, width, height));
    levels.reserve(static_cast<std::size_t>(layout.FullChainLevels - 1));
    for (int level = 1; level < layout.FullChainLevels; ++level) {
        // Each side halves with a floor of 1: 10 x 3 goes to 5 x 1, then 2 x 1, then 1 x 1.
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        const auto size = static_cast<std::uint32_t>(BlockBytes(layout.Dxt, width, height));
        bytes::TCursor input(file.subspan(at, size));
        auto image = std::make_unique<TDDSImage>();
        // Each level's LinearSize is exactly its grid, so BlocksProblem passes on the subspan.
        image->DecodeBlocks(input, width, height, alphaPixels, layout.Dxt, size);
        levels.push_back(std::move(image));
        at += size;
    }
    return levels;
}

void TDDSImage::DecodeUncompressed(bytes::TCursor& input, int width, int height, bool alphaPixels,
                                   std::uint32_t bitCount, const std::array<std::uint32_t, 4>& masks)
{
    FailOn(UncompressedProblem(bitCount, width, height, static_cast<std::int64_t>(input.Left())));
    // Bits beyond whole bytes are dropped: a 12-bit count gives 1-byte pixels.
    const std::int64_t pixelBytes = bitCount / 8;
    const std::int64_t rowBytes = pixelBytes * width;
    const std::uint8_t* data = input.At();

    SetPixelDepth(32);
    if (alphaPixels)
        SetTransparent(true);
    // Alpha is written whenever the bitmap is transparent at this point, which includes every file
    // with the alpha-pixels flag.
    const bool writeAlpha = Transparent();
    if (writeAlpha) {
        SetSizeForDecoding(width, height); // every byte of every pixel is written
    } else {
        // Byte 3 keeps what the sizing leaves in it.
        SetWidth(width);
        SetHeight(height);
    }

    if (rowBytes > 0 && height > 0) {
        const TChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(writeAlpha ? masks[3] : 0);
        // Pixels wider than 32 bits give only their first 4 bytes to the masks.
        const std::size_t valueBytes = static_cast<std::size_t>(std::min<std::int64_t>(pixelBytes, 4));
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* from = data + y * rowBytes;
            std::uint8_t* to = RowAddress(y);
            for (int x = 0; x < width; ++x, from += pixelBytes, to += 4) {
                const std::uint32_t v = bytes::ULeading(from, valueBytes);
                // The bitmap stores each pixel as blue, green, red, alpha.
                to[0] = blue.Value(v);
                to[1] = green.Value(v);
                to[2] = red.Value(v);
                if (writeAlpha)
                    to[3] = alpha.Value(v);
            }
        }
    }
    SetAlphaChannel(writeAlpha);
    // UncompressedProblem has already checked that these bytes are there.
    input.Skip(static_cast<std::size_t>(rowBytes * height));
    Changed();
}

TPictureHeader InspectDDSHeader(const std::uint8_t* head, std::size_t headSize, std::int64_t fileSize)
{
    // A short buffer is reported, not thrown, with width and height 0.
    if (headSize < DdsHeaderSize)
        return {0, 0, {}, std::string(InvalidFile)};
    // The cursor covers exactly the header, so ReadHeader cannot hit a short read.
    bytes::TCursor input(std::span<const std::uint8_t>(head, DdsHeaderSize));
    const TDDSHeader header = ReadHeader(input);
    if (auto problem = HeaderProblem(header); !problem.empty())
        return {0, 0, {}, problem};
    const int width = static_cast<int>(header.Width);
    const int height = static_cast<int>(header.Height);
    // A file shorter than its header leaves 0 bytes, not a negative count.
    const std::int64_t bytesLeft = std::max<std::int64_t>(0, fileSize - static_cast<std::int64_t>(DdsHeaderSize));
    std::string problem, kind;
    if ((header.FormatFlags & FourCCFlag) == 0) {
        problem = UncompressedProblem(header.RGBBitCount, width, height, bytesLeft);
        kind = std::to_string(header.RGBBitCount) + "-bit DDS";
    } else if (const TBlockFormat format = BlockFormatOf(header.FourCC); format == TBlockFormat::None) {
        problem = FormatText(UnsupportedCompression, FourCCText(header.FourCC));
    } else {
        problem = BlocksProblem(DxtNumber(format), width, height, header.LinearSize, bytesLeft);
        // The kind reads, for instance, "DXT5 DDS", or "24-bit DDS" above.
        kind = "DXT" + std::to_string(DxtNumber(format)) + " DDS";
    }
    if (!problem.empty())
        return {0, 0, {}, problem};
    return {width, height, kind, {}};
}

namespace {

constexpr std::uint32_t MipmapCountFlag = 0x20000;

// Levels from width x height down to 1 x 1.
int FullChainLevels(int width, int height)
{
    int levels = 1;
    // Example: 10 x 3 walks 10, 5, 2, 1, giving 4 levels; 1 x 1 gives 1.
    for (int side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}

} // namespace

TDDSLayout InspectDDSLayout(const std::uint8_t* head, std::size_t headSize, std::int64_t fileSize)
{
    TDDSLayout layout;
    layout.Picture = InspectDDSHeader(head, headSize, fileSize);
    if (!layout.Picture.Error.empty())
        return layout;
    const int width = layout.Picture.Width;
    const int height = layout.Picture.Height;
    // The header flags are at offset 8 and the declared mipmap count at 28.
    const std::uint32_t flags = bytes::U32(head + 8);
    const std::uint32_t declared = bytes::U32(head + 28);
    const std::uint32_t formatFlags = bytes::U32(head + 80);
    std::array<std::uint8_t, 4> fourCC{};
    std::memcpy(fourCC.data(), head + 84, 4);
    // Dxt stays 0 for uncompressed files, and DecodeStoredMipmaps refuses those.
    if (formatFlags & FourCCFlag)
        layout.Dxt = DxtNumber(BlockFormatOf(fourCC));
    else
        layout.BitCount = static_cast<int>(bytes::U32(head + 88));
    layout.FullChainLevels = FullChainLevels(width, height);

    // The levels the header declares, as far as the file's bytes hold them.
    const int wanted = (flags & MipmapCountFlag) && declared > 1
                           ? static_cast<int>(std::min<std::uint32_t>(declared, 32))
                           : 1;
    std::int64_t bytesLeft = fileSize - static_cast<std::int64_t>(DdsHeaderSize);
    int levels = 0;
    // Levels are counted while each fits in the bytes still left. Example: DXT1 at 8 x 8 needs 32,
    // then 8, 8 and 8 bytes, so 50 bytes after the header hold 3 levels.
    for (int w = width, h = height; levels < wanted; w = std::max(1, w / 2), h = std::max(1, h / 2)) {
        const std::int64_t need = layout.Dxt ? BlockBytes(layout.Dxt, w, h)
                                             : std::int64_t{layout.BitCount / 8} * w * h;
        if (need > bytesLeft)
            break;
        bytesLeft -= need;
        ++levels;
    }
    // Never below one.
    layout.MipmapLevels = std::max(levels, 1);
    return layout;
}

void RegisterDDSFormat()
{
    // Links the "dds" extension to this class record in the shared list.
    TFileFormatsList::Instance().RegisterFormat("dds", "Microsoft DirectDraw Surface", TDDSImage::ClassRecord);
}

void UnregisterDDSFormat()
{
    // Removes every format registered for this class record.
    TFileFormatsList::Instance().RemoveFormatsOf(TDDSImage::ClassRecord);
}

} // namespace quorin
