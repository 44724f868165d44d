/*
 * Implements the text helpers with plain byte loops. Case folding changes only the ASCII letters,
 * so bytes 0x80 and above pass through every comparison unchanged. The UTF-8 check decodes a
 * single sequence for its caller.
 */
#include "common/text.h"

#include <algorithm>

namespace text {

void CopyToField(std::string& field, std::string_view value, std::size_t width) {
    const std::size_t nul = value.find('\0');
    if (nul != std::string_view::npos) value = value.substr(0, nul);
    // The width counts the NUL, so width 8 keeps at most 7 bytes; width 0 keeps nothing instead of
    // letting width - 1 wrap to a huge size.
    const std::size_t keep = width == 0 ? 0 : std::min(value.size(), width - 1);
    field.assign(value.data(), keep);
}

static char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
static char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string Upper(std::string_view value) {
    std::string out(value);
    for (char& c : out) c = UpperChar(c);
    return out;
}

std::string Lower(std::string_view value) {
    std::string out(value);
    for (char& c : out) c = LowerChar(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerChar(a[i]) != LowerChar(b[i])) return false;
    }
    return true;
}

// Both sides are lowered into copies first, so an empty needle is always found.
bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
    return Lower(haystack).find(Lower(needle)) != std::string::npos;
}

bool Contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool StartsWith(std::string_view value, std::string_view prefix) {
    // substr clamps to the value's length, so a prefix longer than the value compares unequal
    // instead of throwing.
    return value.substr(0, prefix.size()) == prefix;
}

std::string TrimTrailingBlanks(std::string_view value) {
    std::size_t end = value.size();
    while (end > 0 && value[end - 1] == ' ') --end;
    return std::string(value.substr(0, end));
}

std::string Decimal(std::int64_t value) {
    return std::to_string(value);
}

std::string JoinPath(std::string_view directory, std::string_view name) {
    std::string out(directory);
    // A backslash is added only between a non-empty directory and the name: ("C:\dir", "x") and
    // ("C:\dir\", "x") both give C:\dir\x, and an empty directory leaves the name as it is.
    if (!out.empty() && out.back() != '\\') out += '\\';
    out += name;
    return out;
}

std::string QuotePath(std::string_view path) {
    return "\"" + std::string(path) + "\"";
}

std::string QuoteIfBlank(std::string_view path) {
    if (path.find(' ') == std::string_view::npos) return std::string(path);
    return "\"" + std::string(path) + "\"";
}

// value[i] must exist. An ASCII byte, a continuation byte, C0, C1 and F5 to FF as the lead all
// give 0. Otherwise each continuation byte 10xxxxxx adds six bits, so C3 A9 gives (0x03 << 6) |
// 0x29 = 0xE9 with length 2.
std::size_t Utf8SequenceLength(std::string_view value, std::size_t i, std::uint32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(value[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > value.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (c & 0x3Fu);
    }
    // Two-byte overlongs are already excluded by the C2 lower bound. The decoded value catches
    // overlong three- and four-byte forms, surrogates, and F4 leads that decode beyond U+10FFFF.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return (overlong || surrogate || code > 0x10FFFF) ? 0 : length;
}

std::string Printable(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Each byte is judged alone, so one multi-byte UTF-8 character becomes several '?'.
    for (char c : value) out += IsPrintable(static_cast<unsigned char>(c)) ? c : '?';
    return out;
}

}  // namespace text
