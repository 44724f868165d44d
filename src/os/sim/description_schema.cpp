/*
 * Builds, on first use, a tree of check closures that mirrors the machine description's shape, and
 * runs a JSON description through it, throwing DescriptionError at the first value that does not
 * fit. Small factories (Number, Text, Bool, Word, Either, Object, Map, List, NullOr) each return a
 * Check. Composite checks call their children with the path extended by Step, so every error names
 * a JSON Pointer. As a side effect of being built, each Object records its key names in one
 * process-wide set, which DescriptionKeys reads after forcing the schema to be built.
 */
#include "os/sim/description_schema.h"

#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "os/sim/models.h"

namespace sim {

namespace {

using Json = nlohmann::json;

// A check of one value at a JSON path; throws DescriptionError when the value does not fit.
using Check = std::function<void(const Json& value, const std::string& path)>;

// Keeps error messages short: a dump longer than 60 characters is cut to its first 57 plus "...",
// which is 60 in all.
std::string Shown(const Json& value) {
    std::string text = value.dump();
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return text;
}

// Anything that is not an object, list, text, boolean or null is reported as a number, including
// floating-point values.
const char* TypeName(const Json& value) {
    if (value.is_object()) return "an object";
    if (value.is_array()) return "a list";
    if (value.is_string()) return "a text";
    if (value.is_boolean()) return "true or false";
    if (value.is_null()) return "null";
    return "a number";
}

// Never returns, so a check may read the value as the expected type on the lines after a call to
// Wrong.
[[noreturn]] void Wrong(const std::string& path, const std::string& expected, const Json& value) {
    throw DescriptionError(
        path, "expected " + expected + ", found " + TypeName(value) + " " + Shown(value));
}

// A JSON path's next step; "/" and "~" in keys are escaped as JSON Pointer escapes them.
std::string Step(const std::string& path, const std::string& key) {
    // Escaping goes one character at a time, so nothing is escaped twice. Worked example: path
    // "/registry" and key "a~b/c" give "/registry/a~0b~1c".
    std::string escaped;
    for (char c : key) {
        if (c == '~') {
            escaped += "~0";
        } else if (c == '/') {
            escaped += "~1";
        } else {
            escaped += c;
        }
    }
    return path + "/" + escaped;
}

// A whole number written as a JSON number or as a text ("0x8C508086", "31"), within [min, max].
Check Number(std::int64_t min, std::uint64_t max) {
    // JSON integers of either signedness and texts are accepted. A floating-point number such as
    // 3.0 falls through to the final branch and is refused as "a whole number".
    return [min, max](const Json& value, const std::string& path) {
        bool negative = false;
        std::uint64_t magnitude = 0;
        if (value.is_number_unsigned()) {
            magnitude = value.get<std::uint64_t>();
        } else if (value.is_number_integer()) {
            const std::int64_t n = value.get<std::int64_t>();
            negative = n < 0;
            // Takes the magnitude without negating the raw value, so INT64_MIN does not overflow.
            // Worked example: n = -5 gives -(-4) + 1 = 5, and n = INT64_MIN gives 2^63 - 1 + 1 =
            // 2^63.
            magnitude =
                negative ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n);
        } else if (value.is_string()) {
            const std::string text = value.get<std::string>();
            std::size_t used = 0;
            // Requiring a leading digit refuses the leading blanks, "+" and "-" that std::stoull
            // would otherwise accept. Base 0 lets a "0x" prefix select hexadecimal, so
            // "0x8C508086" parses.
            bool parsed = !text.empty() && text::IsDigit(static_cast<unsigned char>(text[0]));
            if (parsed) {
                try {
                    magnitude = std::stoull(text, &used, 0);
                } catch (const std::exception&) {
                    parsed = false;
                }
            }
            // Trailing characters are refused because stoull stops at them. Worked example: "31ms"
            // parses 31 with used = 2, which is not 4, so the value is rejected.
            if (!parsed || used != text.size()) {
                Wrong(path, "a whole number (or one written as decimal or 0x text)", value);
            }
        } else {
            Wrong(path, "a whole number", value);
        }
        // Any negative value is below a minimum of 0 or more. For a negative minimum, the
        // magnitudes are compared using the same overflow-safe negation. Worked example: with min
        // = INT32_MIN (pch "initial"), -2147483649 has magnitude 2147483649 > 2147483648, so it is
        // below. A non-negative value is below only when min > 0: Number(1, 32) refuses 0.
        const bool below =
            negative ? (min >= 0 || magnitude > static_cast<std::uint64_t>(-(min + 1)) + 1)
                     : (min > 0 && magnitude < static_cast<std::uint64_t>(min));
        // Max is tested only for non-negative values, since any negative value already lies under
        // every maximum in use.
        if (below || (!negative && magnitude > max)) {
            throw DescriptionError(path, Shown(value) + " does not fit: the value lies between " +
                                             std::to_string(min) + " and " + std::to_string(max));
        }
    };
}

// With no argument, any value from 0 to 2^64 - 1 passes.
Check Unsigned(std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) {
    return Number(0, max);
}

// A text of at most maxLength bytes: the room of the field it fills.
Check Text(std::size_t maxLength = std::numeric_limits<std::size_t>::max()) {
    // The length is the byte size of the stored string, so a multi-byte UTF-8 character takes more
    // than one unit of maxLength.
    return [maxLength](const Json& value, const std::string& path) {
        if (!value.is_string()) Wrong(path, "a text", value);
        const std::size_t length = value.get_ref<const std::string&>().size();
        if (length > maxLength) {
            throw DescriptionError(path, "the text has " + std::to_string(length) +
                                             " characters; its field holds " +
                                             std::to_string(maxLength));
        }
    };
}

Check Bool() {
    return [](const Json& value, const std::string& path) {
        if (!value.is_boolean()) Wrong(path, "true or false", value);
    };
}

// One of the given texts, compared without regard to case.
Check Word(std::vector<std::string> words) {
    // Matching ignores case, so "Running" satisfies Word({"running", "stopped"}). The quoted list
    // of choices is only used in the error message.
    return [words](const Json& value, const std::string& path) {
        std::string all;
        for (const std::string& w : words) all += (all.empty() ? "\"" : ", \"") + w + "\"";
        if (value.is_string()) {
            for (const std::string& w : words)
                if (text::EqualsNoCase(value.get<std::string>(), w)) return;
        }
        Wrong(path, "one of " + all, value);
    };
}

// The first alternative whose kind of value matches decides; the others are not tried.
Check Either(Check first, Check second, std::function<bool(const Json&)> isFirst) {
    // Only one branch runs, and there is no fallback. Worked example: a services "state" of
    // "paused" is text, so it fails the Word check, and the number check is never tried.
    return [first, second, isFirst](const Json& value, const std::string& path) {
        (isFirst(value) ? first : second)(value, path);
    };
}

bool IsText(const Json& value) {
    return value.is_string();
}

// A number of milliseconds, or "never".
Check Duration() {
    // Text that begins with a non-digit goes to Word("never"). Digit texts such as "500" or
    // "0x1F4", and JSON numbers, go to Unsigned. An empty text also goes to Unsigned, which
    // refuses it.
    return Either(Word({"never"}), Unsigned(), [](const Json& value) {
        return value.is_string() && !value.get<std::string>().empty() &&
               !text::IsDigit(static_cast<unsigned char>(value.get<std::string>()[0]));
    });
}

// Required is enforced only by Object, and only after every present key has passed its own check.
struct Field {
    Check check;
    bool required = false;
};
using Fields = std::map<std::string, Field>;

// Every key name an Object of the schema knows.
std::set<std::string>& KnownKeys() {
    // A function-local static, built on first use. It only grows: every Object construction adds
    // to it, and the set ignores duplicate names.
    static std::set<std::string> keys;
    return keys;
}

// An object with exactly these keys (required ones must be there).
Check Object(Fields fields) {
    // Names are added when the Object is built, not when it checks. Objects created inside
    // CheckRegistryValue therefore add "type", "hex" and "data" only once a registry value written
    // as an object is checked.
    for (const auto& [name, field] : fields) KnownKeys().insert(name);
    // The field map sits behind a shared_ptr, so every copy of the returned closure shares one map
    // instead of carrying its own.
    auto shared = std::make_shared<Fields>(std::move(fields));
    return [shared](const Json& value, const std::string& path) {
        if (!value.is_object()) Wrong(path, "an object", value);
        // Keys are visited in the JSON object's order. The first unknown key throws, listing the
        // allowed keys in the alphabetical order of the std::map.
        for (auto it = value.begin(); it != value.end(); ++it) {
            auto field = shared->find(it.key());
            if (field == shared->end()) {
                std::string known;
                for (const auto& [name, unused] : *shared)
                    known += (known.empty() ? "" : ", ") + name;
                throw DescriptionError(
                    Step(path, it.key()),
                    "unknown key \"" + it.key() + "\" (the keys here are: " + known + ")");
            }
            // A present key's value is checked before missing required keys are looked for, so a
            // nested error is reported ahead of a missing sibling.
            field->second.check(it.value(), Step(path, it.key()));
        }
        for (const auto& [name, field] : *shared) {
            if (field.required && !value.contains(name))
                throw DescriptionError(path, "the key \"" + name + "\" is missing");
        }
    };
}

// An object whose keys are names the description chooses (paths, ids), each key checked by
// keyCheck (which may be empty) and each value by valueCheck.
Check Map(Check valueCheck, std::function<std::string(const std::string&)> keyProblem = nullptr) {
    // keyProblem returns an empty text for an acceptable key, or the message to throw. When it is
    // null, every key is allowed.
    return [valueCheck, keyProblem](const Json& value, const std::string& path) {
        if (!value.is_object()) Wrong(path, "an object", value);
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string here = Step(path, it.key());
            if (keyProblem) {
                const std::string problem = keyProblem(it.key());
                if (!problem.empty()) throw DescriptionError(here, problem);
            }
            valueCheck(it.value(), here);
        }
    };
}

