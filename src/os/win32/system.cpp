/*
 * Wraps version, WOW64, token, privilege, shutdown and resource calls behind the System interface.
 * Each method turns a failed call into LastErrorStatus and fills its output only on success. A
 * caller grants a privilege in three steps: OpenProcessToken, then LookupPrivilege for the LUID,
 * then AdjustPrivilege, and finally CloseToken.
 */
#include <cstring>

#include "os/win32/handles.h"
#include "os/win32/parts.h"
#include "os/win32/win32_api.h"

namespace os::win32 {

Status Win32System::GetVersion(std::uint32_t structureSize, VersionRecord* record) {
    OSVERSIONINFOEXA info{};
    // GetVersionExA accepts only the two known structure sizes; anything larger than the
    // structure here would let it write past it.
    if (structureSize > sizeof info) return Status(ERROR_INSUFFICIENT_BUFFER);
    // Passing sizeof(OSVERSIONINFOA) fills only the basic fields. The service pack, suite and
    // product fields then stay 0 from the zeroed structure.
    info.dwOSVersionInfoSize = structureSize;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return LastErrorStatus();
    if (record != nullptr) {
        record->majorVersion = info.dwMajorVersion;
        record->minorVersion = info.dwMinorVersion;
        record->buildNumber = info.dwBuildNumber;
        record->platformId = info.dwPlatformId;
        // Strnlen keeps the copy inside the fixed array even if it holds no NUL.
        record->csdVersion.assign(info.szCSDVersion,
                                  strnlen(info.szCSDVersion, sizeof info.szCSDVersion));
        record->servicePackMajor = info.wServicePackMajor;
        record->servicePackMinor = info.wServicePackMinor;
        record->suiteMask = info.wSuiteMask;
        record->productType = info.wProductType;
    }
    return Status();
}

Status Win32System::IsWow64Process(bool* wow64) {
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    // IsWow64Process is looked up at run time. When kernel32 lacks it, the method fails with the
    // lookup's error instead of answering false.
    HMODULE kernel = GetModuleHandleA("kernel32");
    if (kernel == nullptr) return LastErrorStatus();
    FARPROC entry = GetProcAddress(kernel, "IsWow64Process");
    if (entry == nullptr) return LastErrorStatus();
    // The cast goes through the generic function pointer type, which converts to any other
    // function pointer type.
    auto call = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void (*)()>(entry));
    BOOL answer = FALSE;
    if (!call(GetCurrentProcess(), &answer)) return LastErrorStatus();
    if (wow64 != nullptr) *wow64 = answer != FALSE;
    return Status();
}

Status Win32System::OpenProcessToken(std::uint32_t access, TokenHandle* token) {
    HANDLE handle = nullptr;
    if (!::OpenProcessToken(GetCurrentProcess(), access, &handle)) return LastErrorStatus();
    if (token != nullptr) *token = FromNative(handle);
    return Status();
}

Status Win32System::LookupPrivilege(const std::string& name, std::uint64_t* luid) {
    LUID value{};
    if (!LookupPrivilegeValueA(nullptr, name.c_str(), &value)) return LastErrorStatus();
    // For example, HighPart 1 and LowPart 5 pack to 0x100000005. AdjustPrivilege splits the value
    // back the same way.
    if (luid != nullptr) {
        *luid = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(value.HighPart)) << 32) |
                value.LowPart;
    }
    return Status();
}

Status Win32System::AdjustPrivilege(TokenHandle token, std::uint64_t luid,
                                    std::uint32_t attributes) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid.LowPart = static_cast<DWORD>(luid & 0xFFFFFFFFu);
    privileges.Privileges[0].Luid.HighPart = static_cast<LONG>(luid >> 32);
    privileges.Privileges[0].Attributes = attributes;
    // AdjustTokenPrivileges can report success even when the privilege was not granted, which is
    // why the last error is checked next.
    if (!AdjustTokenPrivileges(ToNative<HANDLE>(token), FALSE, &privileges, 0, nullptr, nullptr))
        return LastErrorStatus();
    // Done, yet perhaps not for this privilege: then the last error says so.
    const DWORD error = GetLastError();
    return error == ERROR_NOT_ALL_ASSIGNED ? Status(ERROR_NOT_ALL_ASSIGNED) : Status();
}

void Win32System::CloseToken(TokenHandle token) {
    CloseHandle(ToNative<HANDLE>(token));
}

Status Win32System::ExitWindows(std::uint32_t flags) {
    return StatusOf(ExitWindowsEx(flags, 0));
}

Status Win32System::LoadResourceBytes(const std::string& type, unsigned id, std::string* bytes) {
    // A null module means the running executable's own resources.
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type.c_str());
    if (found == nullptr) return LastErrorStatus();
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (loaded == nullptr) return LastErrorStatus();
    const DWORD size = SizeofResource(nullptr, found);
    const void* data = LockResource(loaded);
    // An empty resource can have no data pointer and still succeed, which yields an empty string.
    if (data == nullptr && size != 0) return LastErrorStatus();
    if (bytes != nullptr) bytes->assign(static_cast<const char*>(data), size);
    return Status();
}

}  // namespace os::win32
