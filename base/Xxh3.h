#pragma once
// XXH3 with a 128-bit digest, to tell which of two known versions of a file
// lies on disk. Not for stored records (those keep BLAKE2b): it guards
// against kills, not against anyone choosing bytes, and hashes the megabytes
// of a mod's data files many times faster. "xxhsum -H2 FILE" gives the same
// digest.

#include <string>
#include <string_view>

namespace quorin {

// The digest of bytes as 32 lower-case hexadecimal digits.
std::string Xxh3_128Hex(std::string_view bytes);

} // namespace quorin