// The bounds are inclusive. When min equals max, the message gives a single count, as in the cpuid
// rows: "it takes 4".
Check List(Check item, std::size_t minItems = 0,
           std::size_t maxItems = std::numeric_limits<std::size_t>::max()) {
    return [item, minItems, maxItems](const Json& value, const std::string& path) {
        if (!value.is_array()) Wrong(path, "a list", value);
        if (value.size() < minItems || value.size() > maxItems) {
            throw DescriptionError(
                path, "the list has " + std::to_string(value.size()) + " entries; it takes " +
                          (minItems == maxItems
                               ? std::to_string(minItems)
                               : std::to_string(minItems) + " to " + std::to_string(maxItems)));
        }
        // Each item's path step is its index, e.g. "/processes/2".
        for (std::size_t i = 0; i < value.size(); ++i)
            item(value[i], Step(path, std::to_string(i)));
    };
}

// Null passes with no check at all. Any other value must satisfy the wrapped check.
Check NullOr(Check check) {
    return [check](const Json& value, const std::string& path) {
        if (!value.is_null()) check(value, path);
    };
}

// Only plain decimal digits are allowed, with no sign, blanks or hex. Leading zeros are accepted,
// so "007" means 7. Worked example for the IDENTIFY "words": "255" passes, "256" is refused.
std::string DecimalKey(const std::string& key, unsigned long max) {
    const bool digits = !key.empty() && key.size() <= 10 &&
                        key.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoul(key) > max)
        return "the key must be a number from 0 to " + std::to_string(max);
    return "";
}

