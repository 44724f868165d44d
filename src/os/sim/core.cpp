/*
 * Builds one simulated machine from its description and holds its state. The constructor sets call
 * settings and faults, then host folders and files, then the registry, then processes and
 * services; only after that does it create the area objects, each given this Core, and bundles
 * them into the os::Os seam. Windows paths go through FullPath, which normalizes them to
 * "X:\\a\\b", then Resolve, which maps them to rootDir_/X/a/b with case-insensitive matching;
 * ReadFile, WriteFile and FileExists build on both. Registry keys live in one map by upper-cased
 * canonical path, and StoredKeyPath picks where a 32-bit view lands.
 */
#include "os/sim/core.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/text.h"
#include "os/sim/parts.h"

namespace fs = std::filesystem;

namespace sim {

namespace {

// The destructor clears this only when it points at the dying core, so ActiveCore never returns a
// destroyed machine that was active.
Core* g_activeCore = nullptr;

// Control characters and these marks make FullPath reject a component; slashes are absent because
// they are separators by the time this is asked.
bool BadNameChar(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' ||
           c == '|' || c == '?' || c == '*';
}

// Two lowercase digits per byte, high half first: bytes 0x0a 0x0b give "0a0b".
std::string HexBytes(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// "HKEY_LOCAL_MACHINE\\X" and "HKLM\\X" name the same key.
std::string CanonicalRoot(const std::string& path) {
    // With no backslash, substr(0, npos) takes the whole text as the root and rest is empty;
    // "hkey_local_machine\\Software" becomes "HKLM\\Software", keeping the case of the rest.
    const std::size_t slash = path.find('\\');
    const std::string root = UpperText(path.substr(0, slash));
    const std::string rest = slash == std::string::npos ? "" : path.substr(slash);
    if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE") return "HKLM" + rest;
    if (root == "HKCU" || root == "HKEY_CURRENT_USER") return "HKCU" + rest;
    throw std::runtime_error("registry key outside HKLM and HKCU: " + path);
}

}  // namespace

// Strings lose one trailing NUL; a DWORD is shown as a number only when it has exactly 4 bytes,
// other sizes fall through to the hex form, which shows at most 64 bytes and then "...".
std::string DescribeValue(const RegValue& v) {
    switch (v.type) {
        case os::kRegSz:
        case os::kRegExpandSz: {
            std::string s = v.bytes;
            if (!s.empty() && s.back() == '\0') s.pop_back();
            return (v.type == os::kRegSz ? "REG_SZ \"" : "REG_EXPAND_SZ \"") + s + "\"";
        }
        case os::kRegDword:
            if (v.bytes.size() == 4) {
                std::uint32_t n = 0;
                // Little-endian: bytes 03 00 00 00 build n = 3.
                for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.bytes[i]);
                return "REG_DWORD " + std::to_string(n);
            }
            [[fallthrough]];
        default:
            return "type " + std::to_string(v.type) + " " + HexBytes(v.bytes.substr(0, 64)) +
                   (v.bytes.size() > 64 ? "..." : "");
    }
}

struct Core::Parts {
    std::unique_ptr<os::Registry> registry;
    std::unique_ptr<os::Files> files;
    std::unique_ptr<os::Processes> processes;
    std::unique_ptr<os::Services> services;
    std::unique_ptr<os::Devices> devices;
    std::unique_ptr<os::Libraries> libraries;
    std::unique_ptr<os::Processor> processor;
    std::unique_ptr<os::System> system;
    std::unique_ptr<os::Windowing> windowing;
    std::unique_ptr<os::Clock> clock;
};

Core* ActiveCore() {
    return g_activeCore;
}
void SetActiveCore(Core* core) {
    g_activeCore = core;
}

std::string UpperText(const std::string& value) {
    return text::Upper(value);
}

// Unsigned is checked first because is_number_integer is also true for unsigned values; negatives
// wrap through the cast. Texts are parsed with base 0, so "0x1F" gives 31 and "031" is octal 25,
// and a non-numeric text throws from stoull. Booleans, null and floats give fallback.
std::uint64_t JsonNumber(const Json& value, std::uint64_t fallback) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) return static_cast<std::uint64_t>(value.get<std::int64_t>());
    if (value.is_string()) return std::stoull(value.get<std::string>(), nullptr, 0);
    return fallback;
}

