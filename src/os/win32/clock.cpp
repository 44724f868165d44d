/*
 * Wall-clock services from the Windows API: sleeping, a millisecond tick count and local time as
 * text.
 */
#include <cstdio>

#include "os/win32/parts.h"
#include "os/win32/win32_api.h"

namespace os::win32 {

void Win32Clock::Sleep(std::uint32_t milliseconds) {
    ::Sleep(milliseconds);
}

// The 32-bit tick count wraps after about 49.7 days.
std::uint32_t Win32Clock::NowMilliseconds() {
    // GetTickCount64 is not in Windows XP's kernel32.
    return GetTickCount();
}

std::string Win32Clock::LocalTimeText() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32] = {};
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    return text;
}

}  // namespace os::win32