std::string RegistryKeyPath(const std::string& key) {
    // The root is the text up to the first backslash, or the whole key if there is none. It is
    // upper-cased, so "hklm\Software" and a bare "HKCU" both pass.
    const std::string root = text::Upper(key.substr(0, key.find('\\')));
    if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE" || root == "HKCU" ||
        root == "HKEY_CURRENT_USER")
        return "";
    return "a key path begins with HKLM or HKCU (or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER)";
}

// Exactly one ASCII letter, either case. Callers that store letters upper-case them later.
std::string DriveLetterKey(const std::string& key) {
    if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z')))
        return "";
    return "the key must be one drive letter";
}

// Bytes as hexadecimal digit pairs, blanks allowed between the pairs ("0102 0304").
Check HexBytes() {
    // Text() runs first, so the get_ref below is only reached for a string. An empty string passes
    // as zero bytes.
    return [](const Json& value, const std::string& path) {
        Text()(value, path);
        const std::string& hex = value.get_ref<const std::string&>();
        std::size_t i = 0;
        while (i < hex.size()) {
            // Blanks may only fall between pairs. "0 1" fails because '0' is followed by a blank
            // rather than a second hex digit, and an odd count fails at its last digit.
            if (hex[i] == ' ') {
                ++i;
                continue;
            }
            const bool pair = i + 1 < hex.size() &&
                              std::isxdigit(static_cast<unsigned char>(hex[i])) &&
                              std::isxdigit(static_cast<unsigned char>(hex[i + 1]));
            if (!pair)
                throw DescriptionError(path, "bytes are written as pairs of hexadecimal digits");
            i += 2;
        }
    };
}

