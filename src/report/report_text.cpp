#include "report/report_text.h"

#include <cstdint>

#include "common/text.h"

namespace report {

std::string SplitCapacity(std::string_view text, std::string& unit) {
    const std::size_t n = text.size();
    std::size_t shown = n;
    if (n <= 3) {
        unit = "B";
    } else if (n <= 6) {
        unit = "KB";
        shown = n - 3;
    } else if (n <= 9) {
        unit = "MB";
        shown = n - 6;
    } else if (n <= 12) {
        unit = "GB";
        shown = n - 9;
    } else if (n <= 15) {
        unit = "TB";
        shown = n - 12;
    } else {
        // Beyond the largest unit the number stays whole: a count of bytes. Left as it was, the
        // unit would be that of the capacity before, a thousand million times off or more.
        unit = "B";
        return std::string(text);
    }
    std::string number(text.substr(0, shown));
    if (number.size() < 2) number += ".0";
    return number;
}

std::string GroupThousands(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 3);
    // A comma stands before every character that has a multiple of three characters from it to
    // the end of the text, except the first.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != 0 && (text.size() - i) % 3 == 0) out += ',';
        out += text[i];
    }
    return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at value[i] for a character XML allows, or 0.
std::size_t XmlSequenceLength(std::string_view value, std::size_t i) {
    std::uint32_t code = 0;
    const std::size_t length = text::Utf8SequenceLength(value, i, code);
    return (code == 0xFFFE || code == 0xFFFF) ? 0 : length;
}

}  // namespace

std::string XmlValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x80) {
            if (c == '&') {
                out += "&amp;";
            } else if (c == '<') {
                out += "&lt;";
            } else if (c == '>') {
                out += "&gt;";
            } else if (c >= 0x20 || c == '\t') {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const std::size_t length = XmlSequenceLength(value, i);
        if (length == 0) {
            ++i;  // a stray byte: left out
            continue;
        }
        out.append(value.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace report
