#pragma once
// XXH3 with a 128-bit digest, to tell which of two known versions of a file
// lies on disk. Not for stored records (those keep BLAKE2b): it guards
// against kills, not against anyone choosing bytes, and hashes the megabytes
// of a mod's data files many times faster. "xxhsum -H2 FILE" gives the same
// digest.

#include <memory>
#include <string>
#include <string_view>

namespace quorin {

// The digest of bytes as 32 lower-case hexadecimal digits.
std::string Xxh3_128Hex(std::string_view bytes);

// The same digest of bytes given piece by piece, as a file is read.
class TXxh3_128 {
public:
    TXxh3_128();
    ~TXxh3_128();
    TXxh3_128(const TXxh3_128&) = delete;
    TXxh3_128& operator=(const TXxh3_128&) = delete;

    void Add(std::string_view bytes);
    std::string Hex() const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

} // namespace quorin