// A registry value: a text (REG_SZ), a number (REG_DWORD), {"type": ..., "data": ...} whose
// data fits its type, or {"type": name or number, "hex": bytes as they stand} (a captured value).
void CheckRegistryValue(const Json& value, const std::string& path) {
    // Shorthand forms: a text stands for REG_SZ and a number for REG_DWORD, so the number must fit
    // 32 bits.
    if (value.is_string()) return;
    if (value.is_number()) {
        Unsigned(0xFFFFFFFFu)(value, path);
        return;
    }
    const Check typeName = Word({"REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD",
                                 "REG_MULTI_SZ", "REG_QWORD", "REG_NONE"});
    if (value.is_object() && value.contains("hex")) {
        // In the captured form, "type" may also be a raw type number, because Either routes
        // non-text values to Unsigned.
        Object({{"type", {Either(typeName, Unsigned(0xFFFFFFFFu), IsText)}},
                {"hex", {HexBytes(), true}}})(value, path);
        return;
    }
    // "data" is required, but its check is empty here. Its shape depends on "type", which is
    // checked after this line.
    Object({{"type", {typeName}}, {"data", {[](const Json&, const std::string&) {}, true}}})(value,
                                                                                             path);
    // A missing type means REG_SZ. Upper-casing matches the case-insensitive Word check, so
    // "reg_dword" takes the REG_DWORD branch.
    const std::string type = text::Upper(value.value("type", "REG_SZ"));
    const Json& data = value.at("data");
    const std::string at = Step(path, "data");
    if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
        Text()(data, at);
    } else if (type == "REG_DWORD") {
        Unsigned(0xFFFFFFFFu)(data, at);
    } else if (type == "REG_QWORD") {
        Unsigned()(data, at);
    } else if (type == "REG_MULTI_SZ") {
        List(Text())(data, at);
    } else {
        // REG_BINARY and REG_NONE data must be an even number of hex digits with no blanks, which
        // is stricter than HexBytes. "0A0B" passes, "0A 0B" does not.
        Text()(data, at);
        const std::string hex = data.get<std::string>();
        if (hex.size() % 2 != 0 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw DescriptionError(at, "binary data is an even number of hexadecimal digits");
    }
}

// "programs": a built-in model's own settings, or a described program.
Check ProgramEntry() {
    // The three object shapes are built once, when ProgramEntry is called while the schema is
    // built. The closure then picks one of them per entry.
    const Check rstcli = Object({{"report", {Text()}},
                                 {"outputFile", {Text()}},
                                 {"output", {Text()}},
                                 {"durationMs", {Duration()}},
                                 {"exitCodes", {List(Unsigned(0xFFFFFFFFu))}},
                                 {"failFirstRuns", {Unsigned()}}});
    const Check diskpart = Object({{"missing", {Bool()}},
                                   {"banner", {Text()}},
                                   {"listing", {Text()}},
                                   {"listingText", {Text()}},
                                   {"failFirstRuns", {Unsigned()}},
                                   {"durationMs", {Unsigned()}}});
    const Check described = Object({{"durationMs", {Duration()}},
                                    {"exitCode", {Unsigned(0xFFFFFFFFu)}},
                                    {"output", {Text()}},
                                    {"outputFile", {Text()}},
                                    {"systemProgram", {Bool()}},
                                    {"writes", {Map(Text())}},
                                    {"exeName", {Text(259)}}});
    return [rstcli, diskpart, described](const Json& value, const std::string& path) {
        // The program's name is taken from the last path step. Step has escaped it, so a name
        // containing "/" or "~" arrives in its escaped form. The ModelRegistry::Key of that name
        // decides which shape applies.
        const std::string name = path.substr(path.find_last_of('/') + 1);
        const std::string key = ModelRegistry::Key(name);
        if (key == "rstcli") {
            rstcli(value, path);
        } else if (key == "diskpart") {
            diskpart(value, path);
        } else {
            described(value, path);
        }
    };
}

