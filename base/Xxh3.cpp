/*
 * XXH3 128-bit hashing from the header-only xxHash build, both in one call and streamed through
 * TXxh3_128. Both paths turn the digest into hex through the same Hex.
 */
#include "Xxh3.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quorin {

namespace {

std::string Hex(XXH128_hash_t hash)
{
    XXH128_canonical_t canonical;
    // The canonical form fixes the byte order whatever the machine's endianness, so the hex is the
    // same everywhere.
    XXH128_canonicalFromHash(&canonical, hash);
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex(2 * sizeof canonical.digest, '\0');
    for (std::size_t i = 0; i < sizeof canonical.digest; ++i) {
        hex[2 * i] = Digits[canonical.digest[i] >> 4];
        hex[2 * i + 1] = Digits[canonical.digest[i] & 0xF];
    }
    return hex;
}

} // namespace

std::string Xxh3_128Hex(std::string_view bytes)
{
    return Hex(XXH3_128bits(bytes.data(), bytes.size()));
}

// Deriving from the library's state type lets the header declare TState without including
// xxhash.h.
struct TXxh3_128::TState : XXH3_state_t {};

TXxh3_128::TXxh3_128() : state_(std::make_unique<TState>())
{
    // The state must be reset before its first update.
    XXH3_128bits_reset(state_.get());
}

TXxh3_128::~TXxh3_128() = default;

void TXxh3_128::Add(std::string_view bytes)
{
    XXH3_128bits_update(state_.get(), bytes.data(), bytes.size());
}

std::string TXxh3_128::Hex() const
{
    // Digesting leaves the state as it is, so Add may follow Hex.
    return quorin::Hex(XXH3_128bits_digest(state_.get()));
}

} // namespace quorin
