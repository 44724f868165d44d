#include "platform/windows_release.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/text.h"
#include "common/windows_releases.h"
#include "run/registry.h"
#include "run/run_context.h"

namespace platform {

namespace {

// The registry texts that tell Windows 8, 8.1 and 10 apart (all report 6.2); nullopt when the key
// cannot be opened or a value cannot be read.
std::optional<releases::Version62Texts> ReadVersion62Texts(run::RunContext& ctx, bool is64) {
    run::CRegistry registry(ctx.os.registry, os::kHkeyLocalMachine);
    const std::string path = "Software\\Microsoft\\Windows NT\\CurrentVersion";
    const bool opened = is64 ? registry.Open64(os::kHkeyLocalMachine, path)
                             : registry.Open(os::kHkeyLocalMachine, path);
    if (!opened) return std::nullopt;
    // A value that is not there reads as empty; one that is there but cannot be read leaves the
    // release unknown, rather than taken for another.
    releases::Version62Texts texts;
    for (auto [name, value] : {std::pair{"CurrentVersion", &texts.currentVersion},
                               std::pair{"ProductName", &texts.productName}}) {
        if (!registry.ReadString(name, value) && !run::IsAbsentValue(registry.m_lStatus)) {
            return std::nullopt;
        }
    }
    return texts;
}

}  // namespace

bool DetectWindowsRelease(run::RunContext& ctx, std::uint8_t* code) {
    os::VersionRecord version;
    if (!ctx.os.system.GetVersion(os::kOsVersionInfoExSize, &version)) {
        version = os::VersionRecord{};
        if (!ctx.os.system.GetVersion(os::kOsVersionInfoSize, &version)) return false;
    }
    releases::VersionFacts facts;
    facts.platformId = version.platformId;
    facts.majorVersion = version.majorVersion;
    facts.minorVersion = version.minorVersion;
    facts.buildNumber = version.buildNumber;
    facts.productType = version.productType;
    const std::optional<std::uint8_t> classified = releases::ClassifyWindowsRelease(
        facts, [&] { return HasSysWow64(ctx); },
        [&](bool is64) { return ReadVersion62Texts(ctx, is64); });
    *code = classified.value_or(0);
    return classified.has_value();
}

bool HasSysWow64(run::RunContext& ctx) {
    // GetWindowsDirectoryA fills a buffer of 255 characters; a longer directory is not found.
    std::string windows = ctx.os.files.WindowsDirectory();
    if (windows.empty() || windows.size() >= 255) return false;
    return ctx.os.files.AnyMatch(windows + "\\SysWow64\\*.*");
}

bool IsWow64(run::RunContext& ctx) {
    bool wow64 = false;
    if (!ctx.os.system.IsWow64Process(&wow64)) return false;
    return wow64;
}

int GetCpuVendor(run::RunContext& ctx) {
    const std::string name = CpuVendorText(ctx);
    if (name == "GenuineIntel") return 1;
    if (name == "AuthenticAMD") return 2;
    return 0;
}

std::string CpuVendorText(run::RunContext& ctx) {
    const os::CpuidRegisters regs = ctx.os.processor.Cpuid(0);
    char vendor[12];
    std::memcpy(vendor, &regs.ebx, 4);
    std::memcpy(vendor + 4, &regs.edx, 4);
    std::memcpy(vendor + 8, &regs.ecx, 4);
    return std::string(vendor, sizeof vendor);
}

std::string OsCodeName(std::uint8_t code) {
    return releases::WindowsReleaseName(code);
}

}  // namespace platform