// Recorded answers of a device, by request: the output bytes, the count reported, the error.
Check Answers() {
    // The request names are compared exactly, case included. Every field of an answer is optional.
    return Map(
        Object({{"data", {HexBytes()}},
                {"returned", {Unsigned(0xFFFFFFFFu)}},
                {"error", {Unsigned(0xFFFFFFFFu)}}}),
        [](const std::string& k) -> std::string {
            for (const char* name :
                 {"SMART_RCV_DRIVE_DATA", "SMART_GET_VERSION", "IOCTL_STORAGE_QUERY_PROPERTY",
                  "IOCTL_DISK_GET_DRIVE_GEOMETRY_EX", "IOCTL_STORAGE_GET_DEVICE_NUMBER"})
                if (k == name) return "";
            return "not a request VOLKIT sends";
        });
}

// IDENTIFY fields: words 10-19 hold the serial (20 characters), 23-26 the firmware (8), 27-46
// the model (40); the sector counts fill 48 and 32 bits; word 217 and raw words 16 bits.
Check Drive() {
    // The limits follow the field widths given above. For example, "sectors" stops at 2^48 - 1,
    // and "serial" at 20 bytes.
    return Object({
        {"number", {Unsigned(49)}},
        {"serial", {Text(20)}},
        {"model", {Text(40)}},
        {"firmware", {Text(8)}},
        {"sectors", {Unsigned((std::uint64_t{1} << 48) - 1)}},
        {"sectors28", {Unsigned(0xFFFFFFFFu)}},
        {"lba48", {Bool()}},
        {"rotationRate", {Unsigned(0xFFFF)}},
        {"logicalSectorBytes", {Unsigned(0x1FFFE)}},
        {"words", {Map(Unsigned(0xFFFF), [](const std::string& k) { return DecimalKey(k, 255); })}},
        {"opens", {Bool()}},
        {"opensForWrite", {Bool()}},
        {"answers", {Answers()}},
        {"identify", {Bool()}},
        {"smart", {Bool()}},
        {"descriptor", {Bool()}},
        {"geometry", {Bool()}},
        {"productId", {Text(127)}},
        {"descriptorSerial", {NullOr(Text(127))}},
        {"diskSize",
         {Unsigned(static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))}},
    });
}

