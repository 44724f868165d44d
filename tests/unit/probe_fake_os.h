// A small in-memory operating system for the platform and driver-start tests: libraries whose
// entry points are the test's own functions, a processor with an affinity mask, a registry that
// records what is opened, written and deleted, and a log that is kept as text. Everything else
// answers as "nothing there".
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "null_os.h"
#include "os/os.h"
#include "run/run_context.h"

namespace probe_test {

// Keeps the registry as a set of full key paths plus a log of each open, failed open, value write
// and delete, so a test can check both the keys that remain and the order of the calls. Value
// reads always miss, so the code under test sees every value as absent.
class FakeRegistry : public os::Registry {
  public:
    // Keys that exist, as full paths below HKEY_LOCAL_MACHINE.
    std::set<std::string> keys;
    // What happened, one entry per call: "open <path>[ 64]", "fail <path>[ 64]",
    // "set <path> <name>=<value>", "delete <path>", "nodelete <path>".
    std::vector<std::string> events;

    // The parent key is ignored, and the key is found by its exact path text. The 64-bit view flag
    // only adds " 64" to the event. For example, opening "SOFTWARE\\X" with kKeyWow64_64Key
    // records "open SOFTWARE\\X 64" when the path is in keys. When it is absent, the call records
    // "fail SOFTWARE\\X 64" and leaves *out untouched.
    long OpenKey(os::HKey, const std::string& path, std::uint32_t access, os::HKey* out) override {
        const std::string view = (access & os::kKeyWow64_64Key) ? " 64" : "";
        if (keys.count(path) == 0) {
            events.push_back("fail " + path + view);
            return os::kErrorFileNotFound;
        }
        events.push_back("open " + path + view);
        // Pre-increment makes the first handle 0x1001, and handles are never reused. The path kept
        // for each handle lets SetValue name the key in its event.
        handles_[++lastHandle_] = path;
        *out = lastHandle_;
        return os::kErrorSuccess;
    }
    long CreateKey(os::HKey parent, const std::string& path, std::uint32_t access,
                   os::HKey* out) override {
        // The path is added first, so CreateKey never fails and logs an ordinary "open" event; it
        // has no create event of its own.
        keys.insert(path);
        return OpenKey(parent, path, access, out);
    }
    // Only the exact path leaves the set. Keys stored below it stay, and handles already open on
    // it still accept SetValue.
    long DeleteKey(os::HKey, const std::string& path) override {
        if (keys.erase(path) == 0) {
            events.push_back("nodelete " + path);
            return os::kErrorFileNotFound;
        }
        events.push_back("delete " + path);
        return os::kErrorSuccess;
    }
    long CloseKey(os::HKey key) override {
        // An unknown or already closed handle is ignored, and closing always reports success.
        handles_.erase(key);
        return os::kErrorSuccess;
    }
    long QueryValue(os::HKey, const std::string&, std::uint32_t*, std::uint8_t*,
                    std::uint32_t*) override {
        // Every value read fails as not found, whatever the key or name.
        return os::kErrorFileNotFound;
    }
    long SetValue(os::HKey key, const std::string& name, std::uint32_t type,
                  const std::uint8_t* data, std::uint32_t size) override {
        // The handle must come from OpenKey or CreateKey and must not be closed yet; otherwise
        // nothing is recorded.
        auto it = handles_.find(key);
        if (it == handles_.end()) return os::kErrorInvalidHandle;
        std::uint32_t value = 0;
        // Only a REG_DWORD of exactly 4 bytes is decoded, little-endian; any other type or size is
        // recorded as 0. The bytes 04 03 02 01 give 0x01020304, recorded as "=16909060".
        if (type == os::kRegDword && size == 4) {
            // The cast makes the top byte shift as an unsigned value, so a byte of 0x80 or more
            // cannot reach the sign bit of int.
            value =
                data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        }
        events.push_back("set " + it->second + " " + name + "=" + std::to_string(value));
        return os::kErrorSuccess;
    }

    // The events of one kind prefix ("set", "delete", ...), in order.
    std::vector<std::string> Events(const std::string& kind) const {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            // This is a prefix match at position 0 with a blank appended. So Events("delete") does
            // not take "nodelete ..." entries, and a kind never matches a longer word that begins
            // with it.
            if (e.rfind(kind + " ", 0) == 0) out.push_back(e);
        }
        return out;
    }

  private:
    // Maps each open handle to the path it was opened on; CloseKey removes the entry.
    std::map<os::HKey, std::string> handles_;
    os::HKey lastHandle_ = 0x1000;
};

// Files exist only as what was written during the test. Reads, copies, deletes and attribute calls
// fail, while writes and appends land in the written map, where FakeMachine finds the log.
class FakeFiles : public os::Files {
  public:
    std::string moduleFileName = "C:\\VOLKIT\\VOLKIT.exe";
    std::string currentDirectory = "C:\\Windows\\system32\\";
    // Maps a path to its whole content; WriteFile replaces the content and AppendFile adds to it.
    std::map<std::string, std::string> written;