// Blanks are skipped only between pairs: "0a 1B" gives 0x0a 0x1b, while "0 a" throws because the
// blank is read as a digit.
std::string BytesFromHex(const std::string& hex, const std::string& what) {
    auto digit = [&](char c) -> unsigned {
        if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
        throw std::runtime_error("not a hexadecimal text in " + what);
    };
    std::string bytes;
    std::size_t i = 0;
    while (i < hex.size()) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        // A lone last digit, as in "0a1", is an odd length.
        if (i + 1 >= hex.size()) throw std::runtime_error("odd hexadecimal length in " + what);
        bytes += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
        i += 2;
    }
    return bytes;
}

Core::Core(Description description, std::string machineDir, std::string rootDir)
    : description_(std::move(description)),
      machineDir_(std::move(machineDir)),
      rootDir_(std::move(rootDir)) {
    const Description& d = description_;
    is64Bit = d.windows.is64Bit;
    windowsDirectory = d.paths.windows;
    systemDirectory = d.paths.system;
    programPath = d.paths.program;
    // Each letter sets bit letter - 'A': "CD" gives bits 2 and 3, 0xC.
    for (char letter : d.logicalDrives) logicalDrives |= 1u << (letter - 'A');
    logicalDrives |= 1u << 2;  // C: is always there
    // Set before Populate because Resolve, used there, reads it for relative paths; it is replaced
    // with the described folder once the folders exist.
    currentDirectory = systemDirectory;
    tickCountAtStart = d.clock.tickCount;

    // Setup writes files with plain streams and fills keys without PutValue, so making the machine
    // leaves no journal entries.
    LoadCallSettings();
    Populate();
    LoadRegistry();
    // Falls back to the system folder when none is described or the described one is not a valid
    // path.
    currentDirectory =
        FullPath(d.paths.currentDirectory.value_or(systemDirectory)).value_or(systemDirectory);

    for (const RunningProcess& p : d.processes) {
        ProcessRecord r;
        r.exeName = p.name;
        // A pid of 0 takes the next free one; the first such pid is 3004, since NextPid adds 4
        // before returning. A repeated pid overwrites the earlier record.
        r.pid = p.pid != 0 ? p.pid : NextPid();
        processes[r.pid] = r;
    }
    for (const ServiceRecord& described : d.services) {
        Service svc;
        svc.name = described.name;
        svc.state = described.state;
        svc.stopMs = described.stopMs;
        svc.neverStops = described.neverStops;
        svc.canStop = described.canStop;
        // Names differing only in case share one entry; the last described wins.
        services[UpperText(described.name)] = svc;
    }

    // Areas are made last so they see the loaded state.
    parts_ = std::make_unique<Parts>();
    parts_->registry = MakeRegistry(*this);
    parts_->files = MakeFiles(*this);
    parts_->processes = MakeProcesses(*this);
    parts_->services = MakeServices(*this);
    parts_->devices = MakeDevices(*this);
    parts_->libraries = MakeLibraries(*this);
    parts_->processor = MakeProcessor(*this);
    parts_->system = MakeSystem(*this);
    parts_->windowing = MakeWindowing(*this);
    parts_->clock = MakeClock(*this);
    // os_ holds references into parts_; it is declared after parts_ and so is destroyed first,
    // while those parts still live.
    os_.reset(new os::Os{*parts_->registry, *parts_->files, *parts_->processes, *parts_->services,
                         *parts_->devices, *parts_->libraries, *parts_->processor, *parts_->system,
                         *parts_->windowing, *parts_->clock});
}

Core::~Core() {
    if (g_activeCore == this) g_activeCore = nullptr;
}

std::string Core::MachineFile(const std::string& name) const {
    return ReadMachineFile(machineDir_, name);
}

