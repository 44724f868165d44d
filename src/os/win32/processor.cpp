/*
 * Reads CPUID through the compiler's intrinsic, __cpuidex under MSVC or __cpuid_count under
 * GCC-style compilers, and sets the calling thread's processor affinity.
 */
#include "os/win32/win32_api.h"

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#include "os/win32/parts.h"

namespace os::win32 {

// CPUID with EAX = leaf and ECX = 0 (sub-leaf 0).
CpuidRegisters Win32Processor::Cpuid(std::uint32_t leaf) {
    CpuidRegisters registers;
#if defined(_MSC_VER)
    int values[4] = {};
    // Sub-leaf 0 goes into ECX explicitly, so leaves that read ECX give a defined result.
    __cpuidex(values, static_cast<int>(leaf), 0);
    registers.eax = static_cast<std::uint32_t>(values[0]);
    registers.ebx = static_cast<std::uint32_t>(values[1]);
    registers.ecx = static_cast<std::uint32_t>(values[2]);
    registers.edx = static_cast<std::uint32_t>(values[3]);
#else
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, 0, a, b, c, d);
    registers.eax = a;
    registers.ebx = b;
    registers.ecx = c;
    registers.edx = d;
#endif
    return registers;
}

Status Win32Processor::SetThreadAffinity(std::uintptr_t mask, std::uintptr_t* previous) {
    const DWORD_PTR before = SetThreadAffinityMask(GetCurrentThread(), mask);
    // SetThreadAffinityMask returns 0 on failure and the old mask otherwise. On failure previous
    // is left untouched.
    if (before == 0) return LastErrorStatus();
    *previous = before;
    return Status();
}

}  // namespace os::win32
