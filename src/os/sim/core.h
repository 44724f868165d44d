// The heart of the simulated PC, shared by every area of it (registry, files, processes, ...)
// and by the models of outside programs, libraries and devices. It wires the parts together: the
// description as typed records (description.h), the journal (journal.h), the faults (faults.h)
// and the virtual clock (virtual_clock.h), and it holds the state of the world: the host folder
// where the drives live, the registry contents, the process table and the services.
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
#include "os/sim/faults.h"
#include "os/sim/journal.h"
#include "os/sim/machine.h"
#include "os/sim/virtual_clock.h"

namespace sim {

using Json = nlohmann::json;

inline constexpr std::uint64_t kNever = ~std::uint64_t{0};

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

    // ---- Facts of the machine.
    bool is64Bit = true;
    std::string programPath;       // "C:\\VOLKIT\\VOLKIT.exe"
    std::string windowsDirectory;  // "C:\\Windows"
    std::string systemDirectory;   // "C:\\Windows\\system32"
    std::string currentDirectory;
    std::uint32_t logicalDrives = 0;       // bit 0 = A
    std::string ProgramDirectory() const;  // without trailing backslash
    // The folder for temporary files ("paths"/"temp"), without trailing backslash.
    std::string TemporaryDirectory() const;

    // ---- The journal (journal.h). Entries made while a model of an outside program runs carry
    // its name.
    void Record(const std::string& kind, const std::string& detail) {
        journal_.Record(kind, detail);
    }
    void RecordLoud(const std::string& kind, const std::string& detail) {
        journal_.RecordLoud(kind, detail);
    }
    // Calls that are no effects (opening a registry key, asking for the version record, waiting,
    // closing a handle) are journaled as "call" only when the description's "journalCalls" names
    // them. Names are the Win32 functions'.
    void RecordCall(const std::string& name, const std::string& detail) {
        journal_.RecordCall(name, detail);
    }
    bool JournalsCall(const std::string& name) const { return journal_.JournalsCall(name); }

    // ---- The faults (faults.h). The error this call fails with when a fault applies to it
    // (journaled as "fault" "<name> <argument>: error <n>"), or nullopt when it goes through.
    // argument is what a fault may select the calls by: a structure size, a privilege name, a
    // command line, a path.
    std::optional<std::uint32_t> Fault(const std::string& name, const std::string& argument) {
        return faults_.Check(name, argument);
    }
    void AddFault(const std::string& name, const std::string& argument, std::uint64_t occurrence,
                  std::uint32_t error = Faults::kDefaultError) {
        faults_.Add(name, argument, occurrence, error);
    }
    static constexpr std::uint32_t kDefaultFaultError = Faults::kDefaultError;
    using FaultableCall = sim::FaultableCall;
    // Every call so far that a fault could have made fail, in order, with the argument a fault
    // selects it by: what a clean run would let fail, one call after the other.
    const std::vector<FaultableCall>& FaultableCalls() const { return faults_.Calls(); }

    // ---- The virtual clock (virtual_clock.h).
    std::uint64_t Now() const { return clock_.Now(); }
    // What GetTickCount reads at virtual time 0; it wraps to 0 after 0xFFFFFFFF as on Windows.
    std::uint32_t tickCountAtStart = 0;
    void AdvanceTo(std::uint64_t when) { clock_.AdvanceTo(when); }
    void Advance(std::uint64_t milliseconds) { clock_.AdvanceTo(clock_.Now() + milliseconds); }
    void At(std::uint64_t when, std::function<void()> fn) { clock_.At(when, std::move(fn)); }
    std::string LocalTimeText() const { return clock_.LocalTimeText(); }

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

    sim::Description description_;
    std::string machineDir_;
    std::string rootDir_;
    Journal journal_{[this] { return clock_.Now(); }};
    VirtualClock clock_{journal_, description_.clock.startSeconds, description_.clock.limitMs};
    Faults faults_{journal_};
    std::uint32_t nextPid_ = 3000;
    std::map<std::type_index, std::shared_ptr<void>> states_;

  public:
    // The journal's entries and the acting program, as the areas and the runner read them.
    std::vector<JournalEntry>& journal = journal_.entries;
    std::string& actor = journal_.actor;  // "" while VOLKIT itself acts

  private:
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