// "C:\\VOLKIT\\VOLKIT.exe" gives "C:\\VOLKIT"; a path with no backslash is returned whole.
std::string Core::ProgramDirectory() const {
    const std::size_t slash = programPath.find_last_of('\\');
    return slash == std::string::npos ? programPath : programPath.substr(0, slash);
}

std::string Core::TemporaryDirectory() const {
    return description_.paths.temp;
}

void Core::LoadCallSettings() {
    // A described fault without an error code fails with kDefaultFaultError.
    for (const std::string& name : description_.journalCalls) journal_.JournalCalls(name);
    for (const FaultRecord& f : description_.faults)
        AddFault(f.call, f.argument, f.occurrence, f.error.value_or(kDefaultFaultError));
}

// Example: with current directory "C:\\Windows\\system32", "..\\a.txt" gives rest
// "\\Windows\\system32\\..\\a.txt", parts Windows and a.txt, and "C:\\Windows\\a.txt". Paths
// starting with two backslashes (network or device) and empty paths give nullopt.
std::optional<std::string> Core::FullPath(const std::string& windowsPath) const {
    std::string p = windowsPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    if (p.empty() || p.rfind("\\\\", 0) == 0) return std::nullopt;
    char drive = 0;
    std::string rest;
    if (p.size() >= 2 && p[1] == ':') {
        drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
        rest = p.substr(2);
        if (rest.empty() || rest[0] != '\\') {
            // Drive-relative: against the current directory when it is on that drive.
            if (!currentDirectory.empty() && currentDirectory[0] == drive)
                rest = currentDirectory.substr(2) + "\\" + rest;
            else
                rest = "\\" + rest;
        }
    } else if (p[0] == '\\') {
        // A rooted path without a drive takes the current directory's drive, or C when there is
        // none.
        drive = currentDirectory.empty() ? 'C' : currentDirectory[0];
        rest = p;
    } else {
        if (currentDirectory.size() < 2) return std::nullopt;
        drive = currentDirectory[0];
        rest = currentDirectory.substr(2) + "\\" + p;
    }
    // The drive must be a letter whose bit is set; "1:\\x" and an absent "Q:" give nullopt.
    if (drive < 'A' || drive > 'Z' || !(logicalDrives & (1u << (drive - 'A')))) return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // <= lets the loop also visit the empty piece after a trailing backslash; empty pieces, as
    // from doubled backslashes, are skipped.
    while (start <= rest.size()) {
        std::size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        start = end + 1;
        // Windows drops trailing dots and blanks of a name.
        while (!part.empty() && part != "." && part != ".." &&
               (part.back() == ' ' || part.back() == '.'))
            part.pop_back();
        // Trimming can change a name: "..." loses one dot, becomes "..", and so climbs a level.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." at the root stays at the root.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        for (char c : part)
            if (BadNameChar(c)) return std::nullopt;
        parts.push_back(part);
    }
    std::string full(1, drive);
    full += ":";
    // A path that reduces to nothing is the drive root, "C:\\".
    if (parts.empty()) return full + "\\";
    for (const std::string& part : parts) full += "\\" + part;
    return full;
}

// start = 3 skips "X:\\". A component that does not exist as spelled is looked up
// case-insensitively in its folder, first match winning; when none matches the given spelling is
// kept, and later components are appended as given. Directory errors are swallowed through ec.
std::optional<fs::path> Core::Resolve(const std::string& windowsPath) const {
    const std::optional<std::string> full = FullPath(windowsPath);
    if (!full) return std::nullopt;
    fs::path host = fs::path(rootDir_) / std::string(1, (*full)[0]);
    std::size_t start = 3;
    while (start < full->size()) {
        std::size_t end = full->find('\\', start);
        if (end == std::string::npos) end = full->size();
        const std::string part = full->substr(start, end - start);
        start = end + 1;
        fs::path next = host / part;
        std::error_code ec;
        if (!fs::exists(next, ec) && fs::is_directory(host, ec)) {
            for (const auto& entry : fs::directory_iterator(host, ec)) {
                if (text::EqualsNoCase(entry.path().filename().string(), part)) {
                    next = entry.path();
                    break;
                }
            }
        }
        host = next;
    }
    return host;
}

