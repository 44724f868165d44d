/*
 * Holds the Windows release table as a constexpr array that is searched by code. Each per-release
 * question is answered from a row, with false, None or the fallback name for a code the table
 * lacks, 0 included. The classifier turns a GetVersionExA record into a code by platform id, then
 * major, minor and build. It asks its two callbacks only on the branches that need them, so the
 * decision itself reads nothing.
 */
#include "common/windows_releases.h"

#include <array>

#include "common/text.h"

namespace releases {

namespace {

// These are the platform ids and the workstation product type as GetVersionExA reports them.
constexpr std::uint32_t kPlatformWin32s = 0;
constexpr std::uint32_t kPlatformWin32Windows = 1;
constexpr std::uint32_t kPlatformWin32Nt = 2;
constexpr std::uint8_t kNtWorkstation = 1;

using D = DriverSettings;

//   code, name, 64-bit, driver settings, reported, follow-up under RunOnce, Startup command file,
//   IRST record in the 64-bit view
constexpr std::array<WindowsRelease, 17> kReleases = {{
    {kWin32s, "Win32s", false, D::None, false, false, false, false},
    {kWindows95, "Windows 95", false, D::None, false, false, false, false},
    {kWindows98, "Windows 98", false, D::None, false, false, false, false},
    {kWindows98Se, "Windows 98 SE", false, D::None, false, false, false, false},
    {kWindowsNt4, "Windows NT 4 or older", false, D::None, false, false, false, false},
    {kWindows2000, "Windows 2000", false, D::None, false, false, false, false},
    {kWindowsMe, "Windows Me", false, D::None, false, false, false, false},
    {kWindowsXp, "Windows XP or 32-bit Server 2003", false, D::None, false, false, false, false},
    {kWindowsXp64, "Windows XP x64 or 64-bit Server 2003", true, D::None, false, false, false,
     false},
    {kVista32, "Windows Vista 32-bit", false, D::Vista, true, true, false, false},
    {kVista64, "Windows Vista 64-bit", true, D::Vista, true, true, false, false},
    {kWindows7_32, "Windows 7 32-bit", false, D::Seven, true, true, false, false},
    {kWindows7_64, "Windows 7 64-bit", true, D::Seven, true, true, false, true},
    {kWindows81_32, "Windows 8.1 32-bit", false, D::Modern, true, true, true, false},
    {kWindows81_64, "Windows 8.1 64-bit", true, D::Modern, true, true, true, true},
    {kWindows10_32, "Windows 10 32-bit", false, D::Modern, true, true, false, false},
    {kWindows10_64, "Windows 10 64-bit", true, D::Modern, true, true, false, false},
}};

// 6.2 is what Windows 8, 8.1 and 10 all report to a program that declares no newer Windows:
// "CurrentVersion" 6.3 and the product name tell 8.1 and 10 apart; Windows 8 itself, and servers
// whose product name names no client release, stay unrecognised (0).
std::uint8_t Classify62(const Version62Texts& texts, bool is64) {
    if (!text::Contains(texts.currentVersion, "6.3")) return 0;
    // Both tests are substring searches. Bitness comes from the caller's SysWOW64 answer, not from
    // the registry.
    if (text::Contains(texts.productName, "8.1")) return is64 ? kWindows81_64 : kWindows81_32;
    if (text::Contains(texts.productName, "10")) return is64 ? kWindows10_64 : kWindows10_32;
    return 0;
}

}  // namespace

// Codes are not contiguous (23 is followed by 32), so the table is searched rather than indexed; 0
// and any gap give nullptr.
const WindowsRelease* FindWindowsRelease(std::uint8_t code) {
    for (const WindowsRelease& release : kReleases)
        if (release.code == code) return &release;
    return nullptr;
}

std::string WindowsReleaseName(std::uint8_t code) {
    const WindowsRelease* release = FindWindowsRelease(code);
    return release != nullptr ? release->name : "a Windows release not recognised";
}

DriverSettings DriverSettingsOf(std::uint8_t code) {
    const WindowsRelease* release = FindWindowsRelease(code);
    return release != nullptr ? release->drivers : DriverSettings::None;
}

// This is derived from the row, not stored: it is true only for Modern settings with is64Bit,
// which are the 64-bit 8.1 and 10. A 64-bit Vista or 7 gets false.
bool DriverKeysIn64BitView(std::uint8_t code) {
    const WindowsRelease* release = FindWindowsRelease(code);
    return release != nullptr && release->drivers == DriverSettings::Modern && release->is64Bit;
}

// Like the predicates around it, this answers false for any code not in the table.
bool IsReportedRelease(std::uint8_t code) {
    const WindowsRelease* release = FindWindowsRelease(code);
    return release != nullptr && release->reported;
}

bool FollowUpRunsOnce(std::uint8_t code) {
    const WindowsRelease* release = FindWindowsRelease(code);
    return release != nullptr && release->followUpRunsOnce;
}

bool PlacesStartupCommandFile(std::uint8_t code) {
    const WindowsRelease* release = FindWindowsRelease(code);
    return release != nullptr && release->startupCommandFile;
}

bool IrstRecordIn64BitView(std::uint8_t code) {
    const WindowsRelease* release = FindWindowsRelease(code);
    return release != nullptr && release->irstRecordIn64BitView;
}

std::optional<std::uint8_t> ClassifyWindowsRelease(
    const VersionFacts& version, const std::function<bool()>& hasSysWow64,
    const std::function<std::optional<Version62Texts>(bool is64)>& version62) {
    // Platform ids other than 0, 1 and 2 give nullopt, not 0, so an unknown platform is told apart
    // from an unrecognised release on a known one.
    switch (version.platformId) {
        case kPlatformWin32s:
            return kWin32s;
        case kPlatformWin32Windows:
            // On the 9x platform, anything not later than 4.0 is 95. Later versions are decided by
            // the low 16 bits of the build: 2222 gives 98 SE, lower gives 98, higher gives Me.
            if (version.majorVersion > 4 ||
                (version.majorVersion == 4 && version.minorVersion > 0)) {
                const std::uint32_t build = version.buildNumber & 0xFFFFu;
                if (build > 2222) return kWindowsMe;
                return build == 2222 ? kWindows98Se : kWindows98;
            }
            return kWindows95;
        case kPlatformWin32Nt:
            break;
        default:
            return std::nullopt;
    }
    // From here the platform is NT, and major 4 or below is the NT 4 row whatever its minor or
    // build.
    if (version.majorVersion <= 4) return kWindowsNt4;
    if (version.majorVersion == 5) {
        // For 5.x: builds up to 2222 are 2000, and 2223 to 3789 are XP. From 3790 on only minor 2
        // is known: a workstation product type means XP x64 without asking about SysWOW64, a
        // SysWOW64 folder also means XP x64, and otherwise it is the 32-bit row. Any other minor
        // gives 0.
        if (version.buildNumber <= 2222) return kWindows2000;
        if (version.buildNumber < 3790) return kWindowsXp;
        if (version.minorVersion == 2) {
            return (version.productType == kNtWorkstation || hasSysWow64()) ? kWindowsXp64
                                                                            : kWindowsXp;
        }
        return 0;
    }
    if (version.majorVersion == 6) {
        switch (version.minorVersion) {
            case 0:
                return hasSysWow64() ? kVista64 : kVista32;
            case 1:
                return hasSysWow64() ? kWindows7_64 : kWindows7_32;
            case 2: {
                // Bitness is asked first because the 6.2 texts are read in the 64-bit view on
                // 64-bit Windows.
                const bool is64 = hasSysWow64();
                const std::optional<Version62Texts> texts = version62(is64);
                // An unreadable key passes on as nullopt rather than 0, so the caller can tell it
                // from an unrecognised release.
                if (!texts) return std::nullopt;
                return Classify62(*texts, is64);
            }
            default:
                break;
        }
    }
    // Majors above 6, and minors above 2 under major 6, end here as 0.
    return 0;
}

}  // namespace releases