// Built by a lambda on the first call and kept in a function-local static, so later calls reuse
// the same tree. Building it is what fills KnownKeys.
const Check& Schema() {
    static const Check check = [] {
        // One shared Check for every Windows path value, limited to 259 bytes.
        const Check path = Text(259);
        return Object({
            {"about", {Text()}},
            {"capture",
             {Object({{"program", {Text()}},
                      {"version", {Text()}},
                      {"time", {Text()}},
                      {"serialsMasked", {Bool()}},
                      {"notes", {List(Text())}}})}},
            {"windows",
             {Object({{"major", {Unsigned(0xFFFFFFFFu)}},
                      {"minor", {Unsigned(0xFFFFFFFFu)}},
                      {"build", {Unsigned(0xFFFFFFFFu)}},
                      {"platform", {Unsigned(0xFFFFFFFFu)}},
                      {"csdVersion", {Text(127)}},
                      {"servicePackMajor", {Unsigned(0xFFFF)}},
                      {"servicePackMinor", {Unsigned(0xFFFF)}},
                      {"suiteMask", {Unsigned(0xFFFF)}},
                      {"productType", {Unsigned(0xFF)}},
                      {"is64Bit", {Bool()}},
                      {"hasIsWow64Process", {Bool()}},
                      {"sysWow64", {Bool()}},
                      {"wow64", {Bool()}}})}},
            {"cpuid",
             {Map(List(Unsigned(0xFFFFFFFFu), 4, 4),
                  [](const std::string& k) { return DecimalKey(k, 0xFFFFFFFFul); })}},
            {"processors", {Number(1, 32)}},
            {"threadAffinity", {Number(1, 0xFFFFFFFFu)}},
            {"clock",
             {Object({{"start", {Text(19)}},
                      {"limitMs", {Unsigned()}},
                      {"tickCount", {Unsigned(0xFFFFFFFFu)}}})}},
            {"paths",
             {Object({{"program", {path}},
                      {"windows", {path}},
                      {"system", {path}},
                      {"currentDirectory", {path}},
                      {"programFiles", {path}},
                      {"startup", {path}},
                      {"temp", {path}}})}},
            {"logicalDrives", {List([](const Json& value, const std::string& at) {
                 // Text(1) lets an empty text through, so DriveLetterKey is what refuses "". Its
                 // message is replaced by one suited to a list entry.
                 Text(1)(value, at);
                 const std::string problem = DriveLetterKey(value.get<std::string>());
                 if (!problem.empty()) throw DescriptionError(at, "expected one drive letter");
             })}},
            {"registry", {Map(Map(CheckRegistryValue), RegistryKeyPath)}},
            {"folders", {List(path)}},
            {"files",
             {Map(Either(Text(),
                         Object({{"text", {Text()}}, {"file", {Text()}}, {"readOnly", {Bool()}}}),
                         IsText))}},
            {"heldAfterWrite", {Map(Unsigned())}},
            {"libraries",
             {Map(
                 Object({{"place", {Word({"program", "system"})}}, {"missing", {List(Text())}}}))}},
            {"processes",
             {List(Object({{"name", {Text(259), true}}, {"pid", {Unsigned(0xFFFFFFFFu)}}}))}},
            {"services",
             {Map(Object(
                 {{"state", {Either(Word({"running", "stopped"}), Unsigned(0xFFFFFFFFu), IsText)}},
                  {"stopMs", {Duration()}},
                  {"canStop", {Bool()}}}))}},
            {"irstSoftware",
             {Object({{"uninstallMs", {Duration()}},
                      {"uninstallExitCode", {Unsigned(0xFFFFFFFFu)}},
                      {"uiRemovedAfterMs", {Unsigned()}},
                      {"products", {List(Text())}}})}},
            {"resources",
             {Map(
                 Map(Either(Text(), Object({{"text", {Text()}}, {"size", {Unsigned(0xFFFFFFFFu)}}}),
                            IsText),
                     [](const std::string& k) { return DecimalKey(k, 0xFFFF); }))}},
            {"strings", {Map(Text(), [](const std::string& k) { return DecimalKey(k, 0xFFFF); })}},
            {"dialogs",
             {Map(Either(
                      Text(),
                      [](const Json& value, const std::string& at) {
                          // Only false is accepted here. Text never reaches this lambda, and true,
                          // numbers or objects are refused.
                          if (!value.is_boolean() || value.get<bool>())
                              Wrong(at, "a caption, or false (no such template)", value);
                      },
                      IsText),
                  [](const std::string& k) { return DecimalKey(k, 0xFFFF); })}},
            {"topLevelWindows",
             {List(Either(
                 Text(),
                 Object(
                     {{"caption", {Text(), true}}, {"hung", {Bool()}}, {"busyMs", {Unsigned()}}}),
                 IsText))}},
            {"privileges", {Map(Bool())}},
            {"programs", {Map(ProgramEntry())}},
            {"drives", {List(Drive(), 0, 50)}},
            {"volumes",
             {Map(Object({{"disk", {Unsigned(0xFFFFFFFFu)}},
                          {"partition", {Unsigned(0xFFFFFFFFu)}},
                          {"deviceType", {Unsigned(0xFFFFFFFFu)}},
                          {"opens", {Bool()}},
                          {"answerBytes", {Unsigned(12)}},
                          {"answers", {Answers()}}}),
                  DriveLetterKey)}},
            {"pci",
             {List(Object({{"bus", {Unsigned(255)}},
                           {"device", {Unsigned(31)}},
                           {"function", {Unsigned(7)}},
                           {"id", {Unsigned(0xFFFFFFFFu)}},
                           {"class", {Unsigned(0xFFFFFF)}},
                           {"revision", {Unsigned(0xFF)}}}))}},
            {"pch",
             {Object({{"initial",
                       {Number(std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max())}},
                      {"modes", {Text()}},
                      {"current", {Text()}}})}},
            {"journalCalls", {List(Text())}},
            {"faults",
             {List(Object({{"call", {Text(), true}},
                           {"argument", {Text()}},
                           {"occurrence", {Unsigned()}},
                           {"error", {Unsigned(0xFFFFFFFFu)}}}))}},
        });
    }();
    return check;
}

}  // namespace

std::set<std::string> DescriptionKeys() {
    // The return value is discarded. The call matters only because building the schema runs every
    // Object constructor that fills KnownKeys.
    Schema();  // builds the schema once, and with it the keys
    // Returns a copy, so callers cannot change the registered set.
    return KnownKeys();
}

void CheckDescription(const nlohmann::json& description) {
    // A null description is accepted unchecked, as one that sets nothing. Any other value must be
    // an object matching the schema.
    if (description.is_null()) return;
    Schema()(description, "");
}

}  // namespace sim
