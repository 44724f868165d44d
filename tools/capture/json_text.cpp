/*
 * Builds JSON values in memory and writes them out as indented text. The static factories make
 * scalars, arrays and objects. Add, Set and Member grow a value and switch its kind to array or
 * object. Dump hands off to Write, which recurses through the tree, picks a one-line or multi-line
 * layout for each container, and escapes every key and text through WriteText. Hex32 and HexBytes
 * give the fixed number formats the description uses.
 */
#include "json_text.h"

#include <cstdio>

#include "common/text.h"

namespace capture {

JsonValue JsonValue::Bool(bool value) {
    JsonValue v;
    v.kind_ = Kind::Bool;
    v.scalar_ = value ? "true" : "false";
    return v;
}

JsonValue JsonValue::Int(long long value) {
    JsonValue v;
    v.kind_ = Kind::Number;
    v.scalar_ = std::to_string(value);
    return v;
}

JsonValue JsonValue::UInt(unsigned long long value) {
    JsonValue v;
    v.kind_ = Kind::Number;
    v.scalar_ = std::to_string(value);
    return v;
}

JsonValue JsonValue::Text(std::string value) {
    JsonValue v;
    v.kind_ = Kind::Text;
    v.scalar_ = std::move(value);
    return v;
}

JsonValue JsonValue::Array() {
    JsonValue v;
    v.kind_ = Kind::Array;
    return v;
}

JsonValue JsonValue::Object() {
    JsonValue v;
    v.kind_ = Kind::Object;
    return v;
}

// Add turns any value into an array, even a former scalar; its scalar_ stays but is no longer
// written. The returned reference survives later Adds because deque push_back keeps references to
// existing elements valid.
JsonValue& JsonValue::Add(JsonValue value) {
    kind_ = Kind::Array;
    items_.push_back(std::move(value));
    return items_.back();
}

// Keys are searched linearly, so members keep the order they were first set in; replacing a value
// keeps its key's original place.
JsonValue& JsonValue::Set(const std::string& key, JsonValue value) {
    kind_ = Kind::Object;
    for (auto& member : members_) {
        if (member.first == key) {
            member.second = std::move(value);
            return member.second;
        }
    }
    members_.emplace_back(key, std::move(value));
    return members_.back().second;
}

// Missing keys become empty objects, so chains such as Member("a").Member("b") build nested
// objects in one expression.
JsonValue& JsonValue::Member(const std::string& key) {
    kind_ = Kind::Object;
    for (auto& member : members_)
        if (member.first == key) return member.second;
    return Set(key, Object());
}

// ASCII bytes advance by one; any other lead byte is handed to Utf8SequenceLength, whose zero
// result means a malformed sequence ends the check.
bool IsUtf8(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = text::Utf8SequenceLength(bytes, i, code);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

namespace {

void WriteText(std::string& out, const std::string& text, bool* changed) {
    const bool utf8 = IsUtf8(text);
    if (!utf8 && changed != nullptr) *changed = true;
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        char escape[8];
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80)) {
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace

void JsonValue::Write(std::string& out, int indent, bool* changed) const {
    // Each level indents by two blanks: at indent 1, pad (before the closing bracket) is 2 blanks
    // and inner (before each child) is 4.
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    const std::string inner(static_cast<std::size_t>(indent + 1) * 2, ' ');
    switch (kind_) {
        case Kind::Null:
            out += "null";
            return;
        case Kind::Bool:
        case Kind::Number:
            out += scalar_;
            return;
        case Kind::Text:
            WriteText(out, scalar_, changed);
            return;
        case Kind::Array: {
            // Arrays of scalars stand on one line; others get a line per item.
            bool flat = true;
            // An empty array counts as flat and is written as [].
            for (const JsonValue& item : items_)
                flat = flat && item.kind_ != Kind::Array && item.kind_ != Kind::Object;
            out += '[';
            for (std::size_t i = 0; i < items_.size(); ++i) {
                out += i == 0 ? (flat ? "" : "\n" + inner) : (flat ? ", " : ",\n" + inner);
                items_[i].Write(out, indent + 1, changed);
            }
            if (!flat && !items_.empty()) out += "\n" + pad;
            out += ']';
            return;
        }
        case Kind::Object: {
            // An object of a few scalars stands on one line.
            bool flat = !members_.empty();
            for (const auto& member : members_)
                flat = flat && member.second.kind_ != Kind::Array &&
                       member.second.kind_ != Kind::Object;
            if (flat) {
                std::string line = "{ ";
                for (std::size_t i = 0; i < members_.size(); ++i) {
                    if (i != 0) line += ", ";
                    WriteText(line, members_[i].first, changed);
                    line += ": ";
                    members_[i].second.Write(line, indent + 1, changed);
                }
                line += " }";
                // The line is built apart so that it can be dropped when too long. The width
                // counts the line and its level's padding, not the key already written before it:
                // at indent 2, a 107-character line goes multi-line.
                if (line.size() + pad.size() <= 110) {
                    out += line;
                    return;
                }
            }
            out += '{';
            for (std::size_t i = 0; i < members_.size(); ++i) {
                out += i == 0 ? "\n" + inner : ",\n" + inner;
                WriteText(out, members_[i].first, changed);
                out += ": ";
                members_[i].second.Write(out, indent + 1, changed);
            }
            if (!members_.empty()) out += "\n" + pad;
            out += '}';
            return;
        }
    }
}

std::string JsonValue::Dump(bool* changed) const {
    std::string out;
    Write(out, 0, changed);
    out += '\n';
    return out;
}

std::string Hex32(std::uint32_t value) {
    char text[16];
    // Upper-case and padded to eight digits: 31 gives "0x0000001F". The 16-byte buffer fits the 10
    // characters and the NUL.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string HexBytes(const std::string& bytes) {
    // Lower-case digits, high nibble first: the bytes 0Ah FFh give "0aff", and an empty input
    // gives an empty string.
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace capture