    bool ReadFile(const std::string&, std::string*) override { return false; }
    bool WriteFile(const std::string& path, const std::string& content) override {
        written[path] = content;
        return true;
    }
    bool AppendFile(const std::string& path, const std::string& content) override {
        // operator[] creates an empty entry, so the first append to a new path acts as a plain
        // write.
        written[path] += content;
        return true;
    }
    bool CanOpenForRead(const std::string&) override { return false; }
    bool DeleteFile(const std::string&) override { return false; }
    bool ReplaceFile(const std::string&, const std::string&) override { return false; }
    bool CopyFile(const std::string&, const std::string&, bool) override { return false; }
    std::uint32_t GetAttributes(const std::string&) override { return os::kInvalidFileAttributes; }
    bool SetAttributes(const std::string&, std::uint32_t) override { return false; }
    std::int64_t FileSize(const std::string& path) override {
        auto it = written.find(path);
        // Gives -1 for a path never written, else the byte length of its content.
        return it == written.end() ? -1 : static_cast<std::int64_t>(it->second.size());
    }
    bool AnyMatch(const std::string&) override { return false; }
    std::string ModuleFileName() override { return moduleFileName; }
    bool SetCurrentDirectory(const std::string& path) override {
        // The path is stored as given, with no check or normalising, and CurrentDirectory returns
        // it unchanged.
        currentDirectory = path;
        return true;
    }
    std::string CurrentDirectory() override { return currentDirectory; }
    std::string WindowsDirectory() override { return "C:\\Windows"; }
    std::string SystemDirectory() override { return "C:\\Windows\\system32"; }
    bool SpecialFolder(int, std::string*) override { return false; }
};

// Nothing can be started, opened or listed; every call answers with a zero handle, a failure or an
// empty list.
class FakeProcesses : public os::Processes {
  public:
    os::ProcessHandle StartHidden(const std::string&) override { return 0; }
    void WaitForInputIdle(os::ProcessHandle, std::uint32_t) override {}
    std::uint32_t Wait(os::ProcessHandle, std::uint32_t) override { return os::kWaitFailed; }
    bool ExitCode(os::ProcessHandle, std::uint32_t*) override { return false; }
    void CloseProcess(os::ProcessHandle) override {}
    int RunShell(const std::string&) override { return -1; }
    std::vector<os::ProcessEntry> Snapshot() override { return {}; }
    os::ProcessHandle OpenProcess(std::uint32_t) override { return 0; }
    bool Terminate(os::ProcessHandle, std::uint32_t) override { return false; }
    // Throwing the exit code as an int lets a test catch it with catch (int) and check the code,
    // instead of the test process ending.
    [[noreturn]] void ExitProcess(int exitCode) override { throw exitCode; }
};

using FakeServices = null_os::Services;

using FakeDevices = null_os::Devices;

// Libraries by file name, each a table of entry points.
class FakeLibraries : public os::Libraries {
  public:
    // The test fills this, usually through Entry(); only names present here can be loaded.
    std::map<std::string, std::map<std::string, os::ProcAddress>> libraries;
    std::vector<std::string> loaded;  // names, in load order
    int outstanding = 0;              // loads not yet freed

    // An unknown name returns 0 and is neither recorded nor counted. Each successful load gets a
    // fresh handle from 0x10001 up, even for a name already loaded, so loading a name twice adds 2
    // to outstanding.
    os::LibraryHandle Load(const std::string& fileName) override {
        auto it = libraries.find(fileName);
        if (it == libraries.end()) return 0;
        loaded.push_back(fileName);
        ++outstanding;
        handles_[++last_] = fileName;
        return last_;
    }
    os::ProcAddress EntryPoint(os::LibraryHandle library, const std::string& name) override {
        auto handle = handles_.find(library);
        if (handle == handles_.end()) return nullptr;
        // A handle is given out only for a name in libraries, so this looks up that library's
        // table.
        const auto& table = libraries[handle->second];
        auto it = table.find(name);
        // A missing entry point gives nullptr, as does a handle that Load never returned.
        return it == table.end() ? nullptr : it->second;
    }
    void Free(os::LibraryHandle library) override {
        // Only handles that Load returned change the count. The handle stays mapped, so EntryPoint
        // still answers for it after Free.
        if (handles_.count(library) != 0) --outstanding;
    }

  private:
    std::map<os::LibraryHandle, std::string> handles_;
    os::LibraryHandle last_ = 0x10000;
};

// Starts with affinity mask 0x3, which is processors 0 and 1. It keeps each mask that is set, so a
// test can check how the code pins and restores its thread.
class FakeProcessor : public os::Processor {
  public:
    std::uintptr_t affinity = 0x3;
    std::vector<std::uintptr_t> affinityHistory;  // every mask set, in order
    // This is what Cpuid answers for leaf 1, and a test may replace it.
    os::CpuidRegisters leaf1{0x000306C3u, 0, 0, 0};

