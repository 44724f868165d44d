// The Windows release code, the 64-bit tests and the processor vendor.
#pragma once

#include <cstdint>
#include <string>

namespace run {
struct RunContext;
}  // namespace run

namespace platform {

// Computes the release code; false when the version record cannot be had, the platform is
// unknown, or the registry test's key cannot be opened (code 0 then, or untouched on the first).
bool DetectWindowsRelease(run::RunContext& ctx, std::uint8_t* code);
// TRUE when "<Windows>\SysWow64\*.*" finds an entry: the program's test for 64-bit Windows.
bool HasSysWow64(run::RunContext& ctx);
// IsWow64Process of the current process, FALSE when the API is absent.
bool IsWow64(run::RunContext& ctx);
// 1 "GenuineIntel", 2 "AuthenticAMD", 0 any other.
int GetCpuVendor(run::RunContext& ctx);
// The processor's 12-character vendor text: CPUID leaf 0's EBX, EDX, ECX in this order.
std::string CpuVendorText(run::RunContext& ctx);
// The release a Windows release code stands for, for the log: "Windows 7 64-bit".
std::string OsCodeName(std::uint8_t code);

}  // namespace platform
