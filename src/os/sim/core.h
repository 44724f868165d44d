// The heart of the simulated PC, shared by every area of it (registry, files, processes, ...)
// and by the models of outside programs, libraries and devices: the parsed machine description,
// the host folder where the drives live, the journal, the virtual clock with its pending events,
// the registry contents and the process table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "os/os.h"
#include "os/sim/description.h"
#include "os/sim/machine.h"

namespace sim {

using Json = nlohmann::json;

inline constexpr std::uint64_t kNever = ~std::uint64_t{0};

// Thrown when virtual time runs past the machine's limit (a loop that would wait for ever). Not
// a std::exception, so that the program's own error handling cannot swallow it; RunProgram turns
// it into a std::runtime_error once the program has unwound.
struct SimulationLimit {
    std::string reason;
};

// One key: its path as first written ("HKLM\\SOFTWARE\\Intel") and its values by upper-cased name.
struct RegKey {
    std::string path;
    std::map<std::string, RegValue> values;
    bool operator==(const RegKey&) const = default;
};

// A process the machine knows: described as running at start, or started by someone.
struct ProcessRecord {
    std::uint32_t pid = 0;
    std::string exeName;      // as a process snapshot reports it
    std::string commandLine;  // empty for processes described as already running
    std::uint64_t startMs = 0;
    std::uint64_t endMs = kNever;  // kNever: runs until terminated
    std::uint32_t exitCode = os::kStillActive;
    bool awaited = false;  // the program waited for it (WaitForSingleObject)
    bool Running(std::uint64_t now) const { return now < endMs; }
};

class Core {
  public:
    Core(Description description, std::string machineDir, std::string rootDir);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // ---- The description, as typed records.
    const sim::Description& Described() const { return description_; }
    // The content of a text file named by the description (looked up in the machine folder).
    // Throws std::runtime_error when it cannot be read.
    std::string MachineFile(const std::string& name) const;
    const std::string& MachineDir() const { return machineDir_; }

    // ---- Facts of the machine.
    bool is64Bit = true;
    std::string programPath;       // "C:\\VOLKIT\\VOLKIT.exe"
    std::string windowsDirectory;  // "C:\\Windows"
    std::string systemDirectory;   // "C:\\Windows\\system32"
    std::string currentDirectory;
    std::uint32_t logicalDrives = 0;  // bit 0 = A
    std::uint32_t lastError = 0;
    std::string ProgramDirectory() const;  // without trailing backslash
    // The folder for temporary files ("paths"/"temp"), without trailing backslash.
    std::string TemporaryDirectory() const;

    // ---- Journal. Entries made while a model of an outside program runs carry its name.
    void Record(const std::string& kind, const std::string& detail);
    // Something that must not happen in the normal course (a message box, a hang): the kind is
    // upper-cased so that it stands out.
    void RecordLoud(const std::string& kind, const std::string& detail);
    std::vector<JournalEntry> journal;
    std::string actor;  // "" while VOLKIT itself acts

    // ---- Calls. Calls that are no effects (opening a registry key, asking for the version
    // record, waiting, closing a handle) are journaled as "call" only when the description's
    // "journalCalls" names them; "faults" makes calls fail. Names are the Win32 functions'.
    // Journals "call" "<name> <detail>" when the description asks for calls of that name.
    void RecordCall(const std::string& name, const std::string& detail);
    bool JournalsCall(const std::string& name) const { return journalCalls_.count(name) != 0; }
    // The error this call fails with when a fault applies to it (journaled as "fault"
    // "<name> <argument>: error <n>"), or nullopt when it goes through. argument is what a fault
    // may select the calls by: a structure size, a privilege name, a command line, a path.
    std::optional<std::uint32_t> Fault(const std::string& name, const std::string& argument);
    // Makes calls fail as a "faults" entry of the description does: those of a name whose
    // argument holds a text (any case; "" every one), every one (occurrence 0) or only the k-th
    // of them, leaving the error. Throws std::runtime_error for a name that cannot fail.
    void AddFault(const std::string& name, const std::string& argument, std::uint64_t occurrence,
                  std::uint32_t error = kDefaultFaultError);
    // The error a fault leaves unless it names one: ERROR_GEN_FAILURE.
    static constexpr std::uint32_t kDefaultFaultError = 31;
    // Every call so far that a fault could have made fail, in order, with the argument a fault
    // selects it by: what a clean run would let fail, one call after the other.
    struct FaultableCall {
        std::string name;
        std::string argument;
    };
    const std::vector<FaultableCall>& FaultableCalls() const { return faultableCalls_; }

