#include "Xxh3.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quorin {

std::string Xxh3_128Hex(std::string_view bytes)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex(2 * sizeof canonical.digest, '\0');
    for (std::size_t i = 0; i < sizeof canonical.digest; ++i) {
        hex[2 * i] = Digits[canonical.digest[i] >> 4];
        hex[2 * i + 1] = Digits[canonical.digest[i] & 0xF];
    }
    return hex;
}

} // namespace quorin