    os::CpuidRegisters Cpuid(std::uint32_t leaf) override {
        // Every other leaf answers with all registers zero.
        return leaf == 1 ? leaf1 : os::CpuidRegisters{};
    }
    std::uintptr_t SetThreadAffinity(std::uintptr_t mask) override {
        // For example, with affinity 0x3, SetThreadAffinity(0x1) returns 0x3 and the history holds
        // {0x1}. Restoring with 0x3 then returns 0x1, and the history becomes {0x1, 0x3}.
        const std::uintptr_t previous = affinity;
        affinity = mask;
        affinityHistory.push_back(mask);
        return previous;
    }
};

// Reports an NT system of version 6.1 that runs natively, not under WOW64. Token and privilege
// calls fail, so code that needs a privilege takes its failure path.
class FakeSystem : public os::System {
  public:
    bool GetVersion(std::uint32_t, os::VersionRecord* record) override {
        record->majorVersion = 6;
        record->minorVersion = 1;
        record->platformId = os::kVerPlatformWin32Nt;
        return true;
    }
    bool IsWow64Process(bool* wow64) override {
        *wow64 = false;
        return true;
    }
    bool OpenProcessToken(std::uint32_t, TokenHandle*) override { return false; }
    bool LookupPrivilege(const std::string&, std::uint64_t*) override { return false; }
    bool AdjustPrivilege(TokenHandle, std::uint64_t, std::uint32_t) override { return false; }
    void CloseToken(TokenHandle) override {}
    // LastError always answers 0, and SetLastError stores nothing.
    std::uint32_t LastError() override { return 0; }
    void SetLastError(std::uint32_t) override {}
    bool ExitWindows(std::uint32_t) override { return false; }
    bool LoadResourceBytes(const std::string&, unsigned, std::string*) override { return false; }
};

// No window or dialog exists: lookups give 0, dialogs and message boxes return 0 at once, and
// SendClose still reports success.
class FakeWindowing : public os::Windowing {
  public:
    int RunModalDialog(unsigned, os::DialogHandler*) override { return 0; }
    void EndDialog(os::WindowHandle, int) override {}
    os::WindowHandle FindTopLevelWindow(const std::string&) override { return 0; }
    bool SendClose(os::WindowHandle, std::uint32_t) override { return true; }
    int MessageBox(const std::string&, const std::string&, std::uint32_t) override { return 0; }
    bool SetTimer(os::WindowHandle, unsigned, std::uint32_t) override { return false; }
    void KillTimer(os::WindowHandle, unsigned) override {}
    void SetDialogIcon(os::WindowHandle, unsigned) override {}
    std::string LoadString(unsigned) override { return {}; }
    bool AppendSystemMenuItem(os::WindowHandle, unsigned, const std::string&) override {
        return false;
    }
    void InitCommonControls() override {}
};

class FakeClock : public os::Clock {
  public:
    // Sleep only advances now, so waits end at once and a test can read how long the code would
    // have waited.
    void Sleep(std::uint32_t milliseconds) override { now += milliseconds; }
    // The value is truncated to 32 bits, so it wraps after 2^32 milliseconds.
    std::uint32_t NowMilliseconds() override { return static_cast<std::uint32_t>(now); }
    // The text is fixed, so log lines stamped with it are the same on every run.
    std::string LocalTimeText() override { return "2026-12-11 12:00:00"; }
    std::uint64_t now = 0;
};

// The whole fake machine with a run context on it; the log lands in files.written.
struct FakeMachine {
    FakeRegistry registry;
    FakeFiles files;
    FakeProcesses processes;
    FakeServices services;
    FakeDevices devices;
    FakeLibraries libraries;
    FakeProcessor processor;
    FakeSystem system;
    FakeWindowing windowing;
    FakeClock clock;
    // Members are built in declaration order, so every fake exists before os takes references to
    // them, and os exists before ctx. Moving os or ctx above the fakes would bind them to objects
    // not yet built.
    os::Os os{registry,  files,     processes, services,  devices,
              libraries, processor, system,    windowing, clock};
    RunContext ctx{os};

    // The log is given only a directory; LogText relies on the file the log writes there being
    // volkit.log.
    FakeMachine() { ctx.log.SetDirectory("C:\\VOLKIT\\"); }

    // Gives an empty string when nothing has been logged yet, since FakeFiles holds a path only
    // after a write or append to it.
    std::string LogText() const {
        auto it = files.written.find("C:\\VOLKIT\\volkit.log");
        return it == files.written.end() ? std::string() : it->second;
    }
};

template <typename Fn>
os::ProcAddress Entry(Fn fn) {
    // The function pointer is cast unchanged, so the test's function must have the signature that
    // the calling code casts the entry point back to.
    return reinterpret_cast<os::ProcAddress>(fn);
}

}  // namespace probe_test
