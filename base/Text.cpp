/*
 * UTF-8 helpers that work on bytes: checking, measuring and cutting text at character boundaries,
 * escaping for terminals, and folding the case of Latin and Cyrillic. None of them decodes more
 * than it needs, and lowering rebuilds only the part after the first non-ASCII byte.
 */
#include "Text.h"

#include <algorithm>

namespace quorin {

namespace {

// The colon counts as a separator so that "C:name" gives "name".
constexpr std::string_view PathSeparators = "\\:/";

// Continuation bytes have the form 10xxxxxx.
bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Writes at most three bytes, so c must be below U+10000; for example U+0430 gives D0 B0.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The unsigned subtraction wraps for bytes below 'A', so one comparison checks both ends of A..Z.
unsigned char LowerAscii(unsigned char c) { return static_cast<unsigned>(c - 'A') < 26u ? c + 32 : c; }

char32_t LowerCyrillic(char32_t c)
{
    if (c >= 0x0410 && c <= 0x042F) return c + 0x20; // А..Я
    if (c >= 0x0400 && c <= 0x040F) return c + 0x50; // Ѐ..Џ, Ё among them
    if (c == 0x0490) return 0x0491;                  // Ґ
    return c;
}

} // namespace

std::string_view TrimBlanks(std::string_view text)
{
    constexpr std::string_view Blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    // For "  ab " the first kept byte is at 2 and the last at 3, giving a length of 2.
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

bool IsSevenBitAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsValidUtf8(std::string_view text)
{
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        unsigned char c = *at;
        if (c < 0x80) {
            ++at;
            continue;
        }
        // The lead byte fixes the length and the range of the second byte;
        // the narrowed ranges are what exclude overlong forms, surrogates
        // and values above U+10FFFF.
        std::size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // Fewer bytes left than the sequence needs is a cut-off sequence; the second byte is
        // checked against the narrowed range.
        if (static_cast<std::size_t>(end - at) <= extra || at[1] < low || at[1] > high)
            return false;
        // The third and fourth bytes need only be plain continuation bytes.
        for (std::size_t k = 2; k <= extra; ++k)
            if (!IsContinuationByte(at[k]))
                return false;
        at += extra + 1;
    }
    return true;
}

std::size_t Utf8Length(std::string_view text)
{
    // Counts lead bytes, so each stray byte in invalid text counts as one character.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return !IsContinuationByte(static_cast<unsigned char>(c)); }));
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxChars)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Stops at the lead byte of character maxChars + 1: "aбc" with maxChars 2 gives "aб", and
        // maxChars 0 gives an empty view.
        if (!IsContinuationByte(static_cast<unsigned char>(text[i])) && chars++ == maxChars)
            return text.substr(0, i);
    }
    return text;
}

std::string_view Utf8PrefixBytes(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // text[maxBytes] is the first byte left out, and text is longer than maxBytes, so it exists;
    // backing up over continuation bytes puts the cut before a lead byte, so "aб" with maxBytes 2
    // gives "a".
    while (end > 0 && IsContinuationByte(static_cast<unsigned char>(text[end])))
        --end;
    return text.substr(0, end);
}

std::string EscapeControlCharacters(std::string_view text)
{
    constexpr char Hex[] = "0123456789ABCDEF";
    auto byteEscape = [&](unsigned char c) { return std::string{'\\', 'x', Hex[c >> 4], Hex[c & 15]}; };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F) {
                out += byteEscape(c);
                ++i;
                continue;
            }
            // The run of plain ASCII up to the next byte to look at, at once.
            std::size_t end = i + 1;
            while (end < text.size()) {
                const auto next = static_cast<unsigned char>(text[end]);
                // Stops at DEL, at any byte beyond ASCII and at any control but the tab.
                if (next >= 0x7F || (next < 0x20 && next != '\t'))
                    break;
                ++end;
            }
            out.append(text, i, end - i);
            i = end;
            continue;
        }
        // One character at a time, judged by the strict rule.
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        auto character = text.substr(i, length);
        // A sequence cut off by the end of the text is shorter than its length.
        if (length == 1 || character.size() < length || !IsValidUtf8(character)) {
            out += byteEscape(c);
            ++i;
            continue;
        }
        if (auto next = static_cast<unsigned char>(text[i + 1]); c == 0xC2 && next < 0xA0) {
            // C2 80 to C2 9F are U+0080 to U+009F, the C1 controls.
            out += "\\u00";
            out += Hex[next >> 4];
            out += Hex[next & 15];
        } else {
            out += character;
        }
        i += length;
    }
    return out;
}

std::string LowerCaseText(std::string_view text)
{
    // Names are mostly ASCII: lowered in place, a byte at a time, until the
    // first byte beyond it.
    std::string out(text);
    std::size_t i = 0;
    for (; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 0x80)
            break;
        out[i] = static_cast<char>(LowerAscii(c));
    }
    if (i == out.size())
        return out;
    // The lowered ASCII start is kept and the rest is rebuilt from text.
    out.resize(i);
    while (i < text.size()) {
        auto c0 = static_cast<unsigned char>(text[i]);
        if (c0 < 0x80) {
            out += static_cast<char>(LowerAscii(c0));
            ++i;
            continue;
        }
        // Only two-byte sequences hold the letters we lower; others pass through.
        if ((c0 & 0xE0) == 0xC0 && i + 1 < text.size() && IsContinuationByte(static_cast<unsigned char>(text[i + 1]))) {
            // For example "Д" (D0 94) gives 0x414, which lowers to 0x434 and is written as D0 B4.
            char32_t c = ((c0 & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            AppendUtf8(out, LowerCyrillic(c));
            i += 2;
            continue;
        }
        // Other bytes, three- and four-byte sequences among them, are copied one byte at a time.
        out += text[i++];
    }
    return out;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    // Lowering keeps the byte length of ASCII and of every letter LowerCyrillic maps, so texts of
    // different lengths cannot match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x | y) >= 0x80)
            return LowerCaseText(a.substr(i)) == LowerCaseText(b.substr(i)); // a letter beyond ASCII
        if (LowerAscii(x) != LowerAscii(y))
            return false;
    }
    return true;
}

std::string_view FileNamePart(std::string_view path)
{
    // "C:\a\b.txt" gives "b.txt"; a path ending in a separator gives an empty view.
    auto at = path.find_last_of(PathSeparators);
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string_view FileExtension(std::string_view path)
{
    auto dot = path.find_last_of('.');
    if (dot == std::string_view::npos)
        return {};
    auto rest = path.substr(dot + 1);
    // "a.tar.gz" gives "gz", "dir.v/file" gives an empty view, and "name." gives an empty view
    // too.
    return rest.find_first_of(PathSeparators) == std::string_view::npos ? rest : std::string_view{};
}

} // namespace quorin
