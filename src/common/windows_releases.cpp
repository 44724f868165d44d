#include "common/windows_releases.h"

#include <array>

#include "common/text.h"

namespace releases {

namespace {

constexpr std::uint32_t kPlatformWin32s = 0;
constexpr std::uint32_t kPlatformWin32Windows = 1;
constexpr std::uint32_t kPlatformWin32Nt = 2;
constexpr std::uint8_t kNtWorkstation = 1;

using D = DriverSettings;

constexpr std::array<WindowsRelease, 17> kReleases = {{
    {9, "Win32s", false, D::None, false},
    {10, "Windows 95", false, D::None, false},
    {11, "Windows 98", false, D::None, false},
    {12, "Windows 98 SE", false, D::None, false},
    {13, "Windows NT 4 or older", false, D::None, false},
    {14, "Windows 2000", false, D::None, false},
    {15, "Windows Me", false, D::None, false},
    {16, "Windows XP or 32-bit Server 2003", false, D::None, false},
    {17, "Windows XP x64 or 64-bit Server 2003", true, D::None, false},
    {18, "Windows Vista 32-bit", false, D::Vista, true},
    {19, "Windows Vista 64-bit", true, D::Vista, true},
    {20, "Windows 7 32-bit", false, D::Seven, true},
    {21, "Windows 7 64-bit", true, D::Seven, true},
    {22, "Windows 8.1 32-bit", false, D::Modern, true},
    {23, "Windows 8.1 64-bit", true, D::Modern, true},
    {32, "Windows 10 32-bit", false, D::Modern, true},
    {33, "Windows 10 64-bit", true, D::Modern, true},
}};

// 6.2 is what Windows 8, 8.1 and 10 all report to a program that declares no newer Windows:
// "CurrentVersion" 6.3 and the product name tell 8.1 and 10 apart; Windows 8 itself, and servers
// whose product name names no client release, stay unrecognised (0).
std::uint8_t Classify62(const Version62Texts& texts, bool is64) {
    if (!text::Contains(texts.currentVersion, "6.3")) return 0;
    if (text::Contains(texts.productName, "8.1")) return is64 ? 23 : 22;
    if (text::Contains(texts.productName, "10")) return is64 ? 33 : 32;
    return 0;
}

}  // namespace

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

bool DriverKeysIn64BitView(std::uint8_t code) {
    const WindowsRelease* release = FindWindowsRelease(code);
    return release != nullptr && release->drivers == DriverSettings::Modern && release->is64Bit;
}

bool IsReportedRelease(std::uint8_t code) {
    const WindowsRelease* release = FindWindowsRelease(code);
    return release != nullptr && release->reported;
}

std::optional<std::uint8_t> ClassifyWindowsRelease(
    const VersionFacts& version, const std::function<bool()>& hasSysWow64,
    const std::function<std::optional<Version62Texts>(bool is64)>& version62) {
    switch (version.platformId) {
        case kPlatformWin32s:
            return 9;
        case kPlatformWin32Windows:
            if (version.majorVersion > 4 ||
                (version.majorVersion == 4 && version.minorVersion > 0)) {
                const std::uint32_t build = version.buildNumber & 0xFFFFu;
                if (build > 2222) return 15;
                return build == 2222 ? 12 : 11;
            }
            return 10;
        case kPlatformWin32Nt:
            break;
        default:
            return std::nullopt;
    }
    if (version.majorVersion <= 4) return 13;
    if (version.majorVersion == 5) {
        if (version.buildNumber <= 2222) return 14;
        if (version.buildNumber < 3790) return 16;
        if (version.minorVersion == 2) {
            return (version.productType == kNtWorkstation || hasSysWow64()) ? 17 : 16;
        }
        return 0;
    }
    if (version.majorVersion == 6) {
        switch (version.minorVersion) {
            case 0:
                return hasSysWow64() ? 19 : 18;
            case 1:
                return hasSysWow64() ? 21 : 20;
            case 2: {
                const bool is64 = hasSysWow64();
                const std::optional<Version62Texts> texts = version62(is64);
                if (!texts) return std::nullopt;
                return Classify62(*texts, is64);
            }
            default:
                break;
        }
    }
    return 0;
}

}  // namespace releases
