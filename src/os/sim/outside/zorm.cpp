// The board maker's PCH-mode library "zorm.dll" on the simulated PC. Whether it is there and
// which entry points it lacks is said under "libraries" like any library; what it answers comes
// from the "pch" section:
//     "pch": {"initial": 0, "modes": "IDE:AHCI:RAID", "current": "AHCI"}
// (defaults: 0, "IDE:AHCI:RAID", "AHCI"). Texts are copied into the caller's buffer up to its
// size, with a NUL only where there is room, as a careless library would. Every call is journaled
// as "pch.call": "Initial", "GetAllMode 64", "GetPchMode 32", "SetPchMode 2", "SaveToBios"; a
// SaveToBios after a SetPchMode also journals "pch.saved" with the selected mode's entry (what the
// firmware will start in). Each entry point can be made to fail ("faults" with its name; the
// argument is what the call journals after the name): it then does nothing and returns -1.
#include <cstring>
#include <optional>
#include <string>

#include "common/text.h"
#include "os/sim/core.h"
#include "os/sim/models.h"

namespace sim {

namespace {

struct PchState {
    std::optional<int> selected;
    std::optional<std::string> saved;    // the entry SaveToBios wrote to the firmware
    std::optional<std::string> current;  // what GetPchMode hands out after a restart
};

// The "pch" section, with its defaults when the description has none.
PchRecord Board(Core& core) {
    return core.Described().pch.value_or(PchRecord{});
}

// Journals the call; false when a fault makes it fail.
bool Call(const std::string& name, const std::string& argument = "") {
    Core& core = *ActiveCore();
    if (core.Fault(name, argument)) return false;
    core.Record("pch.call", argument.empty() ? name : name + " " + argument);
    return true;
}

constexpr int kFailed = -1;

void Fill(char* buffer, int size, const std::string& value) {
    if (buffer == nullptr || size <= 0) return;
    const std::size_t room = static_cast<std::size_t>(size);
    const std::size_t length = value.size() < room ? value.size() : room;
    std::memcpy(buffer, value.data(), length);
    if (length < room) buffer[length] = '\0';
}

int Initial() {
    if (!Call("Initial")) return kFailed;
    return Board(*ActiveCore()).initial;
}

int GetAllMode(char* buffer, int size) {
    if (!Call("GetAllMode", std::to_string(size))) return kFailed;
    Fill(buffer, size, Board(*ActiveCore()).modes);
    return 0;
}

std::string CurrentText(Core& core) {
    const std::optional<std::string>& current = core.State<PchState>().current;
    return current ? *current : Board(core).current;
}

int GetPchMode(char* buffer, int size) {
    if (!Call("GetPchMode", std::to_string(size))) return kFailed;
    Fill(buffer, size, CurrentText(*ActiveCore()));
    return 0;
}

int SetPchMode(int position) {
    if (!Call("SetPchMode", std::to_string(position))) return kFailed;
    ActiveCore()->State<PchState>().selected = position;
    return 0;
}

int SaveToBios() {
    if (!Call("SaveToBios")) return kFailed;
    const std::optional<int> selected = ActiveCore()->State<PchState>().selected;
    if (!selected) return 0;
    const std::string modes = Board(*ActiveCore()).modes;
    std::size_t begin = 0;
    for (int i = 0; i < *selected && begin != std::string::npos; ++i) {
        begin = modes.find(':', begin);
        if (begin != std::string::npos) ++begin;
    }
    std::string entry;
    if (begin != std::string::npos) entry = modes.substr(begin, modes.find(':', begin) - begin);
    ActiveCore()->Record("pch.saved", entry.empty() ? "(no such entry)" : entry);
    ActiveCore()->State<PchState>().saved = entry;
    return 0;
}

os::ProcAddress Entry(const std::string& name) {
    using Plain = int (*)();
    using Text = int (*)(char*, int);
    using Set = int (*)(int);
    if (name == "Initial") return reinterpret_cast<os::ProcAddress>(static_cast<Plain>(Initial));
    if (name == "GetPchMode")
        return reinterpret_cast<os::ProcAddress>(static_cast<Text>(GetPchMode));
    if (name == "SetPchMode")
        return reinterpret_cast<os::ProcAddress>(static_cast<Set>(SetPchMode));
    if (name == "GetAllMode")
        return reinterpret_cast<os::ProcAddress>(static_cast<Text>(GetAllMode));
    if (name == "SaveToBios")
        return reinterpret_cast<os::ProcAddress>(static_cast<Plain>(SaveToBios));
    return nullptr;
}

// The mode a text names: IDE, RAID or AHCI (any letter case, in that order); "" for none.
std::string ModeNamed(const std::string& text) {
    for (const char* mode : {"IDE", "RAID", "AHCI"})
        if (text::ContainsNoCase(text, mode)) return mode;
    return "";
}

}  // namespace

std::string FirmwareMode(Core& core) {
    const std::optional<std::string>& saved = core.State<PchState>().saved;
    return ModeNamed(saved ? *saved : CurrentText(core));
}

std::string RestartFirmware(Core& core) {
    PchState& state = core.State<PchState>();
    if (state.saved) state.current = *state.saved;
    state.saved.reset();
    state.selected.reset();
    return ModeNamed(CurrentText(core));
}

void RegisterPchModels(ModelRegistry& models) {
    models.AddLibrary("zorm.dll", Entry);
}

}  // namespace sim