// False for invalid paths, folders and files that cannot be opened; content is left untouched
// then.
bool Core::ReadFile(const std::string& windowsPath, std::string* content) const {
    const auto host = Resolve(windowsPath);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec)) return false;
    std::ifstream in(*host, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *content = s.str();
    return true;
}

bool Core::FileExists(const std::string& windowsPath) const {
    const auto host = Resolve(windowsPath);
    std::error_code ec;
    return host && fs::is_regular_file(*host, ec);
}

// Folders are not created: a missing parent folder or a folder at the target fails the write.
bool Core::WriteFile(const std::string& windowsPath, const std::string& content, bool append) {
    const auto full = FullPath(windowsPath);
    const auto host = Resolve(windowsPath);
    std::error_code ec;
    if (!full || !host || fs::is_directory(*host, ec) || !fs::is_directory(host->parent_path(), ec))
        return false;
    auto attr = fileAttributes.find(UpperText(*full));
    // The read-only bit blocks only existing files; a file with that attribute recorded but since
    // removed can be made again.
    if (attr != fileAttributes.end() && (attr->second & 1u) && fs::exists(*host, ec))
        return false;  // read-only
    std::ofstream out(*host, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out) return false;
    out << content;
    out.close();
    if (!out) return false;
    // What was appended, whole: a text of several lines follows the entry's first line, one
    // line under the other (JournalLines shows them so).
    std::string detail = *full + " (" + std::to_string(content.size()) + " bytes)";
    // Appending "a\nb" to C:\\X.txt records "C:\\X.txt (3 bytes):\na\nb"; a plain write records
    // only path and size.
    if (append) detail += (content.find('\n') == std::string::npos ? ": " : ":\n") + content;
    Record(append ? "file.append" : "file.write", detail);
    return true;
}

// On a 64-bit machine the 32-bit view of "HKLM\\SOFTWARE\\Intel" is stored as
// "HKLM\\SOFTWARE\\WOW6432Node\\Intel"; on a 32-bit machine, or with view64, the path is only
// canonicalized.
std::string Core::StoredKeyPath(const std::string& logicalPath, bool view64) const {
    std::string path = CanonicalRoot(logicalPath);
    if (!is64Bit || view64) return path;
    const std::string upper = UpperText(path);
    static const std::string software = "HKLM\\SOFTWARE";
    if (upper.rfind(software, 0) != 0) return path;
    // Keeps "HKLM\\SOFTWAREX" and the like out of the redirection.
    if (upper.size() > software.size() && upper[software.size()] != '\\') return path;
    const std::string after = upper.substr(software.size());
    // 12 is the length of "\\WOW6432NODE"; a path already inside it is not redirected twice.
    if (after.rfind("\\WOW6432NODE", 0) == 0 && (after.size() == 12 || after[12] == '\\'))
        return path;
    return path.substr(0, software.size()) + "\\WOW6432Node" + path.substr(software.size());
}

// Creates each ancestor as well: "HKLM\\SOFTWARE\\Intel" ensures "HKLM", "HKLM\\SOFTWARE" and the
// key itself, keeping each one's first spelling. The search starts at pos + 1, and the last pass,
// with pos at npos, takes the whole path.
RegKey& Core::EnsureKey(const std::string& storedPath) {
    const std::string path = CanonicalRoot(storedPath);
    std::size_t pos = 0;
    RegKey* key = nullptr;
    do {
        pos = path.find('\\', pos + 1);
        const std::string prefix = path.substr(0, pos);
        RegKey& k = registry[UpperText(prefix)];
        if (k.path.empty()) k.path = prefix;
        key = &k;
    } while (pos != std::string::npos);
    return *key;
}

