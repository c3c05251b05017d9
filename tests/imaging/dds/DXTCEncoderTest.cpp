/*
 * Tests the DXT1 and DXT5 block encoder by reading its output with the test's own decoders and
 * comparing against bounds found by brute force. Blocks are 16 pixels of blue, green, red and
 * alpha bytes. DecodedPixel reads a four-colour half and DecodedAlpha an alpha half.
 * BestPossibleError, BestErrorNearEnds and RangeFitError search for the least error any encoding
 * could reach. Each test builds blocks, encodes them at each TDxtQuality and checks exact round
 * trips, closeness to those bounds, or the endpoint order that fixes a block's mode. The last test
 * holds the library's own DecodeColourBlock and DecodeAlphaBlock to the test's readings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/DXTCEncoder.h"

namespace quorin {
namespace {

using TBlock = std::array<std::uint8_t, 64>; // blue, green, red, alpha per pixel

// Kept in the order Fast, Normal, Best: the alpha test compares each quality with the one before
// it, and the gradient test indexes its allowances by position here.
constexpr TDxtQuality Qualities[] = {TDxtQuality::Fast, TDxtQuality::Normal, TDxtQuality::Best};

// Widens a 5- or 6-bit field to 8 bits by copying its top bits into the gap; any bits other than 5
// is treated as 6. For example, 5-bit 16 gives 128 | 4 = 132, 5-bit 31 gives 255, and 6-bit 32
// gives 128 | 2 = 130.
int Expand(int value, int bits)
{
    return bits == 5 ? (value << 3) | (value >> 2) : (value << 2) | (value >> 4);
}

// The test's own reading of a four-colour half: endpoints widened by bit
// replication, thirds rounded. Returns red, green, blue of pixel i.
std::array<int, 3> DecodedPixel(const std::uint8_t* colour, int i)
{
    // Endpoint words are little-endian: bytes 0 and 1 hold the first, bytes 2 and 3 the second.
    const int w0 = colour[0] | colour[1] << 8, w1 = colour[2] | colour[3] << 8;
    // Two index bits per pixel, one byte per row, the row's first pixel in the low bits. Pixel 6,
    // for example, reads bits 4 and 5 of colour[5].
    const int index = (colour[4 + i / 4] >> (2 * (i % 4))) & 3;
    std::array<int, 3> out{};
    // In a 5:6:5 word red sits in bits 11 to 15, green in bits 5 to 10 and blue in bits 0 to 4.
    const int shifts[3] = {11, 5, 0}, bits[3] = {5, 6, 5};
    for (int c = 0; c < 3; ++c) {
        const int mask = (1 << bits[c]) - 1;
        const int a = Expand((w0 >> shifts[c]) & mask, bits[c]), b = Expand((w1 >> shifts[c]) & mask, bits[c]);
        // Always the four-colour palette, whatever the endpoint order, so the tests that use it
        // also demand first word > second. With a = 255 and b = 0 the thirds are 170 and 85.
        const int entries[4] = {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3};
        out[c] = entries[index];
    }
    return out;
}

// Opaque, with bytes in blue, green, red order to match the encoder's input.
TBlock Solid(int red, int green, int blue)
{
    TBlock block{};
    for (int i = 0; i < 16; ++i) {
        block[4 * i] = static_cast<std::uint8_t>(blue);
        block[4 * i + 1] = static_cast<std::uint8_t>(green);
        block[4 * i + 2] = static_cast<std::uint8_t>(red);
        block[4 * i + 3] = 255;
    }
    return block;
}

// The least error any 5:6:5 pair can give one value, by trying every pair and
// every entry of the four-colour palette.
int BestPossibleError(int value, int bits)
{
    // 256 is above any possible difference, so the first entry tried replaces it.
    int best = 256;
    // Every pair in both orders: 32 × 32 pairs for 5 bits, 64 × 64 for 6, each with its four
    // entries.
    for (int hi = 0; hi < (1 << bits); ++hi)
        for (int lo = 0; lo < (1 << bits); ++lo) {
            const int a = Expand(hi, bits), b = Expand(lo, bits);
            for (int entry : {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3})
                best = std::min(best, std::abs(entry - value));
        }
    return best;
}

// For each single-channel value the error must equal the brute-force optimum exactly. Being
// four-colour, the encoder cannot beat the optimum, so equality means it found it.
TEST(DXTCEncoderTest, OneColourBlocksGetTheBestEndpointsFiveSixFiveAllows)
{
    for (int channel = 0; channel < 3; ++channel) { // red, green, blue
        const int bits = channel == 1 ? 6 : 5;
        std::array<int, 256> best{};
        for (int value = 0; value < 256; ++value)
            best[value] = BestPossibleError(value, bits);
        for (TDxtQuality quality : Qualities)
            for (int value = 0; value < 256; ++value) {
                // Only one channel is nonzero, so the other two must decode to exactly 0.
                const TBlock block = Solid(channel == 0 ? value : 0, channel == 1 ? value : 0, channel == 2 ? value : 0);
                std::uint8_t dxt1[8], dxt5[16];
                EncodeDXT1Block(block.data(), quality, false, dxt1);
                EncodeDXT5Block(block.data(), quality, dxt5);
                // DXT5's colour half is bytes 8 to 15, after the 8-byte alpha half.
                for (const std::uint8_t* colour : {dxt1, dxt5 + 8}) {
                    // Strictly: equal endpoints would read as DXT1's three-colour mode.
                    ASSERT_GT(colour[0] | colour[1] << 8, colour[2] | colour[3] << 8)
                        << "four-colour order, channel " << channel << " value " << value;
                    for (int i = 0; i < 16; ++i) {
                        const auto decoded = DecodedPixel(colour, i);
                        for (int c = 0; c < 3; ++c) {
                            const int wanted = c == channel ? value : 0;
                            const int allowed = c == channel ? best[value] : 0;
                            ASSERT_EQ(std::abs(decoded[c] - wanted), allowed)
                                << "channel " << channel << " value " << value << " pixel " << i;
                        }
                    }
                }
            }
    }
}

struct TTwoColours {
    int First, Second; // 5:6:5 words
    std::uint16_t Pattern; // bit i set: pixel i has the second colour
};

TEST(DXTCEncoderTest, BlocksOfTwoColoursThatFiveSixFiveHoldsComeBackExact)
{
    // The 200 random cases come from a fixed seed, so runs repeat. Two drawn words may be equal,
    // which makes a one-colour block.
    std::vector<TTwoColours> cases = {
        {0x0000, 0xFFFF, 0x00FF}, // black and white
        {0xF800, 0x001F, 0x5A5A}, // pure red and pure blue
        {0x07E0, 0x07C0, 0x0001}, // greens one step apart
        {0x8410, 0x8430, 0xF0F0},
        {0x1234, 0xFEDC, 0x8001},
    };
    std::mt19937 random(13);
    for (int n = 0; n < 200; ++n)
        cases.push_back({static_cast<int>(random() & 0xFFFF), static_cast<int>(random() & 0xFFFF),
                         static_cast<std::uint16_t>(random())});
    // Decodes a 5:6:5 word to 8-bit red, green and blue; 0xF800, for example, gives (255, 0, 0).
    auto rgb = [](int word) {
        return std::array<int, 3>{Expand(word >> 11, 5), Expand((word >> 5) & 63, 6), Expand(word & 31, 5)};
    };
    // Every pixel is one of two colours 5:6:5 holds exactly, so all qualities must give them back
    // without error.
    for (const auto& c : cases) {
        TBlock block{};
        for (int i = 0; i < 16; ++i) {
            const auto colour = rgb((c.Pattern >> i) & 1 ? c.Second : c.First);
            block[4 * i] = static_cast<std::uint8_t>(colour[2]);
            block[4 * i + 1] = static_cast<std::uint8_t>(colour[1]);
            block[4 * i + 2] = static_cast<std::uint8_t>(colour[0]);
            block[4 * i + 3] = 255;
        }
        for (TDxtQuality quality : Qualities) {
            std::uint8_t dxt1[8];
            EncodeDXT1Block(block.data(), quality, false, dxt1);
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(DecodedPixel(dxt1, i), rgb((c.Pattern >> i) & 1 ? c.Second : c.First))
                    << std::hex << "colours " << c.First << " and " << c.Second << " pixel " << std::dec << i
                    << " quality " << static_cast<int>(quality);
        }
    }
}

// Fast and normal pick indices by projection on the endpoints' line rather
// than by distance: on noisy gradients that must come within a hair of the
// nearest entry for every pixel, or the indices are mapped wrongly.
TEST(DXTCEncoderTest, IndicesChosenAlongTheLineAreTheNearestEntries)
{
    std::mt19937 random(29);
    std::uniform_int_distribution<int> channel(0, 255), noise(-6, 6);
    for (int n = 0; n < 300; ++n) {
        const int from[3] = {channel(random), channel(random), channel(random)};
        const int to[3] = {channel(random), channel(random), channel(random)};
        TBlock block{};
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c)
                block[4 * i + 2 - c] =
                    static_cast<std::uint8_t>(std::clamp(from[c] + (to[c] - from[c]) * i / 15 + noise(random), 0, 255));
            block[4 * i + 3] = 255;
        }
        // Best quality is left out; the comment above the test limits this check to the projecting
        // qualities.
        for (TDxtQuality quality : {TDxtQuality::Fast, TDxtQuality::Normal}) {
            std::uint8_t dxt1[8];
            EncodeDXT1Block(block.data(), quality, false, dxt1);
            int chosen = 0, nearest = 0;
            for (int i = 0; i < 16; ++i) {
                // Squared red, green and blue error of one decoded colour against pixel i.
                auto error = [&](const std::array<int, 3>& rgb) {
                    int e = 0;
                    for (int c = 0; c < 3; ++c)
                        e += (rgb[c] - block[4 * i + 2 - c]) * (rgb[c] - block[4 * i + 2 - c]);
                    return e;
                };
                chosen += error(DecodedPixel(dxt1, i));
                std::uint8_t other[8];
                // Keeps the chosen endpoints. Filling every index byte with k × 0x55 (0x00, 0x55,
                // 0xAA, 0xFF) gives each pixel index k, so all four entries are tried for pixel i.
                std::copy(dxt1, dxt1 + 4, other);
                int best = 1 << 30;
                for (int k = 0; k < 4; ++k) {
                    std::fill(other + 4, other + 8, static_cast<std::uint8_t>(k * 0x55));
                    best = std::min(best, error(DecodedPixel(other, i)));
                }
                nearest += best;
            }
            // The chosen indices may exceed the nearest-entry total by 5 % plus 16 over the whole
            // block.
            EXPECT_LE(chosen, nearest + nearest / 20 + 16)
                << "block " << n << " quality " << static_cast<int>(quality);
        }
    }
}

// Pixels that are entries of one four-colour palette: whatever the spread,
// least squares on the right indices lands on the palette's own endpoints,
// and each quantity has to find them, in DXT1 and in DXT5's colour half.
TEST(DXTCEncoderTest, BlocksOfOnePaletteComeBackExact)
{
    std::mt19937 random(41);
    int tried = 0;
    while (tried < 300) {
        const int w0 = static_cast<int>(random() & 0xFFFF), w1 = static_cast<int>(random() & 0xFFFF);
        // Only pairs in four-colour order are used. Equal or reversed draws are redrawn and not
        // counted.
        if (w0 <= w1)
            continue;
        ++tried;
        std::uint8_t palette[8] = {static_cast<std::uint8_t>(w0), static_cast<std::uint8_t>(w0 >> 8),
                                   static_cast<std::uint8_t>(w1), static_cast<std::uint8_t>(w1 >> 8)};
        // Both endpoints among the pixels, the rest anywhere.
        std::uint32_t bits = 0x4u | (random() & 0xFFFFFFF0u);
        // The low four index bits, binary 0100, give pixel 0 index 0 and pixel 1 index 1. The
        // random draw has those bits masked off, and the 32 bits are spread little-endian over the
        // four index bytes.
        for (int b = 0; b < 4; ++b)
            palette[4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        TBlock block{};
        for (int i = 0; i < 16; ++i) {
            // Each pixel is exactly one entry of the palette.
            const auto rgb = DecodedPixel(palette, i);
            block[4 * i] = static_cast<std::uint8_t>(rgb[2]);
            block[4 * i + 1] = static_cast<std::uint8_t>(rgb[1]);
            block[4 * i + 2] = static_cast<std::uint8_t>(rgb[0]);
            block[4 * i + 3] = 255;
        }
        for (TDxtQuality quality : Qualities) {
            std::uint8_t dxt1[8], dxt5[16];
            EncodeDXT1Block(block.data(), quality, false, dxt1);
            EncodeDXT5Block(block.data(), quality, dxt5);
            for (int i = 0; i < 16; ++i) {
                // Decoded colours are compared, not bytes, so any pair that decodes to the same
                // palette passes.
                ASSERT_EQ(DecodedPixel(dxt1, i), DecodedPixel(palette, i))
                    << std::hex << "pair " << w0 << ", " << w1 << std::dec << " pixel " << i << " quality "
                    << static_cast<int>(quality);
                ASSERT_EQ(DecodedPixel(dxt5 + 8, i), DecodedPixel(palette, i))
                    << std::hex << "DXT5, pair " << w0 << ", " << w1 << std::dec << " pixel " << i << " quality "
                    << static_cast<int>(quality);
            }
        }
    }
}

// Sum of squared red, green and blue error of a four-colour half against the block.
int BlockError(const TBlock& block, const std::uint8_t* colour)
{
    int error = 0;
    for (int i = 0; i < 16; ++i) {
        const auto rgb = DecodedPixel(colour, i);
        for (int c = 0; c < 3; ++c)
            error += (rgb[c] - block[4 * i + 2 - c]) * (rgb[c] - block[4 * i + 2 - c]);
    }
    return error;
}

// The least error of a four-colour pair whose fields lie within two steps
// of those nearest the gradient's ends, every pixel at its nearest entry:
// where a smooth gradient's best pair is found, as the fields round.
int BestErrorNearEnds(const TBlock& block, const int (&from)[3], const int (&to)[3])
{
    // For each channel and each end, scans every field for the nearest expansion. The strict <
    // keeps the lower field on a tie.
    const int bits[3] = {5, 6, 5};
    int nearest[2][3];
    for (int c = 0; c < 3; ++c)
        for (int end = 0; end < 2; ++end) {
            const int value = end == 0 ? from[c] : to[c];
            int best = 0;
            for (int f = 0; f < (1 << bits[c]); ++f)
                if (std::abs(Expand(f, bits[c]) - value) < std::abs(Expand(best, bits[c]) - value))
                    best = f;
            nearest[end][c] = best;
        }
    int least = 1 << 30;
    int f[6];
    // Tries every offset of up to two steps on all six fields: 5⁶ = 15625 pairs, in either order.
    for (f[0] = -2; f[0] <= 2; ++f[0])
        for (f[1] = -2; f[1] <= 2; ++f[1])
            for (f[2] = -2; f[2] <= 2; ++f[2])
                for (f[3] = -2; f[3] <= 2; ++f[3])
                    for (f[4] = -2; f[4] <= 2; ++f[4])
                        for (f[5] = -2; f[5] <= 2; ++f[5]) {
                            int field[2][3];
                            bool fits = true;
                            for (int end = 0; end < 2; ++end)
                                for (int c = 0; c < 3; ++c) {
                                    field[end][c] = nearest[end][c] + f[3 * end + c];
                                    // Pairs with a field outside its bit range are skipped.
                                    fits = fits && field[end][c] >= 0 && field[end][c] < (1 << bits[c]);
                                }
                            if (!fits)
                                continue;
                            int entries[4][3];
                            for (int c = 0; c < 3; ++c) {
                                const int a = Expand(field[0][c], bits[c]), b = Expand(field[1][c], bits[c]);
                                entries[0][c] = a;
                                entries[1][c] = b;
                                entries[2][c] = (2 * a + b + 1) / 3;
                                entries[3][c] = (a + 2 * b + 1) / 3;
                            }
                            int error = 0;
                            // Stops summing once the error reaches the best so far, as that pair
                            // can no longer win.
                            for (int i = 0; i < 16 && error < least; ++i) {
                                int pixelBest = 1 << 30;
                                for (const auto& entry : entries) {
                                    int e = 0;
                                    for (int c = 0; c < 3; ++c)
                                        e += (entry[c] - block[4 * i + 2 - c]) * (entry[c] - block[4 * i + 2 - c]);
                                    pixelBest = std::min(pixelBest, e);
                                }
                                error += pixelBest;
                            }
                            least = std::min(least, error);
                        }
    return least;
}

// Smooth gradients, as skies are made of: the error is the rounding of the
// fields against the rounded thirds, and each quality has to come close to
// the best pair near the gradient's ends over a set of them (within 20 % at
// fast, 12 % at normal, 2 % at best).
TEST(DXTCEncoderTest, SmoothGradientsComeCloseToTheBestPairNearTheirEnds)
{
    // Ends differ by at most 24 per channel, so the gradients stay small.
    std::mt19937 random(53);
    std::uniform_int_distribution<int> channel(0, 255), spread(-24, 24);
    long long total[3] = {}, bestPossible = 0;
    for (int n = 0; n < 40; ++n) {
        int from[3], to[3];
        for (int c = 0; c < 3; ++c) {
            from[c] = channel(random);
            to[c] = std::clamp(from[c] + spread(random), 0, 255);
        }
        TBlock block{};
        for (int i = 0; i < 16; ++i) {
            // t = (x + y) / 6 runs from 0 at pixel 0 to 1 at pixel 15, a ramp along the diagonal.
            const double t = ((i % 4) + (i / 4)) / 6.0; // diagonal
            for (int c = 0; c < 3; ++c)
                block[4 * i + 2 - c] = static_cast<std::uint8_t>(std::lround(from[c] + (to[c] - from[c]) * t));
            block[4 * i + 3] = 255;
        }
        // Bounds and errors are totalled over all 40 blocks. The allowance applies to the totals,
        // so a single block may do worse.
        const int best = BestErrorNearEnds(block, from, to);
        bestPossible += best;
        for (int q = 0; q < 3; ++q) {
            std::uint8_t dxt5[16];
            EncodeDXT5Block(block.data(), Qualities[q], dxt5);
            const int error = BlockError(block, dxt5 + 8);
            total[q] += error;
        }
    }
    // Indexed like Qualities: Fast, Normal, Best.
    const double allowed[3] = {1.20, 1.12, 1.02};
    for (int q = 0; q < 3; ++q)
        EXPECT_LE(static_cast<double>(total[q]), allowed[q] * static_cast<double>(bestPossible))
            << "quality " << q << ": " << total[q] << " against " << bestPossible;
}

// Blocks of a wide pair and its mean, which DXT1's three-colour mode would
// hold exactly and four colours cannot: every quality keeps them (and all
// other opaque blocks) in four-colour order, as readers take a DXT1 texture
// with a three-colour block for one with alpha. DXT5's colour half too.
TEST(DXTCEncoderTest, OpaqueBlocksStayInFourColourOrder)
{
    std::vector<TBlock> blocks;
    for (int low : {0, 8, 40})
        for (int high : {255, 231, 200}) {
            // Red and blue of 5 bits, green of 6: the pair exact, the mean an
            // entry of the three-colour palette only.
            const int first[3] = {Expand(low >> 3, 5), Expand(low >> 2, 6), Expand(low >> 3, 5)};
            // The low end and high end are cut to 5:6:5 fields and widened back, so both are exact
            // endpoints. With low 0 and high 255 they are 0 and 255 in every channel.
            const int second[3] = {Expand(high >> 3, 5), Expand(high >> 2, 6), Expand(high >> 3, 5)};
            TBlock block{};
            for (int i = 0; i < 16; ++i) {
                for (int c = 0; c < 3; ++c) {
                    // Pixels cycle through first, second and their truncated mean by i % 3; with 0
                    // and 255 the mean is 127.
                    const int value = i % 3 == 0 ? first[c] : i % 3 == 1 ? second[c] : (first[c] + second[c]) / 2;
                    block[4 * i + 2 - c] = static_cast<std::uint8_t>(value);
                }
                block[4 * i + 3] = 255;
            }
            blocks.push_back(block);
        }
    std::mt19937 random(67);
    std::uniform_int_distribution<int> channel(0, 255), noise(-20, 20);
    for (int n = 0; n < 60; ++n) {
        const int from[3] = {channel(random), channel(random), channel(random)};
        const int to[3] = {channel(random), channel(random), channel(random)};
        TBlock block{};
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c)
                block[4 * i + 2 - c] = static_cast<std::uint8_t>(
                    std::clamp(from[c] + (to[c] - from[c]) * i / 15 + (n % 2 ? noise(random) : 0), 0, 255));
            block[4 * i + 3] = static_cast<std::uint8_t>(n % 3 ? 255 : 200); // DXT1 without punch-through ignores alpha
        }
        blocks.push_back(block);
    }
    for (std::size_t n = 0; n < blocks.size(); ++n)
        for (TDxtQuality quality : Qualities) {
            std::uint8_t dxt1[8], dxt5[16];
            EncodeDXT1Block(blocks[n].data(), quality, false, dxt1);
            EncodeDXT5Block(blocks[n].data(), quality, dxt5);
            // Strictly greater, because equal words would also read as the three-colour mode.
            EXPECT_GT(dxt1[0] | dxt1[1] << 8, dxt1[2] | dxt1[3] << 8)
                << "DXT1 block " << n << " quality " << static_cast<int>(quality);
            EXPECT_GT(dxt5[8] | dxt5[9] << 8, dxt5[10] | dxt5[11] << 8)
                << "DXT5 block " << n << " quality " << static_cast<int>(quality);
        }
}

// The test's own alpha table, as the format defines it.
std::array<int, 8> AlphaEntries(int a0, int a1)
{
    // Entries 0 and 1 are the endpoints themselves. With a0 > a1 the rest are six sevenths
    // rounded, so (255, 0) gives 219, 182 and so on. Otherwise, including a0 == a1, four fifths
    // are followed by fixed 0 and 255.
    std::array<int, 8> t{a0, a1};
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i)
            t[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (int i = 1; i <= 4; ++i)
            t[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        t[6] = 0;
        t[7] = 255;
    }
    return t;
}

std::array<int, 16> DecodedAlpha(const std::uint8_t* block)
{
    const auto table = AlphaEntries(block[0], block[1]);
    // The 48 index bits are little-endian over bytes 2 to 7, three bits per pixel.
    std::uint64_t bits = 0;
    for (int b = 0; b < 6; ++b)
        bits |= std::uint64_t{block[2 + b]} << (8 * b);
    std::array<int, 16> out{};
    for (int i = 0; i < 16; ++i)
        out[i] = table[(bits >> (3 * i)) & 7];
    return out;
}

int SquaredError(const std::array<int, 16>& decoded, const std::array<std::uint8_t, 16>& alpha)
{
    int error = 0;
    for (int i = 0; i < 16; ++i)
        error += (decoded[i] - alpha[i]) * (decoded[i] - alpha[i]);
    return error;
}

// Sixteen values from a short list, repeated.
std::array<std::uint8_t, 16> AlphaBlock(std::initializer_list<int> values)
{
    // Repeats the values cyclically and needs at least one, as i % values.size() divides by the
    // count.
    std::array<std::uint8_t, 16> alpha{};
    for (int i = 0; i < 16; ++i)
        alpha[i] = static_cast<std::uint8_t>(values.begin()[i % values.size()]);
    return alpha;
}

TEST(DXTCEncoderTest, AlphaBlocksThatEitherModeHoldsComeBackExact)
{
    const auto eight = AlphaEntries(255, 0); // the extremes with the six values between
    // Gives 100, 200, 120, 140, 160, 180, 0 and 255.
    const auto six = AlphaEntries(100, 200); // 0 and 255 with four values between
    // Each case uses only values one mode holds exactly. The last is the eight-value entry (5·90 +
    // 2·20 + 3) / 7 = 70 alongside its ends 90 and 20.
    const std::vector<std::array<std::uint8_t, 16>> cases = {
        AlphaBlock({0}),
        AlphaBlock({255}),
        AlphaBlock({0, 255}),
        AlphaBlock({77}),
        AlphaBlock({12, 200}),
        AlphaBlock({eight[0], eight[1], eight[2], eight[3], eight[4], eight[5], eight[6], eight[7]}),
        AlphaBlock({0, 255, eight[4], eight[6]}),
        AlphaBlock({six[0], six[1], six[2], six[3], six[4], six[5], 0, 255}),
        AlphaBlock({AlphaEntries(90, 20)[3], 90, 20}),
    };
    for (const auto& alpha : cases)
        for (TDxtQuality quality : Qualities) {
            std::uint8_t block[8];
            EncodeDXT5Alpha(alpha.data(), quality, block);
            EXPECT_EQ(SquaredError(DecodedAlpha(block), alpha), 0)
                << "first values " << int(alpha[0]) << ", " << int(alpha[1]) << ", " << int(alpha[2]);
        }
}

// What the plain method gives: each mode over the values' whole range.
int RangeFitError(const std::array<std::uint8_t, 16>& alpha)
{
    // The inner range leaves out 0 and 255, which the six-value mode has as fixed entries.
    int low = 255, high = 0, innerLow = 255, innerHigh = 0;
    for (int a : alpha) {
        low = std::min(low, a);
        high = std::max(high, a);
        if (a != 0 && a != 255) {
            innerLow = std::min(innerLow, a);
            innerHigh = std::max(innerHigh, a);
        }
    }
    auto error = [&](int a0, int a1) {
        const auto table = AlphaEntries(a0, a1);
        int total = 0;
        for (int a : alpha) {
            int best = 1 << 30;
            for (int e : table)
                best = std::min(best, (a - e) * (a - e));
            total += best;
        }
        return total;
    };
    // Six-value mode over the inner range, or (0, 0) when every value is 0 or 255, whose table
    // still holds both. Eight-value mode over the full range is tried only when the values differ.
    int best = innerLow <= innerHigh ? error(innerLow, innerHigh) : error(0, 0);
    if (high > low)
        best = std::min(best, error(high, low));
    return best;
}

TEST(DXTCEncoderTest, AlphaIsNeverWorseThanTheRangeOfEitherMode)
{
    std::mt19937 random(5);
    for (int n = 0; n < 500; ++n) {
        std::array<std::uint8_t, 16> alpha{};
        // Values are drawn around a random base over a random spread, clamped to 0 to 255.
        const int base = static_cast<int>(random() % 256), spread = static_cast<int>(random() % 256);
        for (auto& a : alpha)
            a = static_cast<std::uint8_t>(std::clamp(base + static_cast<int>(random() % (spread + 1)) - spread / 2, 0, 255));
        // Every third block gets one pixel forced to 255 on odd n or 0 on even n, which favours
        // the six-value mode.
        if (n % 3 == 0)
            alpha[random() % 16] = static_cast<std::uint8_t>(n % 2 ? 255 : 0);
        // Each quality must do no worse than the one before, in Qualities order.
        int previous = 1 << 30;
        for (TDxtQuality quality : Qualities) {
            std::uint8_t block[8];
            EncodeDXT5Alpha(alpha.data(), quality, block);
            const int error = SquaredError(DecodedAlpha(block), alpha);
            EXPECT_LE(error, RangeFitError(alpha));
            EXPECT_LE(error, previous) << "a higher quality does worse";
            previous = error;
        }
    }
}

TEST(DXTCEncoderTest, PunchThroughMakesLowAlphaTransparentAndKeepsTheRest)
{
    // A solid colour with four pixels at alpha 127 and red 0. Alpha 127 falls below the threshold
    // of 128 checked below, so these pixels are transparent.
    TBlock block = Solid(200, 30, 90);
    for (int i : {0, 5, 10, 15}) {
        block[4 * i + 3] = 127;
        block[4 * i + 2] = 0; // its colour must not pull the fit
    }
    // Alpha 128 is the lowest value kept opaque.
    block[4 * 1 + 3] = 128;
    std::uint8_t dxt1[8];
    EncodeDXT1Block(block.data(), TDxtQuality::Normal, true, dxt1);
    // A first word not above the second selects the three-colour mode, whose fourth index is
    // transparent.
    ASSERT_LE(dxt1[0] | dxt1[1] << 8, dxt1[2] | dxt1[3] << 8) << "three-colour order";
    std::uint8_t decoded[64];
    DecodeColourBlock(dxt1, true, decoded);
    for (int i = 0; i < 16; ++i) {
        const bool transparent = block[4 * i + 3] < 128;
        EXPECT_EQ(decoded[4 * i + 3], transparent ? 0 : 255) << "pixel " << i;
        if (!transparent) {
            // Opaque pixels keep red within 4 of 200.
            EXPECT_NEAR(decoded[4 * i + 2], 200, 4) << "pixel " << i;
        }
    }
    // Without punch-through alpha is ignored and the block stays four-colour.
    EncodeDXT1Block(block.data(), TDxtQuality::Normal, false, dxt1);
    EXPECT_GT(dxt1[0] | dxt1[1] << 8, dxt1[2] | dxt1[3] << 8);
}

TEST(DXTCEncoderTest, ReferenceDecodingMatchesTheTestsReading)
{
    // Random 16-byte blocks laid out as DXT5: alpha half first, colour half from byte 8.
    std::mt19937 random(7);
    for (int n = 0; n < 100; ++n) {
        std::uint8_t block[16];
        for (auto& b : block)
            b = static_cast<std::uint8_t>(random());
        std::uint8_t bgra[64], alpha[16];
        // Endpoint order is random here. The test therefore requires that, with the flag false,
        // every block reads in four-colour mode, as DecodedPixel reads it.
        DecodeColourBlock(block + 8, false, bgra);
        DecodeAlphaBlock(block, alpha);
        const auto expectedAlpha = DecodedAlpha(block);
        for (int i = 0; i < 16; ++i) {
            const auto rgb = DecodedPixel(block + 8, i);
            // The library's blue, green, red output is reordered to red, green, blue to match
            // DecodedPixel.
            EXPECT_EQ((std::array<int, 3>{bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i]}), rgb);
            EXPECT_EQ(alpha[i], expectedAlpha[i]);
        }
    }
}

} // namespace
} // namespace quorin
