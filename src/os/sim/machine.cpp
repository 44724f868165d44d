/*
 * Builds a simulated machine from a JSON description and exposes it through the Machine interface.
 * Load reads machine.json from the machine folder, and FromJsonText takes the text directly. Both
 * parse with comments allowed, hand the JSON to ReadDescription and wrap the resulting Core in
 * SimMachine, whose methods forward to that Core. Helpers format journal entries as text, decode
 * registry data, and create and remove temporary host folders for a machine's root.
 */
#include "os/sim/machine.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "os/sim/core.h"

namespace fs = std::filesystem;

namespace sim {

namespace {

// Owns its Core and forwards every query to it without caching, so results reflect the Core at the
// time of each call.
class SimMachine : public Machine {
  public:
    SimMachine(Description description, std::string machineDir, std::string rootDir)
        : core_(std::move(description), std::move(machineDir), std::move(rootDir)) {}

    os::Os& Os() override { return core_.Os(); }
    const std::vector<JournalEntry>& Journal() const override { return core_.journal; }

    std::string JournalText() const override {
        std::string out;
        for (const JournalEntry& e : core_.journal) out += JournalLines(e);
        return out;
    }

    std::uint64_t Now() const override { return core_.Now(); }

    std::string HostPath(const std::string& windowsPath) const override {
        const auto host = core_.Resolve(windowsPath);
        return host ? host->string() : std::string();
    }

    std::vector<JournalEntry> JournalOf(const std::string& kind) const override {
        std::vector<JournalEntry> out;
        for (const JournalEntry& e : core_.journal)
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    std::optional<RegistryData> RegistryValue(const std::string& keyPath,
                                              const std::string& name) const override {
        const RegValue* v = core_.FindValue(keyPath, name);
        if (!v) return std::nullopt;
        return RegistryData{v->type, v->bytes};
    }

    // Registry keys are looked up by their UpperText form, so the path is converted the same way
    // before counting.
    bool RegistryKeyExists(const std::string& keyPath) const override {
        return core_.registry.count(UpperText(keyPath)) != 0;
    }

    std::optional<std::string> ReadFile(const std::string& windowsPath) const override {
        std::string content;
        if (!core_.ReadFile(windowsPath, &content)) return std::nullopt;
        return content;
    }

    void AdvanceTime(std::uint64_t milliseconds) override { core_.Advance(milliseconds); }

    Core& GetCore() override { return core_; }

  private:
    Core core_;
};

// A parse error becomes a runtime_error naming where the text came from: the file path, or "text"
// for FromJsonText.
Json Parse(const std::string& text, const std::string& where) {
    try {
        return Json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const Json::parse_error& e) {
        throw std::runtime_error("machine description " + where + ": " + e.what());
    }
}

}  // namespace

// The first line holds time, kind, the detail's first line and the actor; each further detail line
// is indented four spaces, and a trailing CR is dropped. Example: time 5, kind k, detail "a\r\nb",
// by p gives "[t=5] k a  (by p)" then "    b". An empty detail still yields one line, and a detail
// ending in a newline adds no empty line.
std::string JournalLines(const JournalEntry& entry) {
    std::string out = "[t=" + std::to_string(entry.timeMs) + "] " + entry.kind + " ";
    std::size_t begin = 0;
    bool first = true;
    while (begin < entry.detail.size() || first) {
        std::size_t end = entry.detail.find('\n', begin);
        if (end == std::string::npos) end = entry.detail.size();
        std::string line = entry.detail.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            out += line;
            if (!entry.by.empty()) out += "  (by " + entry.by + ")";
        } else {
            out += "    " + line;
        }
        out += "\n";
        first = false;
        begin = end + 1;
    }
    return out;
}

// Drops only trailing NULs, so a NUL inside the data stays.
std::string RegistryData::Text() const {
    std::string s = bytes;
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

// Little-endian over at most the first four bytes; shorter data fills only the low bytes. Bytes 2A
// 01 give 0x12A (298), and empty data gives 0.
std::uint32_t RegistryData::Dword() const {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return n;
}

// A missing or unreadable machine.json throws before any parsing.
std::unique_ptr<Machine> Machine::Load(const std::string& machineDir, const std::string& rootDir) {
    const fs::path file = fs::path(machineDir) / "machine.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    return std::make_unique<SimMachine>(ReadDescription(Parse(s.str(), file.string()), machineDir),
                                        machineDir, rootDir);
}

std::unique_ptr<Machine> Machine::FromJsonText(const std::string& json,
                                               const std::string& machineDir,
                                               const std::string& rootDir) {
    return std::make_unique<SimMachine>(ReadDescription(Parse(json, "text"), machineDir),
                                        machineDir, rootDir);
}

// Tries up to 100 random folder names under the temp directory. create_directory returns false for
// a name that already exists, so a taken name is never reused; after 100 failures it throws.
std::string MakeTemporaryRoot() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("volkit-sim-" + std::to_string(random()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) return candidate.string();
    }
    throw std::runtime_error("cannot create a temporary root folder");
}

// Errors are swallowed, and an empty path is skipped without a call.
void RemoveTree(const std::string& hostPath) {
    std::error_code ec;
    if (!hostPath.empty()) fs::remove_all(hostPath, ec);
}

}  // namespace sim
