#pragma once
// A count and its word, as the command line prints them: "1 file", "2 files".

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin {

// plural: for words that do not take an "s" ("vertices").
inline std::string CountText(std::uint64_t count, std::string_view word, std::string_view plural = {})
{
    std::string text = std::to_string(count) + ' ';
    if (count == 1)
        text += word;
    else if (plural.empty())
        (text += word) += 's';
    else
        text += plural;
    return text;
}

} // namespace quorin
