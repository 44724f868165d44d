/*
 * Builds a Description record for a simulated machine from a parsed JSON description.
 * ReadDescription passes the whole object to CheckDescription, then runs the section readers in a
 * fixed order, each filling its own part of the same Description. ReadPaths uses the is64Bit flag
 * that ReadWindows set, so that order matters. The small field helpers treat a missing key or an
 * explicit null as absent and return a default, so most sections may be left out. Drives become
 * 256-word ATA IDENTIFY blocks, registry values become their byte encodings, and {"file": name}
 * contents are loaded through ReadMachineFile.
 */
#include "os/sim/description.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/text.h"
#include "os/sim/core.h"
#include "os/sim/description_schema.h"
#include "os/sim/models.h"

namespace fs = std::filesystem;

namespace sim {

namespace {

// A top-level section of the description, or a null value when it has none.
const Json& Section(const Json& description, const char* name) {
    // Returned by reference, so it must outlive the call. A missing section comes back as JSON
    // null, and nlohmann iterates null as an empty range, so the loops over absent sections do
    // nothing.
    static const Json null;
    auto it = description.find(name);
    return it == description.end() ? null : *it;
}

// Returns nullptr for a non-object, a missing key, or an explicit null. The typed helpers below
// therefore treat {"x": null} the same as leaving "x" out.
const Json* Field(const Json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string TextField(const Json& object, const char* name, const std::string& fallback) {
    const Json* v = Field(object, name);
    // A value of the wrong type also falls back without error. For example, {"serial": 5} gives
    // the fallback.
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

std::optional<std::string> OptionalText(const Json& object, const char* name) {
    const Json* v = Field(object, name);
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

bool BoolField(const Json& object, const char* name, bool fallback) {
    const Json* v = Field(object, name);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::uint64_t NumberField(const Json& object, const char* name, std::uint64_t fallback) {
    const Json* v = Field(object, name);
    // JsonNumber gets the same fallback, so it alone decides how a present value that is not a
    // number is read.
    return v ? JsonNumber(*v, fallback) : fallback;
}

// A number of milliseconds, or "never".
Duration DurationField(const Json& object, const char* name, std::uint64_t fallback) {
    // When "never" is given, ms keeps the fallback. "never" or "Never" gives {fallback, true}, and
    // 250 gives {250, false}.
    Duration d{fallback, false};
    const Json* v = Field(object, name);
    if (v == nullptr) return d;
    if (v->is_string() && UpperText(v->get<std::string>()) == "NEVER") {
        d.never = true;
    } else {
        d.ms = JsonNumber(*v, fallback);
    }
    return d;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end of the shifted year.
    y -= m <= 2;
    // Floor division into 400-year eras. A negative year is moved down first, so that C++
    // truncation still rounds toward minus infinity.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the shifted year, with March as month 0. March d gives d-1, and January (m+9 = 10)
    // gives 306+d-1.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is this scheme's day count for 1970-01-01, which makes that date 0. Tracing it:
    // y=1969, era=4, yoe=369, doy=306, doe=135080, and 584388+135080-719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::uint32_t RegTypeFromName(const std::string& name) {
    // The name is matched in upper case against os::kRegTypeNames, so "reg_dword" and "REG_DWORD"
    // are the same. Any name not in the table throws.
    const std::string upper = UpperText(name);
    for (const os::RegTypeName& entry : os::kRegTypeNames) {
        if (upper == entry.name) return entry.type;
    }
    throw std::runtime_error("unknown registry value type " + name);
}

// Three shapes are accepted: a bare string (REG_SZ), a bare number (REG_DWORD), or an object with
// a "type" (a name or a number, default REG_SZ) and either "hex" or "data".
RegValue ValueFromJson(const std::string& name, const Json& j) {
    RegValue v;
    v.name = name;
    const Json* data = &j;
    if (j.is_object()) {
        const Json type = j.value("type", Json("REG_SZ"));
        v.type = type.is_number() ? static_cast<std::uint32_t>(JsonNumber(type, 0))
                                  : RegTypeFromName(type.get<std::string>());
        // "hex": the value's bytes as they stand, of any type (a captured value).
        if (j.contains("hex")) {
            // Returns early, so "hex" bytes skip the per-type encoding below, whatever the
            // declared type.
            v.bytes = BytesFromHex(j.at("hex").get<std::string>(), "registry value " + name);
            return v;
        }
        // at() throws when an object has neither "hex" nor "data".
        data = &j.at("data");
    } else {
        v.type = j.is_number() ? os::kRegDword : os::kRegSz;
    }
    switch (v.type) {
        case os::kRegSz:
        case os::kRegExpandSz:
            // Stored with one terminating NUL. For example, "abc" becomes the four bytes a b c \0.
            v.bytes = data->get<std::string>() + '\0';
            break;
        case os::kRegDword:
        case os::kRegQword: {
            const std::uint64_t n = JsonNumber(*data, 0);
            const int width = v.type == os::kRegDword ? 4 : 8;
            // Little-endian, with bits beyond the width dropped. The DWORD 0x12345678 becomes 78
            // 56 34 12.
            for (int i = 0; i < width; ++i) v.bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
            break;
        }
        case os::kRegMultiSz:
            // Each string ends in NUL, and one more NUL closes the list. ["a","b"] gives a\0b\0\0,
            // and [] gives a single \0.
            for (const Json& s : *data) v.bytes += s.get<std::string>() + '\0';
            v.bytes += '\0';
            break;
        default: {
            const std::string hex = data->get<std::string>();
            // Any other type takes "data" as hex pairs. An odd length is rejected before decoding,
            // so "abc" throws here rather than leaving half a byte.
            if (hex.size() % 2 != 0) throw std::runtime_error("odd hex length in value " + name);
            for (std::size_t i = 0; i < hex.size(); i += 2)
                v.bytes += static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16));
        }
    }
    return v;
}

std::uint32_t RequestCode(const std::string& name) {
    // Only these five request names are known. An unknown name in "answers" makes loading fail
    // instead of being ignored.
    static const std::map<std::string, std::uint32_t> codes = {
        {"SMART_RCV_DRIVE_DATA", os::kSmartRcvDriveData},
        {"SMART_GET_VERSION", os::kSmartGetVersion},
        {"IOCTL_STORAGE_QUERY_PROPERTY", os::kIoctlStorageQueryProperty},
        {"IOCTL_DISK_GET_DRIVE_GEOMETRY_EX", os::kIoctlDiskGetDriveGeometryEx},
        {"IOCTL_STORAGE_GET_DEVICE_NUMBER", os::kIoctlStorageGetDeviceNumber}};
    auto it = codes.find(name);
    if (it == codes.end()) throw std::runtime_error("unknown device request in answers: " + name);
    return it->second;
}

// "answers": {"SMART_GET_VERSION": {"error": 50},
//             "IOCTL_STORAGE_QUERY_PROPERTY": {"data": "2800...", "returned": 40}}
std::optional<RawAnswers> ReadAnswers(const Json& object) {
    // nullopt means the record has no "answers" key at all, which callers can tell apart from an
    // empty answer table.
    if (!object.is_object() || !object.contains("answers")) return std::nullopt;
    RawAnswers answers;
    for (auto& [name, a] : object.at("answers").items()) {
        // Each answer must be an object. "data" and "error" are optional, and either may appear
        // alone.
        if (!a.is_object()) throw std::runtime_error("answer " + name + " needs {}");
        RawAnswer answer;
        if (a.contains("data"))
            answer.data = BytesFromHex(a.at("data").get<std::string>(), "answer " + name);
        if (a.contains("error"))
            answer.error = static_cast<std::uint32_t>(JsonNumber(a.at("error"), 0));
        // "returned" defaults to the decoded data's byte count, so an answer with no data and no
        // "returned" reports zero bytes.
        answer.returned = static_cast<std::uint32_t>(
            JsonNumber(a.value("returned", Json(answer.data.size())), answer.data.size()));
        answers[RequestCode(name)] = answer;
    }
    return answers;
}

// ATA text: blank-padded to the field, high byte first within each word.
void PutAtaText(std::array<std::uint16_t, 256>& words, int first, int last,
                const std::string& value) {
    // The text is padded with blanks, or cut, to two characters per word. For words 10-19 that is
    // 20 characters, so "AB" gives word 10 = 0x4142 and words 11-19 = 0x2020.
    std::string padded = value;
    padded.resize(2 * static_cast<std::size_t>(last - first + 1), ' ');
    for (int w = first; w <= last; ++w) {
        const std::size_t i = 2 * static_cast<std::size_t>(w - first);
        words[static_cast<std::size_t>(w)] =
            static_cast<std::uint16_t>((static_cast<unsigned char>(padded[i]) << 8) |
                                       static_cast<unsigned char>(padded[i + 1]));
    }
}

DriveRecord ReadDrive(const Json& d, int position) {
    DriveRecord drive;
    // With no "number", the drive takes its position in the "drives" array.
    drive.number = static_cast<int>(NumberField(d, "number", static_cast<std::uint64_t>(position)));
    drive.opens = BoolField(d, "opens", true);
    drive.opensForWrite = BoolField(d, "opensForWrite", true);
    drive.answers = ReadAnswers(d);
    drive.identify = BoolField(d, "identify", true);
    drive.smart = BoolField(d, "smart", true);
    drive.descriptor = BoolField(d, "descriptor", true);
    drive.geometry = BoolField(d, "geometry", true);

    const std::string serial = TextField(d, "serial", "");
    const std::string model = TextField(d, "model", "");
    const std::uint64_t sectors = NumberField(d, "sectors", 0);
    const bool lba48 = BoolField(d, "lba48", true);
    auto& w = drive.words;
    w[0] = 0x0040;  // fixed device
    PutAtaText(w, 10, 19, serial);
    PutAtaText(w, 23, 26, TextField(d, "firmware", "1.0"));
    PutAtaText(w, 27, 46, model);
    // The 28-bit count is capped at 0x0FFFFFFF unless "sectors28" gives it outright.
    const std::uint64_t sectors28 =
        NumberField(d, "sectors28", std::min<std::uint64_t>(sectors, 0x0FFFFFFF));
    // Low word first. sectors28 = 0x01234567 gives w[60] = 0x4567 and w[61] = 0x0123.
    w[60] = static_cast<std::uint16_t>(sectors28 & 0xFFFF);
    w[61] = static_cast<std::uint16_t>((sectors28 >> 16) & 0xFFFF);
    // Bit 14 is always set. Bit 10 (0x0400), the 48-bit addressing flag, is set only when lba48 is
    // true.
    w[83] = static_cast<std::uint16_t>(0x4000 | (lba48 ? 0x0400 : 0));
    // Words 100-103 hold the full 64-bit count, lowest word first. Each cast keeps only the low 16
    // bits of the shifted value.
    for (int i = 0; i < 4; ++i) {
        w[static_cast<std::size_t>(100 + i)] = static_cast<std::uint16_t>(sectors >> (16 * i));
    }
    w[217] = static_cast<std::uint16_t>(NumberField(d, "rotationRate", 7200));
    // A logical sector longer than 512 bytes (a 4Kn drive): word 106 valid (bits 15:14 01b) with
    // bit 12 set, and its length in words in words 117-118.
    const std::uint64_t sectorBytes = NumberField(d, "logicalSectorBytes", 512);
    if (sectorBytes != 512) {
        w[106] = 0x4000 | 0x1000;
        // The length is given in 16-bit words. 4096 bytes gives w[117] = 0x0800 and w[118] = 0.
        w[117] = static_cast<std::uint16_t>((sectorBytes / 2) & 0xFFFF);
        w[118] = static_cast<std::uint16_t>((sectorBytes / 2) >> 16);
    }
    // Raw words: {"83": "0x7400", ...} override whatever the fields above made.
    if (const Json* raw = Field(d, "words"); raw && raw->is_object()) {
        for (auto it = raw->begin(); it != raw->end(); ++it) {
            // Keys are decimal word indexes. A key that is not numeric makes std::stoul throw, and
            // 256 or more throws just below.
            const unsigned long index = std::stoul(it.key());
            if (index >= w.size())
                throw std::runtime_error("drive word index out of range: " + it.key());
            w[index] = static_cast<std::uint16_t>(JsonNumber(it.value(), 0));
        }
    }

    // Defaults to the model text, which was read before padding.
    drive.productId = TextField(d, "productId", model);
    // The descriptor's serial number: the IDENTIFY serial unless given; null gives none at all
    // (offset 0), "" an offset that points at empty text.
    if (d.is_object() && d.contains("descriptorSerial")) {
        const Json& s = d.at("descriptorSerial");
        // Any non-string value, not only null, leaves descriptorSerial empty.
        if (s.is_string()) drive.descriptorSerial = s.get<std::string>();
    } else {
        drive.descriptorSerial = serial;
    }
    // Defaults to sectors times sector size. For example, 1000 sectors of 512 bytes gives 512000.
    drive.diskSize = static_cast<std::int64_t>(NumberField(d, "diskSize", sectors * sectorBytes));
    return drive;
}

void ReadWindows(const Json& w, Description& out) {
    const Json none = Json::object();
    // A missing or non-object section is swapped for an empty object, because nlohmann's value()
    // throws on anything but an object.
    const Json& v = w.is_object() ? w : none;
    os::VersionRecord& r = out.windows.version;
    r.majorVersion = static_cast<std::uint32_t>(JsonNumber(v.value("major", Json(6)), 6));
    r.minorVersion = static_cast<std::uint32_t>(JsonNumber(v.value("minor", Json(1)), 1));
    r.buildNumber = static_cast<std::uint32_t>(JsonNumber(v.value("build", Json(7601)), 0));
    r.platformId = static_cast<std::uint32_t>(
        JsonNumber(v.value("platform", Json(os::kVerPlatformWin32Nt)), 2));
    r.csdVersion = v.value("csdVersion", std::string("Service Pack 1"));
    // Cut to 127 characters. A 200-character text keeps its first 127.
    if (r.csdVersion.size() > 127) r.csdVersion.resize(127);
    r.servicePackMajor =
        static_cast<std::uint16_t>(JsonNumber(v.value("servicePackMajor", Json(1)), 0));
    r.servicePackMinor =
        static_cast<std::uint16_t>(JsonNumber(v.value("servicePackMinor", Json(0)), 0));
    r.suiteMask = static_cast<std::uint16_t>(JsonNumber(v.value("suiteMask", Json(256)), 0));
    r.productType = static_cast<std::uint8_t>(
        JsonNumber(v.value("productType", Json(os::kVerNtWorkstation)), 1));
    out.windows.is64Bit = v.value("is64Bit", true);
    // Both sysWow64 and wow64 default to is64Bit, not to each other, so is64Bit must be read
    // first.
    out.windows.sysWow64 = v.value("sysWow64", out.windows.is64Bit);
    out.windows.hasIsWow64Process = v.value("hasIsWow64Process", true);
    // "wow64": the answer where it differs from what the SysWOW64 folder says.
    out.windows.wow64 = v.value("wow64", out.windows.is64Bit);
}

void ReadPaths(const Json& paths, Description& out) {
    // Each field falls back to its current value in out.paths. A field with a default in this
    // function falls back to that default instead.
    PathsRecord& p = out.paths;
    p.windows = TextField(paths, "windows", p.windows);
    // The default is derived from the windows path just read. "D:\\Win" gives "D:\\Win\\system32".
    p.system = TextField(paths, "system", p.windows + "\\system32");
    p.program = TextField(paths, "program", p.program);
    // Overwritten even when absent, so a missing currentDirectory is always nullopt.
    p.currentDirectory = OptionalText(paths, "currentDirectory");
    // Depends on out.windows.is64Bit, so ReadWindows must already have run.
    p.programFiles =
        TextField(paths, "programFiles",
                  out.windows.is64Bit ? "C:\\Program Files (x86)" : "C:\\Program Files");
    p.startup = TextField(paths, "startup", p.startup);
    p.temp = TextField(paths, "temp", p.temp);
}

void ReadClock(const Json& clock, Description& out) {
    ClockRecord& c = out.clock;
    // Default start: 19723 days times 86400, plus 8 hours, which is 1704096000 seconds.
    c.startSeconds = DaysFromCivil(2024, 1, 1) * 86400 + 8 * 3600;
    if (const std::optional<std::string> t = OptionalText(clock, "start")) {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        // All six fields must parse, and each field is range-checked on its own. Anything else
        // throws with the text that was given.
        if (std::sscanf(t->c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6 || mo < 1 ||
            mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
            throw std::runtime_error("clock start must read YYYY-MM-DD hh:mm:ss: " + *t);
        // Seconds since 1970-01-01, with no time zone applied.
        c.startSeconds =
            DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
            h * 3600 + mi * 60 + s;
    }
    c.limitMs = NumberField(clock, "limitMs", c.limitMs);
    c.tickCount = static_cast<std::uint32_t>(NumberField(clock, "tickCount", 0));
}

void ReadPrograms(const Json& programs, Description& out) {
    if (!programs.is_object()) return;
    for (auto& [name, entry] : programs.items()) {
        if (!entry.is_object()) continue;
        // Entries are matched by ModelRegistry::Key(name), not by the raw name. Non-object entries
        // are skipped.
        const std::string key = ModelRegistry::Key(name);
        if (key == "rstcli") {
            RstcliRecord r;
            // "report" and "outputFile" both name the report's file; "output" gives its text.
            for (const char* file : {"report", "outputFile"})
                if (auto named = OptionalText(entry, file)) r.reportFile = named;
            r.output = OptionalText(entry, "output");
            r.duration = DurationField(entry, "durationMs", 500);
            // A non-array "exitCodes" is ignored, and the list stays empty.
            if (const Json* codes = Field(entry, "exitCodes"); codes && codes->is_array()) {
                for (const Json& code : *codes)
                    r.exitCodes.push_back(static_cast<std::uint32_t>(JsonNumber(code, 0)));
            }
            r.failFirstRuns = NumberField(entry, "failFirstRuns", 0);
            out.rstcli = r;
        } else if (key == "diskpart") {
            DiskpartRecord d;
            d.missing = BoolField(entry, "missing", false);
            d.banner = OptionalText(entry, "banner");
            d.listingFile = OptionalText(entry, "listing");
            // An empty "listing" counts the same as none.
            if (d.listingFile && d.listingFile->empty()) d.listingFile.reset();
            d.listingText = TextField(entry, "listingText", "");
            d.failFirstRuns = NumberField(entry, "failFirstRuns", 0);
            d.durationMs = NumberField(entry, "durationMs", 1500);
            out.diskpart = d;
        } else if (entry.contains("durationMs") || entry.contains("exitCode") ||
                   entry.contains("output") || entry.contains("outputFile") ||
                   entry.contains("writes")) {
            DescribedProgram p;
            p.name = name;
            p.duration = DurationField(entry, "durationMs", 0);
            p.exitCode = static_cast<std::uint32_t>(NumberField(entry, "exitCode", 0));
            p.output = OptionalText(entry, "output");
            p.outputFile = OptionalText(entry, "outputFile");
            p.systemProgram = BoolField(entry, "systemProgram", false);
            if (const Json* writes = Field(entry, "writes"); writes && writes->is_object()) {
                for (auto& [path, content] : writes->items())
                    p.writes.emplace_back(path, content.get<std::string>());
            }
            p.exeName = TextField(entry, "exeName", "");
            // Stored under the normalized key, so two names with the same key leave only the one
            // read last.
            out.programs[key] = p;
        }
    }
}

void ReadSoftware(const Json& description, Description& out) {
    for (const Json& p : Section(description, "processes")) {
        // "name" is required (at() throws without it), and "pid" falls back to 0.
        out.processes.push_back(
            RunningProcess{p.at("name").get<std::string>(),
                           static_cast<std::uint32_t>(JsonNumber(p.value("pid", Json()), 0))});
    }
    const Json& services = Section(description, "services");
    if (services.is_object()) {
        for (auto& [name, s] : services.items()) {
            ServiceRecord svc;
            svc.name = name;
            // State defaults to running. Only the string "stopped" (in any case) stops a service;
            // any other string means running, and numbers are taken as they are.
            const Json state = s.value("state", Json("running"));
            if (state.is_string()) {
                svc.state = UpperText(state.get<std::string>()) == "STOPPED" ? os::kServiceStopped
                                                                             : os::kServiceRunning;
            } else {
                svc.state = static_cast<std::uint32_t>(JsonNumber(state, os::kServiceRunning));
            }
            // "stopMs": "never" sets neverStops and leaves stopMs at 0.
            const Duration stop = DurationField(s, "stopMs", 0);
            svc.neverStops = stop.never;
            svc.stopMs = stop.ms;
            svc.canStop = s.value("canStop", true);
            out.services.push_back(svc);
        }
    }
    const Json& software = Section(description, "irstSoftware");
    const Duration uninstall = DurationField(software, "uninstallMs", 5000);
    out.irstSoftware.uninstallMs = uninstall.ms;
    out.irstSoftware.uninstallNeverEnds = uninstall.never;
    out.irstSoftware.uninstallExitCode =
        static_cast<std::uint32_t>(NumberField(software, "uninstallExitCode", 0));
    // Set only when "products" is present, so an absent list stays distinct from an empty one.
    // Each entry must be a string.
    if (const Json* products = Field(software, "products")) {
        std::vector<std::string> codes;
        for (const Json& code : *products) codes.push_back(code.get<std::string>());
        out.irstSoftware.products = codes;
    }
    // Assigned only when the field is present and non-null; otherwise the record keeps its own
    // default.
    if (Field(software, "uiRemovedAfterMs") != nullptr)
        out.irstSoftware.uiRemovedAfterMs = NumberField(software, "uiRemovedAfterMs", 0);
    // Programs are read here, after services and software, within the same Description.
    ReadPrograms(Section(description, "programs"), out);
}

void ReadProgramResources(const Json& description, Description& out) {
    const Json& resources = Section(description, "resources");
    if (resources.is_object()) {
        for (auto& [type, table] : resources.items()) {
            if (!table.is_object()) continue;
            // Tables are keyed by the upper-cased type, so "icon" and "ICON" share one table.
            auto& byId = out.resources[UpperText(type)];
            for (auto& [id, entry] : table.items()) {
                ResourceRecord r;
                // A bare string makes a File entry, and an object with "text" or "size" makes a
                // Text or Size entry. "text" wins if both keys are given. Any other shape is
                // skipped.
                if (entry.is_string()) {
                    r.kind = ResourceRecord::Kind::File;
                    r.text = entry.get<std::string>();
                } else if (entry.is_object() && entry.contains("text")) {
                    r.kind = ResourceRecord::Kind::Text;
                    r.text = entry.at("text").get<std::string>();
                } else if (entry.is_object() && entry.contains("size")) {
                    r.kind = ResourceRecord::Kind::Size;
                    r.size = JsonNumber(entry.at("size"), 0);
                } else {
                    continue;
                }
                // Ids are decimal strings. A non-numeric id makes std::stoul throw.
                byId[static_cast<unsigned>(std::stoul(id))] = r;
            }
        }
    }
    const Json& strings = Section(description, "strings");
    if (strings.is_object()) {
        for (auto& [id, text] : strings.items())
            if (text.is_string()) out.strings[static_cast<unsigned>(std::stoul(id))] = text;
    }
    const Json& dialogs = Section(description, "dialogs");
    if (dialogs.is_object()) {
        for (auto& [id, caption] : dialogs.items()) {
            // Unlike strings, a non-string caption still records the id, with no caption
            // (nullopt).
            out.dialogs[static_cast<unsigned>(std::stoul(id))] =
                caption.is_string() ? std::optional<std::string>(caption.get<std::string>())
                                    : std::nullopt;
        }
    }
    for (const Json& w : Section(description, "topLevelWindows")) {
        WindowRecord window;
        // A window is either a caption string or an object with caption, hung and busyMs, all
        // optional.
        if (w.is_string()) {
            window.caption = w.get<std::string>();
        } else {
            window.caption = w.value("caption", std::string());
            window.hung = w.value("hung", false);
            window.busyMs = JsonNumber(w.value("busyMs", Json(0)), 0);
        }
        out.topLevelWindows.push_back(window);
    }
    const Json& privileges = Section(description, "privileges");
    if (privileges.is_object()) {
        // Each value must be a JSON boolean, or get<bool>() throws.
        for (auto& [name, held] : privileges.items()) out.privileges[name] = held.get<bool>();
    }
}

void ReadBoard(const Json& description, Description& out) {
    for (const Json& f : Section(description, "pci")) {
        PciFunctionRecord function;
        function.bus = JsonNumber(f.value("bus", Json()), 0);
        function.device = JsonNumber(f.value("device", Json()), 0);
        function.function = JsonNumber(f.value("function", Json()), 0);
        function.id = static_cast<std::uint32_t>(JsonNumber(f.value("id", Json()), 0));
        // Masked to 24 bits. Class 0x01060100 keeps 0x060100.
        function.classCode =
            static_cast<std::uint32_t>(JsonNumber(f.value("class", Json()), 0) & 0xFFFFFF);
        // The revision falls back to 4 and is masked to one byte.
        function.revision =
            static_cast<std::uint32_t>(JsonNumber(f.value("revision", Json()), 4) & 0xFF);
        out.pci.push_back(function);
    }
    const Json& pch = Section(description, "pch");
    if (pch.is_object()) {
        PchRecord record;
        record.initial = static_cast<int>(JsonNumber(pch.value("initial", Json()), 0));
        record.modes = TextField(pch, "modes", record.modes);
        record.current = TextField(pch, "current", record.current);
        out.pch = record;
    }
    const Json& cpuid = Section(description, "cpuid");
    if (cpuid.is_object()) {
        for (auto& [leaf, regs] : cpuid.items()) {
            // Only arrays of exactly four registers (eax, ebx, ecx, edx) are used; other entries
            // are skipped.
            if (!regs.is_array() || regs.size() != 4) continue;
            os::CpuidRegisters r;
            r.eax = static_cast<std::uint32_t>(JsonNumber(regs[0], 0));
            r.ebx = static_cast<std::uint32_t>(JsonNumber(regs[1], 0));
            r.ecx = static_cast<std::uint32_t>(JsonNumber(regs[2], 0));
            r.edx = static_cast<std::uint32_t>(JsonNumber(regs[3], 0));
            // Leaf keys are read as decimal, so "7" gives leaf 7.
            out.cpuid[static_cast<std::uint32_t>(std::stoul(leaf))] = r;
        }
    }
    out.processors = static_cast<unsigned>(JsonNumber(Section(description, "processors"), 4));
    // threadAffinity is assigned only when the section is present and non-null.
    if (const Json& mask = Section(description, "threadAffinity"); !mask.is_null())
        out.threadAffinity = static_cast<std::uintptr_t>(JsonNumber(mask, 0));
}

void ReadDisks(const Json& description, Description& out) {
    // position counts every entry, so a drive's default number is its array index.
    int position = 0;
    for (const Json& d : Section(description, "drives"))
        out.drives.push_back(ReadDrive(d, position++));
    const Json& volumes = Section(description, "volumes");
    if (volumes.is_object()) {
        for (auto& [letter, v] : volumes.items()) {
            VolumeRecord volume;
            volume.disk = static_cast<std::uint32_t>(NumberField(v, "disk", 0));
            volume.partition = static_cast<std::uint32_t>(NumberField(v, "partition", 1));
            volume.deviceType =
                static_cast<std::uint32_t>(NumberField(v, "deviceType", os::kFileDeviceDisk));
            volume.opens = BoolField(v, "opens", true);
            volume.answerBytes = static_cast<std::size_t>(NumberField(v, "answerBytes", 12));
            volume.answers = ReadAnswers(v);
            // Volume letters are upper-cased, so "c" and "C" name the same volume, and the one
            // read later replaces the earlier.
            out.volumes[UpperText(letter)] = volume;
        }
    }
    for (const Json& d : Section(description, "logicalDrives")) {
        const std::string letter = UpperText(d.get<std::string>());
        // Only the first character is checked and kept, so "C:" gives 'C'. An empty string throws.
        if (letter.empty() || letter[0] < 'A' || letter[0] > 'Z')
            throw std::runtime_error("bad logical drive " + letter);
        out.logicalDrives.push_back(letter[0]);
    }
}

void ReadFilesAndRegistry(const Json& description, const std::string& machineDir,
                          Description& out) {
    const Json& registry = Section(description, "registry");
    if (registry.is_object()) {
        for (auto& [path, values] : registry.items()) {
            // Each key path needs an object of named values. Values keep that object's iteration
            // order.
            if (!values.is_object()) throw std::runtime_error("registry key " + path + " needs {}");
            std::vector<RegValue> read;
            for (auto& [name, v] : values.items()) read.push_back(ValueFromJson(name, v));
            out.registry.emplace_back(path, std::move(read));
        }
    }
    for (const Json& f : Section(description, "folders")) out.folders.push_back(f);
    const Json& files = Section(description, "files");
    if (files.is_object()) {
        for (auto& [path, f] : files.items()) {
            FileRecord file;
            file.path = path;
            // "file" is checked before "text", so it wins when both are given.
            if (f.is_string()) {
                file.content = f.get<std::string>();
            } else if (f.is_object() && f.contains("file")) {
                file.content = ReadMachineFile(machineDir, f.at("file").get<std::string>());
            } else if (f.is_object() && f.contains("text")) {
                file.content = f.at("text").get<std::string>();
            } else {
                throw std::runtime_error("file " + path + " needs a text or {\"file\": name}");
            }
            // A read-only file cannot be deleted or replaced: it stands for a file that another
            // program holds open.
            file.readOnly = f.is_object() && f.value("readOnly", false);
            out.files.push_back(file);
        }
    }
    const Json& held = Section(description, "heldAfterWrite");
    if (held.is_object()) {
        for (auto& [path, ms] : held.items()) out.heldAfterWrite[path] = JsonNumber(ms, 0);
    }
    const Json& libraries = Section(description, "libraries");
    if (libraries.is_object()) {
        for (auto& [name, lib] : libraries.items()) {
            LibraryRecord library;
            library.name = name;
            // Only "place": "system" puts the library in the system folder. Any other value, or
            // none, means the program folder.
            library.inSystemFolder = lib.is_object() && lib.value("place", "program") == "system";
            if (lib.is_object()) {
                // Non-string entries in "missing" are skipped.
                for (const Json& entry : lib.value("missing", Json::array()))
                    if (entry.is_string()) library.missing.push_back(entry.get<std::string>());
            }
            out.libraries.push_back(library);
        }
    }
}

void ReadCallsAndCapture(const Json& description, Description& out) {
    for (const Json& call : Section(description, "journalCalls"))
        out.journalCalls.push_back(call.is_string() ? call.get<std::string>() : call.dump());
    for (const Json& f : Section(description, "faults")) {
        // The error message includes the whole entry's JSON, so the bad fault can be found.
        if (!f.is_object() || !f.contains("call") || !f.at("call").is_string())
            throw std::runtime_error("a fault needs {\"call\": name}: " + f.dump());
        FaultRecord fault;
        fault.call = f.at("call").get<std::string>();
        fault.argument = f.value("argument", std::string());
        // "argument" defaults to empty and "occurrence" to 0. "error" is set only when present.
        fault.occurrence = JsonNumber(f.value("occurrence", Json()), 0);
        if (f.contains("error"))
            fault.error = static_cast<std::uint32_t>(JsonNumber(f.at("error"), 0));
        out.faults.push_back(fault);
    }
    const Json& capture = Section(description, "capture");
    if (capture.is_object()) {
        CaptureRecord c;
        c.program = TextField(capture, "program", c.program);
        c.version = TextField(capture, "version", c.version);
        c.time = TextField(capture, "time", c.time);
        c.serialsMasked = BoolField(capture, "serialsMasked", false);
        // Each note must be a string.
        for (const Json& note : capture.value("notes", Json::array()))
            c.notes.push_back(note.get<std::string>());
        out.capture = c;
    }
}

}  // namespace

std::string ReadMachineFile(const std::string& machineDir, const std::string& name) {
    // Rejects any name containing "..", even inside a word, and any absolute path, so only names
    // below machineDir are read.
    if (name.find("..") != std::string::npos || fs::path(name).is_absolute())
        throw std::runtime_error("machine file name leaves the machine folder: " + name);
    // Binary mode, so the content comes back byte for byte with no newline translation.
    std::ifstream in(fs::path(machineDir) / name, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read machine file " + name + " in " + machineDir);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Description ReadDescription(const nlohmann::json& json, const std::string& machineDir) {
    const Json empty = Json::object();
    // A JSON null reads as an empty object, giving a machine built entirely from defaults.
    const Json& description = json.is_null() ? empty : json;
    if (!description.is_object()) throw DescriptionError("", "the description is not an object");
    // Called on the whole object before any section is read.
    CheckDescription(description);
    Description out;
    // ReadWindows runs before ReadPaths, because the programFiles default depends on is64Bit.
    ReadWindows(Section(description, "windows"), out);
    ReadPaths(Section(description, "paths"), out);
    ReadClock(Section(description, "clock"), out);
    ReadDisks(description, out);
    ReadFilesAndRegistry(description, machineDir, out);
    ReadSoftware(description, out);
    ReadProgramResources(description, out);
    ReadBoard(description, out);
    ReadCallsAndCapture(description, out);
    return out;
}

}  // namespace sim