// Never creates the key; nullptr for a missing key or value. Value names match without regard to
// case, and "" is the default value.
const RegValue* Core::FindValue(const std::string& storedPath, const std::string& name) const {
    auto key = registry.find(UpperText(CanonicalRoot(storedPath)));
    if (key == registry.end()) return nullptr;
    auto value = key->second.values.find(UpperText(name));
    return value == key->second.values.end() ? nullptr : &value->second;
}

// The stored name keeps its first spelling; type and bytes are replaced.
void Core::PutValue(const std::string& storedPath, const RegValue& value) {
    RegKey& key = EnsureKey(storedPath);
    RegValue& slot = key.values[UpperText(value.name)];
    if (slot.name.empty()) slot.name = value.name;
    slot.type = value.type;
    slot.bytes = value.bytes;
    Record("registry.set", key.path + " " + (value.name.empty() ? "(default)" : value.name) +
                               " = " + DescribeValue(value));
}

// The base keys always exist; described values replace whole records, name included, without
// journal entries.
void Core::LoadRegistry() {
    for (const char* k : {"HKLM\\SOFTWARE", "HKLM\\SYSTEM", "HKCU\\Software"}) EnsureKey(k);
    if (is64Bit) EnsureKey("HKLM\\SOFTWARE\\WOW6432Node");
    for (const auto& [path, values] : description_.registry) {
        RegKey& key = EnsureKey(path);
        for (const RegValue& value : values) key.values[UpperText(value.name)] = value;
    }
}

// Errors from folder creation are ignored here; a bad path throws from makeDir instead.
void Core::Populate() {
    std::error_code ec;
    fs::create_directories(rootDir_, ec);
    for (int i = 0; i < 26; ++i)
        if (logicalDrives & (1u << i))
            fs::create_directories(fs::path(rootDir_) / std::string(1, static_cast<char>('A' + i)),
                                   ec);
    auto makeDir = [&](const std::string& windowsPath) {
        const auto host = Resolve(windowsPath);
        if (!host) throw std::runtime_error("bad folder in machine description: " + windowsPath);
        fs::create_directories(*host, ec);
    };
    // Windows' own folders; a network path ("\\server\Windows") is on none of the machine's
    // drives, so nothing is made for it.
    auto makeWindowsDir = [&](const std::string& windowsPath) {
        if (windowsPath.rfind("\\\\", 0) != 0) makeDir(windowsPath);
    };
    makeWindowsDir(windowsDirectory);
    makeWindowsDir(systemDirectory);
    const Description& d = description_;
    if (d.windows.sysWow64) makeWindowsDir(windowsDirectory + "\\SysWOW64");
    makeDir(ProgramDirectory());
    if (is64Bit) makeDir("C:\\Program Files");
    makeDir(d.paths.programFiles);
    makeDir(d.paths.startup);
    makeDir(TemporaryDirectory());
    for (const std::string& folder : d.folders) makeDir(folder);

    auto place = [&](const std::string& windowsPath, const std::string& content) {
        const auto host = Resolve(windowsPath);
        if (!host) throw std::runtime_error("bad file path in machine description: " + windowsPath);
        fs::create_directories(host->parent_path(), ec);
        std::ofstream out(*host, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) throw std::runtime_error("cannot place file " + windowsPath);
    };
    // A placeholder program file is made only when none is there; a described file at the same
    // path replaces it below.
    if (!FileExists(programPath)) place(programPath, "MZ");
    for (const FileRecord& file : d.files) {
        place(file.path, file.content);
        // FullPath cannot fail here, since place already resolved the same path.
        if (file.readOnly) fileAttributes[UpperText(*FullPath(file.path))] = 0x1 | 0x20;
    }
    // Libraries named in "libraries" are placed beside the program unless placed already.
    for (const LibraryRecord& library : d.libraries) {
        // A library placed already, for example as a described file, is left as it is.
        const std::string path =
            (library.inSystemFolder ? systemDirectory : ProgramDirectory()) + "\\" + library.name;
        if (!FileExists(path)) place(path, "MZ");
    }
}

}  // namespace sim