    // ---- Virtual clock. Events scheduled at or before the new time run in time order.
    std::uint64_t Now() const { return now_; }
    // What GetTickCount reads at virtual time 0; it wraps to 0 after 0xFFFFFFFF as on Windows.
    std::uint32_t tickCountAtStart = 0;
    void AdvanceTo(std::uint64_t when);
    void Advance(std::uint64_t milliseconds) { AdvanceTo(now_ + milliseconds); }
    // Runs fn at the given virtual time (at once when that time has come).
    void At(std::uint64_t when, std::function<void()> fn);
    std::string LocalTimeText() const;

    // ---- Paths. Windows paths are case-insensitive; they are resolved against the host folder.
    // The full Windows path ("C:\\A\\b.txt") of a path relative to the current directory;
    // nullopt for device paths, bad names or a drive the machine does not have.
    std::optional<std::string> FullPath(const std::string& windowsPath) const;
    // Host path for a Windows path: existing components are matched without regard to case,
    // missing ones keep the given spelling.
    std::optional<std::filesystem::path> Resolve(const std::string& windowsPath) const;
    const std::string& RootDir() const { return rootDir_; }
    // Direct file access for models and tests (journaled as the current actor).
    bool ReadFile(const std::string& windowsPath, std::string* content) const;
    bool WriteFile(const std::string& windowsPath, const std::string& content, bool append);
    bool FileExists(const std::string& windowsPath) const;
    // Attributes set through SetAttributes, by full upper-cased path.
    std::map<std::string, std::uint32_t> fileAttributes;
    // Files that a failed write left with part of their bytes (by full upper-cased path), until
    // they are written whole again, deleted or replaced.
    std::set<std::string> tornFiles;

    // ---- Registry contents, by upper-cased stored path ("HKLM\\SOFTWARE\\WOW6432NODE\\X").
    std::map<std::string, RegKey> registry;
    // The stored path of a key for a path seen through a view: on a 64-bit machine the 32-bit view
    // of HKLM\SOFTWARE\... lands in HKLM\SOFTWARE\WOW6432Node\....
    std::string StoredKeyPath(const std::string& logicalPath, bool view64) const;
    RegKey& EnsureKey(const std::string& storedPath);
    const RegValue* FindValue(const std::string& storedPath, const std::string& name) const;
    void PutValue(const std::string& storedPath, const RegValue& value);

    // ---- Processes.
    std::map<std::uint32_t, ProcessRecord> processes;  // by pid
    std::uint32_t NextPid() { return nextPid_ += 4; }

    // ---- Services by upper-cased name.
    struct Service {
        std::string name;
        std::uint32_t state = os::kServiceRunning;
        std::uint64_t stopMs = 0;
        bool neverStops = false;
        bool canStop = true;
    };
    std::map<std::string, Service> services;

    // ---- State kept by models, one object of each type per machine.
    template <class T>
    T& State() {
        auto& slot = states_[std::type_index(typeid(T))];
        if (!slot)
            slot = std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); });
        return *static_cast<T*>(slot.get());
    }

    // ---- The seam over this machine.
    os::Os& Os() { return *os_; }

  private:
    void Populate();
    void LoadRegistry();
    void LoadCallSettings();

    struct FaultRule {
        std::string call;
        std::string argument;          // "" applies to every call of the name
        std::uint64_t occurrence = 0;  // 0: every matching call fails; k: only the k-th
        std::uint32_t error = 0;
        std::uint64_t seen = 0;  // matching calls so far
    };

    sim::Description description_;
    std::string machineDir_;
    std::string rootDir_;
    std::uint64_t now_ = 0;
    std::uint64_t limitMs_ = 7ull * 24 * 3600 * 1000;  // a week of virtual time
    std::int64_t startSeconds_ = 0;
    std::uint64_t eventSequence_ = 0;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::function<void()>> events_;
    std::uint32_t nextPid_ = 3000;
    std::map<std::type_index, std::shared_ptr<void>> states_;
    std::set<std::string> journalCalls_;
    std::vector<FaultRule> faults_;
    std::vector<FaultableCall> faultableCalls_;

    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<os::Os> os_;
};

// The machine whose program is running (set by RunProgram and when a library model is loaded).
// Entry points of library models are plain functions and find their machine through it.
Core* ActiveCore();
void SetActiveCore(Core* core);

// A value as the journal shows it: "REG_DWORD 3", "REG_SZ \"text\"", "type 3 0a0b".
std::string DescribeValue(const RegValue& value);

// Small helpers shared by the areas.
std::string UpperText(const std::string& value);
// Text of a JSON value that may be a number or a text ("0x1F", "31").
std::uint64_t JsonNumber(const Json& value, std::uint64_t fallback);
// The bytes of a hexadecimal text ("0a1B", blanks between bytes allowed); throws
// std::runtime_error naming what for a text that is not one.
std::string BytesFromHex(const std::string& hex, const std::string& what);

}  // namespace sim
