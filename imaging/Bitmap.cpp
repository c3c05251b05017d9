/*
 * Implements TBitmap's pixel storage: every path that sets a size first passes CheckSize, then
 * gets its block from AllocatePixels, which sizes rows by the current depth. Resize and
 * SetPixelDepth build the new block in full before they swap it in, and then call Changed().
 * SetSizeForDecoding skips both the whitening and the notification. PictureSizeFits is shared with
 * the decoders.
 */
#include "Bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "Canvas.h"

namespace quorin {

namespace {

// The factory the class record holds, so a TBitmap can be created through TGraphicClass.
std::unique_ptr<TGraphic> CreateBitmap() { return std::make_unique<TBitmap>(); }

// The largest byte count a row or a whole block may take: the signed 32-bit maximum.
constexpr std::int64_t MaxBufferBytes = 0x7FFFFFFF;

std::string SizeText(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

} // namespace

const TGraphicClass TBitmap::ClassRecord{"TBitmap", &CreateBitmap, &TGraphic::ClassRecord};

bool PictureSizeFits(std::int64_t width, std::int64_t height)
{
    // Bounding each side first keeps width * height within std::int64_t.
    if (width < 0 || height < 0 || width > MaxBufferBytes || height > MaxBufferBytes)
        return false;
    if (width * height > MaxPicturePixels)
        return false;
    // The widest pixels we hold are 32 bits: one row and the whole block must
    // each stay a signed 32-bit byte count.
    std::int64_t stride = TBitmap::RowStrideFor(width, 32);
    return stride <= MaxBufferBytes && stride * height <= MaxBufferBytes;
}

void TBitmap::CheckSize(std::int64_t width, std::int64_t height) const
{
    // Negative sizes get their own message; every other refusal reads as too large.
    if (width < 0 || height < 0)
        throw EInvalidGraphic("Invalid picture size (" + SizeText(width, height) + ")");
    if (!PictureSizeFits(width, height))
        throw EInvalidGraphic("Picture too large (" + SizeText(width, height) + ")");
}

std::unique_ptr<std::uint8_t[]> TBitmap::AllocatePixels(int width, int height) const
{
    // Uses bitsPerPixel_ as it stands, so SetPixelDepth sets the new depth before it calls this.
    // At 24 bits, width 3 gives ((72 + 31) / 32) * 4 = 12 bytes: 9 of pixels and 3 of padding.
    std::int64_t bytes = RowStrideFor(width, bitsPerPixel_) * height;
    // A zero width or height holds no block at all, and pixels_ becomes null.
    if (bytes == 0)
        return nullptr;
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
    if (!block)
        throw EOutOfMemory("Out of memory for a picture of " + SizeText(width, height));
    return block;
}

void TBitmap::Resize(int width, int height)
{
    CheckSize(width, height);
    if (width == width_ && height == height_)
        return;

    auto block = AllocatePixels(width, height);
    if (block) {
        std::int64_t oldStride = RowStride();
        std::int64_t newStride = RowStrideFor(width, bitsPerPixel_);
        std::int64_t common = static_cast<std::int64_t>(std::min(width, width_)) * BytesPerPixel();
        int commonRows = std::min(height, height_);
        for (int row = 0; row < commonRows; ++row) {
            std::uint8_t* to = block.get() + row * newStride;
            std::memcpy(to, pixels_.get() + row * oldStride, static_cast<std::size_t>(common));
            // Whitens the rest of each kept row, new pixels and padding alike.
            std::memset(to + common, FillByte, static_cast<std::size_t>(newStride - common));
        }
        // Rows below the old height are whitened whole; when the picture shrinks, the count is
        // zero.
        std::memset(block.get() + commonRows * newStride, FillByte, static_cast<std::size_t>((height - commonRows) * newStride));
    }
    pixels_ = std::move(block);
    width_ = width;
    height_ = height;
    Changed();
}

void TBitmap::SetWidth(int width) { Resize(width, height_); }

void TBitmap::SetHeight(int height) { Resize(width_, height); }

void TBitmap::SetSize(int width, int height) { Resize(width, height); }

void TBitmap::SetSizeForDecoding(int width, int height)
{
    CheckSize(width, height);
    if (width == width_ && height == height_)
        return;
    // Release the old block first: its pixels are not wanted, so the peak is
    // one picture, not two.
    pixels_.reset();
    // If AllocatePixels throws, the bitmap is left empty rather than holding a size with no block.
    width_ = height_ = 0;
    // The bytes are left as allocated, and no Changed() is sent: the decoder must write every
    // byte.
    pixels_ = AllocatePixels(width, height);
    width_ = width;
    height_ = height;
}

void TBitmap::SetPixelDepth(int bits)
{
    if (bits != 24 && bits != 32)
        throw EInvalidGraphic("Unsupported pixel depth (" + std::to_string(bits) + " bits)");
    if (bits == bitsPerPixel_)
        return;
    // With no pixels there is nothing to convert, so the new depth is simply recorded.
    if (!pixels_) {
        bitsPerPixel_ = bits;
        return;
    }

    int oldBytes = BytesPerPixel();
    std::int64_t oldStride = RowStride();
    int oldBits = bitsPerPixel_;
    bitsPerPixel_ = bits;
    std::unique_ptr<std::uint8_t[]> block;
    try {
        block = AllocatePixels(width_, height_);
    } catch (...) {
        // Restores the old depth so RowStride still matches the block that is kept.
        bitsPerPixel_ = oldBits;
        throw;
    }
    int newBytes = BytesPerPixel();
    std::int64_t newStride = RowStride();
    // Only blue, green and red are copied, so going from 32 to 24 bits drops the fourth byte.
    for (int row = 0; row < height_; ++row) {
        const std::uint8_t* from = pixels_.get() + row * oldStride;
        std::uint8_t* to = block.get() + row * newStride;
        for (int x = 0; x < width_; ++x, from += oldBytes, to += newBytes) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            if (newBytes == 4)
                to[3] = FillByte; // no alpha came with 24-bit pixels
        }
        // After the pixel loop, to points just past the last pixel, so this whitens the row's
        // padding.
        std::memset(to, FillByte, static_cast<std::size_t>(block.get() + (row + 1) * newStride - to));
    }
    pixels_ = std::move(block);
    hasAlpha_ = false;
    Changed();
}

std::uint8_t* TBitmap::RowAddress(int row)
{
    // Shares the const overload's range check.
    return const_cast<std::uint8_t*>(static_cast<const TBitmap*>(this)->RowAddress(row));
}

const std::uint8_t* TBitmap::RowAddress(int row) const
{
    if (row < 0 || row >= height_)
        throw EInvalidGraphic("Scan line index out of range");
    return pixels_.get() + row * RowStride();
}

std::uint32_t TBitmap::KeyColour() const
{
    if (width_ == 0 || height_ == 0)
        return 0;
    // The last row is the bottom one, since rows run from the top; its first pixel is the left
    // one.
    const std::uint8_t* pixel = RowAddress(height_ - 1);
    // Bytes are stored blue, green, red, so they are shifted into 0xRRGGBB.
    return static_cast<std::uint32_t>(pixel[2]) << 16 | static_cast<std::uint32_t>(pixel[1]) << 8 | pixel[0];
}

void TBitmap::Draw(TCanvas& canvas, const TRect& dest) const
{
    if (width_ == 0 || height_ == 0)
        return;
    // A key colour is passed only when the bitmap is transparent.
    canvas.StretchDraw(dest, *this, Transparent() ? std::optional<std::uint32_t>(KeyColour()) : std::nullopt);
}

void TBitmap::Assign(const TGraphic& source)
{
    if (&source == this)
        return;
    const auto* other = dynamic_cast<const TBitmap*>(&source);
    if (!other)
        throw EInvalidGraphic("Cannot assign a " + std::string(source.ClassType().Name) + " to a "
                              + std::string(ClassType().Name));

    std::int64_t bytes = other->RowStride() * other->height_;
    std::unique_ptr<std::uint8_t[]> block;
    // The copy is built before any member changes, so a failed allocation leaves this bitmap as it
    // was.
    if (bytes > 0) {
        block.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
        if (!block)
            throw EOutOfMemory("Out of memory for a picture of " + SizeText(other->width_, other->height_));
        // Copies the padding too; both bitmaps share the same width and depth, so the strides
        // match.
        std::memcpy(block.get(), other->pixels_.get(), static_cast<std::size_t>(bytes));
    }
    pixels_ = std::move(block);
    width_ = other->width_;
    height_ = other->height_;
    bitsPerPixel_ = other->bitsPerPixel_;
    hasAlpha_ = other->hasAlpha_;
    // Set quietly: one notification for the whole copy.
    auto notify = std::move(OnChange);
    OnChange = nullptr;
    SetTransparent(other->Transparent());
    OnChange = std::move(notify);
    Changed();
}

} // namespace quorin
