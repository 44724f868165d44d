// The Windows releases VOLKIT tells apart: one row per release code, with its name, its bitness
// and the storage-driver settings that let it start after a controller-mode switch. The release
// detection, the driver step, the report and the simulator's judge of an end state all read this
// one table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace releases {

// Which storage-driver settings a release has (the Start values of its SATA drivers).
enum class DriverSettings : std::uint8_t {
    None,    // VOLKIT has no settings for it: the controller mode is never switched there
    Vista,   // iaStorV (else iaStor) and msahci, Start 4 for a driver that must not start
    Seven,   // iaStorV (else iaStor) and msahci, Start 3 for a driver that must not start
    Modern,  // Windows 8.1 and 10: storahci, iAStorDataMgrSvc, atapi, and no StartOverride keys
};

// The release codes, as the report's OS element and the log give them (0: not recognised).
enum WindowsCode : std::uint8_t {
    kWin32s = 9,
    kWindows95 = 10,
    kWindows98 = 11,
    kWindows98Se = 12,
    kWindowsNt4 = 13,
    kWindows2000 = 14,
    kWindowsMe = 15,
    kWindowsXp = 16,
    kWindowsXp64 = 17,
    kVista32 = 18,
    kVista64 = 19,
    kWindows7_32 = 20,
    kWindows7_64 = 21,
    kWindows81_32 = 22,
    kWindows81_64 = 23,
    kWindows10_32 = 32,
    kWindows10_64 = 33,
};

struct WindowsRelease {
    std::uint8_t code;
    const char* name;
    bool is64Bit;
    DriverSettings drivers;
    // The report accepts the release (Vista, 7, 8.1 and 10).
    bool reported;
    // The follow-up program is registered under RunOnce (from Vista on), else under Run.
    bool followUpRunsOnce;
    // The follow-up also places the shell command file in the Startup folder (8.1).
    bool startupCommandFile;
    // The IRST installer's record is read in the 64-bit registry view (64-bit 7 and 8.1).
    bool irstRecordIn64BitView;
};

// The row of a release code; nullptr for a code not in the table (0: not recognised).
const WindowsRelease* FindWindowsRelease(std::uint8_t code);
// "Windows 7 64-bit", or "a Windows release not recognised".
std::string WindowsReleaseName(std::uint8_t code);
DriverSettings DriverSettingsOf(std::uint8_t code);
// The driver keys of a 64-bit Windows 8.1 or 10 are opened in the 64-bit registry view.
bool DriverKeysIn64BitView(std::uint8_t code);
bool IsReportedRelease(std::uint8_t code);
bool FollowUpRunsOnce(std::uint8_t code);
bool PlacesStartupCommandFile(std::uint8_t code);
bool IrstRecordIn64BitView(std::uint8_t code);

// What GetVersionExA answers, as far as the release code depends on it.
struct VersionFacts {
    std::uint32_t platformId = 0;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
    std::uint8_t productType = 0;
};

// "CurrentVersion" and "ProductName" under HKLM\Software\Microsoft\Windows NT\CurrentVersion,
// which tell Windows 8, 8.1 and 10 apart (all report 6.2); nullopt when the key cannot be opened.
struct Version62Texts {
    std::string currentVersion;
    std::string productName;
};

// The release code of a version record. The two questions are asked only when the record needs
// them: whether the Windows folder holds SysWOW64 (64-bit Windows), and for 6.2 the registry's
// texts (read in the 64-bit view on 64-bit Windows, hence the argument). nullopt when the
// platform is unknown or, for 6.2, the registry key cannot be opened.
std::optional<std::uint8_t> ClassifyWindowsRelease(
    const VersionFacts& version, const std::function<bool()>& hasSysWow64,
    const std::function<std::optional<Version62Texts>(bool is64)>& version62);

}  // namespace releases
