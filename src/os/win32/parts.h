// The Win32 implementations of the seam's interfaces, one class per interface. Only the
// implementation files of os/win32 include this header.
#pragma once

#include <string>
#include <vector>

#include "os/os.h"

namespace os::win32 {

// Registry access through the Reg*A calls. Every method passes the call's LONG result straight
// into Status, so failures carry Win32 error codes.
class Win32Registry final : public Registry {
  public:
    // OpenKey and CreateKey write to out even when the call fails, and then they write a null key.
    Status OpenKey(HKey parent, const std::string& path, std::uint32_t access, HKey* out) override;
    Status CreateKey(HKey parent, const std::string& path, std::uint32_t access,
                     HKey* out) override;
    Status DeleteKey(HKey parent, const std::string& path) override;
    Status CloseKey(HKey key) override;
    // Size is in and out: it holds the buffer's capacity in bytes on entry and the value's size on
    // return. A null size passes no size at all, and a null data buffer asks only for the type and
    // size.
    Status QueryValue(HKey key, const std::string& name, std::uint32_t* type, std::uint8_t* data,
                      std::uint32_t* size) override;
    Status SetValue(HKey key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                    std::uint32_t size) override;
    // Index counts from 0, and the name is set only on success.
    Status EnumKey(HKey key, std::uint32_t index, std::string* name) override;
    // Works like QueryValue for type, data and size, and also returns the name of the value at
    // index.
    Status EnumValue(HKey key, std::uint32_t index, std::string* name, std::uint32_t* type,
                     std::uint8_t* data, std::uint32_t* size) override;
    Status DeleteValue(HKey key, const std::string& name) override;
};

// Win32 implementation of the Files interface. Win32Os::Parts holds one instance of it, as it does
// of every class here.
class Win32Files final : public Files {
  public:
    Status ReadFile(const std::string& path, std::string* content) override;
    Status WriteFile(const std::string& path, const std::string& content) override;
    Status AppendFile(const std::string& path, const std::string& content) override;
    Status CanOpenForRead(const std::string& path) override;
    Status DeleteFile(const std::string& path) override;
    Status ReplaceFile(const std::string& source, const std::string& target) override;
    Status CopyFile(const std::string& source, const std::string& target,
                    bool failIfExists) override;
    std::uint32_t GetAttributes(const std::string& path) override;
    Status SetAttributes(const std::string& path, std::uint32_t attributes) override;
    std::int64_t FileSize(const std::string& path) override;
    bool AnyMatch(const std::string& pattern) override;
    std::string ModuleFileName() override;
    Status SetCurrentDirectory(const std::string& path) override;
    std::string CurrentDirectory() override;
    std::string WindowsDirectory() override;
    std::string SystemDirectory() override;
    Status SpecialFolder(int csidl, std::string* path) override;
    std::string TemporaryDirectory() override;
    Status CreateFolder(const std::string& path) override;
    Status RemoveFolder(const std::string& path) override;
    std::vector<FolderEntry> ListFolder(const std::string& pattern) override;
};

// Process control. Handles from StartHidden and OpenProcess stay open until CloseProcess releases
// them.
class Win32Processes final : public Processes {
  public:
    Status StartHidden(const std::string& commandLine, ProcessHandle* process) override;
    void WaitForInputIdle(ProcessHandle process, std::uint32_t milliseconds) override;
    Status Wait(ProcessHandle process, std::uint32_t milliseconds, bool* ended) override;
    Status ExitCode(ProcessHandle process, std::uint32_t* code) override;
    void CloseProcess(ProcessHandle process) override;
    // Returns whatever std::system returns for the command.
    int RunShell(const std::string& commandText) override;
    // Yields an empty list when no process snapshot can be taken.
    std::vector<ProcessEntry> Snapshot() override;
    Status OpenProcess(std::uint32_t pid, ProcessHandle* process) override;
    Status Terminate(ProcessHandle process, std::uint32_t exitCode) override;
    // Runs std::exit, so atexit handlers and static destructors run before the process ends.
    [[noreturn]] void ExitProcess(int exitCode) override;
};

// Each call opens its own connection to the service control manager and closes it before
// returning, so nothing is held between calls.
class Win32Services final : public Services {
  public:
    Status StopService(const std::string& name) override;
    // The state is written only when the query succeeds.
    Status ServiceState(const std::string& name, std::uint32_t* state) override;
};

class Win32Devices final : public Devices {
  public:
    Status OpenDevice(const std::string& path, std::uint32_t access, std::uint32_t sharing,
                      DeviceHandle* device) override;
    Status IoControl(DeviceHandle device, std::uint32_t code, const std::vector<std::uint8_t>& in,
                     std::vector<std::uint8_t>* out, std::uint32_t* returned) override;
    void CloseDevice(DeviceHandle device) override;
    std::uint32_t LogicalDrives() override;
};

// The handle from Load must be released with Free. EntryPoint resolves names against that same
// handle.
class Win32Libraries final : public Libraries {
  public:
    Status Load(const std::string& fileName, const std::vector<std::string>& folders,
                LibraryHandle* library) override;
    // Returns a null ProcAddress when the module has no export of that name.
    ProcAddress EntryPoint(LibraryHandle library, const std::string& name) override;
    void Free(LibraryHandle library) override;
};

// Cpuid always queries sub-leaf 0. SetThreadAffinity changes only the calling thread and hands
// back the old mask so that it can be restored.
class Win32Processor final : public Processor {
  public:
    CpuidRegisters Cpuid(std::uint32_t leaf) override;
    Status SetThreadAffinity(std::uintptr_t mask, std::uintptr_t* previous) override;
};

// Token and privilege helpers work together. OpenProcessToken yields a token that CloseToken
// releases. LookupPrivilege packs a LUID into 64 bits, which AdjustPrivilege unpacks in the same
// layout.
class Win32System final : public System {
  public:
    // StructureSize chooses which version structure the system fills. Sizes larger than
    // OSVERSIONINFOEXA are refused.
    Status GetVersion(std::uint32_t structureSize, VersionRecord* record) override;
    Status IsWow64Process(bool* wow64) override;
    Status OpenProcessToken(std::uint32_t access, TokenHandle* token) override;
    Status LookupPrivilege(const std::string& name, std::uint64_t* luid) override;
    Status AdjustPrivilege(TokenHandle token, std::uint64_t luid,
                           std::uint32_t attributes) override;
    void CloseToken(TokenHandle token) override;
    Status ExitWindows(std::uint32_t flags) override;
    // Looks the resource up in the executable's own image and copies its bytes out.
    Status LoadResourceBytes(const std::string& type, unsigned id, std::string* bytes) override;
};

class Win32Windowing final : public Windowing {
  public:
    int RunModalDialog(unsigned templateId, DialogHandler* handler) override;
    void EndDialog(WindowHandle dialog, int result) override;
    WindowHandle FindTopLevelWindow(const std::string& caption) override;
    Status SendClose(WindowHandle window, std::uint32_t boundMilliseconds) override;
    int MessageBox(const std::string& text, const std::string& caption,
                   std::uint32_t style) override;
    Status SetTimer(WindowHandle window, unsigned id, std::uint32_t milliseconds) override;
    void KillTimer(WindowHandle window, unsigned id) override;
    void SetDialogIcon(WindowHandle dialog, unsigned iconId) override;
    std::string LoadString(unsigned id) override;
    Status AppendSystemMenuItem(WindowHandle dialog, unsigned command,
                                const std::string& text) override;
    void InitCommonControls() override;
};

class Win32Clock final : public Clock {
  public:
    void Sleep(std::uint32_t milliseconds) override;
    std::uint32_t NowMilliseconds() override;
    std::string LocalTimeText() override;
};

}  // namespace os::win32
