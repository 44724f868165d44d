// GetTickCount64 for the MinGW-w64 run-time's thread library, so that VOLKIT.exe starts on
// Windows XP.
//
// The product links the C++ run-time statically. With MinGW-w64's posix thread model that run-time
// brings winpthreads along (the exception machinery locks through it), and winpthreads calls
// GetTickCount64, which XP's kernel32 lacks: the loader would refuse the whole program. This file
// defines the import pointer that those calls go through, so that the linker takes it from here
// instead of importing the function from kernel32. The program itself reads the clock through
// GetTickCount (os/win32/clock.cpp); this is only for the run-time.
//
// It is linked into VOLKIT.exe as an object of its own (an archive member would be passed over,
// as nothing names it), and only by the MinGW-w64 i686 toolchain, whose symbol decoration it
// spells out.
#if defined(__MINGW32__) && !defined(_WIN64)

#include "os/win32/win32_api.h"

namespace {

// What GetTickCount read last, and the wraps of the 32-bit counter seen so far. Plain data,
// constant-initialised: no guard runs on first use (the guard itself locks through winpthreads).
DWORD g_lastTick = 0;
ULONGLONG g_wraps = 0;

ULONGLONG WINAPI TickCount64() {
    using SystemTickCount64 = ULONGLONG(WINAPI*)();
    // Vista and later: the system's own 64-bit counter.
    const HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    const FARPROC system =
        kernel32 != nullptr ? GetProcAddress(kernel32, "GetTickCount64") : nullptr;
    if (system != nullptr) {
        // Through the generic function pointer type, which converts to any other.
        return reinterpret_cast<SystemTickCount64>(reinterpret_cast<void (*)()>(system))();
    }
    // Windows XP: the 32-bit counter, extended by the wraps seen between calls. The program runs
    // one thread; the run-time calls this only around timed waits, far less than every 49 days.
    const DWORD now = GetTickCount();
    if (now < g_lastTick) g_wraps += 0x100000000ULL;
    g_lastTick = now;
    return g_wraps | now;
}

}  // namespace

// The import pointer of GetTickCount64 as a 32-bit stdcall import is named.
extern "C" {
extern ULONGLONG(WINAPI* const volkit_imp_GetTickCount64)() __asm__("__imp__GetTickCount64@0");
ULONGLONG(WINAPI* const volkit_imp_GetTickCount64)() = TickCount64;
}

#endif
