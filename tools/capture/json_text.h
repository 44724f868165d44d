// A small JSON document builder for the machine description the capture writes: objects keep
// their keys in the order they were set, texts are written byte for byte when they are UTF-8.
// The product carries no JSON library; this is all the capture needs.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace capture {

class JsonValue {
  public:
    JsonValue() = default;  // null
    static JsonValue Bool(bool value);
    static JsonValue Int(long long value);
    static JsonValue UInt(unsigned long long value);
    static JsonValue Text(std::string value);
    static JsonValue Array();
    static JsonValue Object();

    // Appends to an array. References to values already in it stay valid.
    JsonValue& Add(JsonValue value);
    // Sets a key of an object (replacing an earlier value of the same key); returns the value set.
    JsonValue& Set(const std::string& key, JsonValue value);
    // The value of a key, set to an empty object first when the key is not there.
    JsonValue& Member(const std::string& key);
    bool Empty() const { return items_.empty() && members_.empty(); }

    // The document as text, indented by two blanks, ending in a line feed. A text that is not
    // UTF-8 has its bytes 80h-FFh written as \u0080-\u00FF, and *changed (when given) is set.
    std::string Dump(bool* changed = nullptr) const;

  private:
    enum class Kind { Null, Bool, Number, Text, Array, Object };
    void Write(std::string& out, int indent, bool* changed) const;

    Kind kind_ = Kind::Null;
    std::string scalar_;  // the literal of a bool or number, the bytes of a text
    std::deque<JsonValue> items_;
    std::deque<std::pair<std::string, JsonValue>> members_;
};

// Whether the bytes are well-formed UTF-8 (what a JSON reader takes as it stands).
bool IsUtf8(const std::string& bytes);

// "0x8C508086": how the description writes identifiers and registers.
std::string Hex32(std::uint32_t value);
// The bytes as hexadecimal digits, two per byte.
std::string HexBytes(const std::string& bytes);

}  // namespace capture
