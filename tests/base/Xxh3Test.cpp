#include <gtest/gtest.h>

#include <string>

#include "base/Xxh3.h"

namespace quorin {
namespace {

struct TXxh3Case {
    std::string Input;
    std::string Digest; // as "xxhsum -H2" gives it
};

// The library takes other paths for short, middle-sized and long inputs; the
// digest's bytes go out most significant first.
TEST(Xxh3Test, KnownDigests)
{
    const TXxh3Case cases[] = {
        {"", "99aa06d3014798d86001c324468d497f"},
        {"abc", "06b05ab6733a618578af5f94892f3950"},
        {std::string(1000, 'q'), "5518e966254652a881548b13128cdbb6"},
        {std::string(1 << 20, 'a'), "d9c8388c188701b8c9b8a70a3f30f7b1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Xxh3_128Hex(c.Input), c.Digest) << c.Input.size() << " bytes";
        // Piece by piece, in pieces that do not fall on the library's blocks.
        TXxh3_128 pieces;
        for (std::size_t at = 0; at < c.Input.size(); at += 777)
            pieces.Add(std::string_view(c.Input).substr(at, 777));
        EXPECT_EQ(pieces.Hex(), c.Digest) << c.Input.size() << " bytes in pieces";
    }
}

} // namespace
} // namespace quorin
