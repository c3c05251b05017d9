/*
 * Splits data lines into a lowercased keyword and its comma-separated values, finds a keyword's
 * line, collects unit text keys, tells whether a block holds only blanks and comments, and splits
 * name lists. Each line reader first drops a UTF-8 byte-order mark and trims blanks, so lines can
 * be given as read.
 */
#include "DataLines.h"

#include "DataFile.h"
#include "base/Text.h"

namespace quorin {

namespace {

constexpr std::string_view Blanks = " \t\r\n";
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::string_view WithoutBom(std::string_view line)
{
    return line.starts_with(Utf8Bom) ? line.substr(Utf8Bom.size()) : line;
}

} // namespace

std::vector<TDataLine> ParseDescrLines(const std::vector<std::string>& lines)
{
    std::vector<TDataLine> parsed;
    for (std::string_view line : lines) {
        // Everything from the first ';' is cut before trimming, so a line holding only a comment
        // is skipped. "Soldier  Spear, 40 ; x" gives keyword "soldier" and values "Spear" and
        // "40".
        line = TrimBlanks(WithoutBom(line).substr(0, WithoutBom(line).find(';')));
        if (line.empty())
            continue;
        const auto end = std::min(line.find_first_of(Blanks), line.size());
        TDataLine data{LowerCaseText(line.substr(0, end)), {}};
        std::string_view rest = TrimBlanks(line.substr(end));
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            data.Values.emplace_back(TrimBlanks(rest.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            rest = rest.substr(comma + 1);
            if (TrimBlanks(rest).empty())
                data.Values.emplace_back(); // "a," holds an empty last value
        }
        parsed.push_back(std::move(data));
    }
    return parsed;
}

// The first matching line wins. Stored keywords are lower case, so keyword must be too.
const TDataLine* FindLine(const std::vector<TDataLine>& lines, std::string_view keyword)
{
    for (const TDataLine& line : lines)
        if (line.Keyword == keyword)
            return &line;
    return nullptr;
}

std::vector<std::string> UnitTextKeys(const std::vector<std::string>& lines)
{
    std::vector<std::string> keys;
    for (std::string_view line : lines) {
        line = TrimBlanks(WithoutBom(line));
        if (!line.starts_with('{'))
            continue;
        // A line without '}' gives no key. The key is only trimmed and lowered, not normalised.
        const auto close = line.find('}');
        if (close != std::string_view::npos)
            keys.push_back(LowerCaseText(TrimBlanks(line.substr(1, close - 1))));
    }
    return keys;
}

// Also true for no lines at all.
bool IsBlankBlock(const std::vector<std::string>& lines)
{
    for (std::string_view line : lines) {
        line = TrimBlanks(WithoutBom(line));
        if (!line.empty() && !line.starts_with(';') && !line.starts_with(TextCommentMark))
            return false;
    }
    return true;
}

std::vector<std::string> SplitNames(std::string_view text)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        // Commas and blanks all separate names, and runs of them make no empty names: "a,, b"
        // gives "a" and "b".
        const auto end = std::min(text.find_first_of(", \t\r\n", start), text.size());
        if (end > start)
            names.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace quorin
