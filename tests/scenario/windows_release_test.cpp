// ctest labels: platform
// The Windows release code, the 64-bit tests and the processor vendor, read from simulated
// machines: their version record, their SysWOW64 folder and the registry view that matches it.
#include "platform/windows_release.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run/run_context.h"
#include "support/scenario.h"

namespace {

using Json = nlohmann::json;

// The key as the program asks for it, and where each view of a 64-bit machine stores it.
constexpr const char* kNativeKey = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kWow64Key =
    "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kSysWow64Pattern = "C:\\Windows\\SysWow64\\*.*";

// One row of the release table: the simulated version record (platform, major, minor, build,
// productType), whether the machine is 64-bit with its SysWOW64 folder, the 6.2 registry texts,
// and what DetectWindowsRelease must return and write.
struct Release {
    const char* name;
    std::uint32_t platform, major, minor, build;
    std::uint8_t productType;
    bool sysWow64;
    // Registry texts for 6.2 (nullptr: the key is absent).
    const char* currentVersion;
    const char* productName;
    // The code expected in the out-parameter. The test presets it to 99, so a row expecting 0
    // proves the routine wrote it.
    std::uint8_t code;
    // The expected return. Only KeyMissing and UnknownPlatform expect false, and KeyMissing still
    // expects code 0 to be written.
    bool result;
};

// googletest calls this to print a parameter, so a failing row shows its name instead of the
// struct's bytes.
void PrintTo(const Release& r, std::ostream* out) {
    *out << r.name;
}

// A machine with the release's version record, 64-bit (with its SysWOW64 folder) or 32-bit,
// whose kernel32 lacks IsWow64Process, so that only the folder can tell the bitness. The
// registry values stand only in the view that the program is meant to read: the native view of
// a 64-bit machine (a 32-bit machine has one view).
std::string MachineOf(const Release& r) {
    // The "bare" base is merged member by member with this object, so these fields override its
    // 64-bit Windows 7 SP1 record.
    Json machine = {{"windows",
                     {{"platform", r.platform},
                      {"major", r.major},
                      {"minor", r.minor},
                      {"build", r.build},
                      {"productType", r.productType},
                      {"is64Bit", r.sysWow64},
                      {"hasIsWow64Process", false}}}};
    // Leaving the values out entirely is how the KeyMissing row makes the key absent.
    if (r.currentVersion != nullptr) {
        Json values = {{"CurrentVersion", r.currentVersion}};
        // Without ProductName the NoProductName row expects true with code 0.
        if (r.productName != nullptr) values["ProductName"] = r.productName;
        machine["registry"][kNativeKey] = values;
    }
    return machine.dump();
}

// googletest runs the body once per table row.
class DetectsRelease : public testing::TestWithParam<Release> {};

TEST_P(DetectsRelease, FromVersionRecordAndRegistry) {
    const Release& r = GetParam();
    Scenario s = Scenario::Of("bare", MachineOf(r));
    run::RunContext ctx(s.Os());
    std::uint8_t code = 99;
    EXPECT_EQ(platform::DetectWindowsRelease(ctx, &code), r.result);
    EXPECT_EQ(code, r.code);
}

// Rows reporting 6.2.9200 are told apart only by the registry: "6.3" with "Windows 8.1 Pro" gives
// 22 or 23, "Windows 10 Pro" gives 32 or 33, "6.2" gives 0, and productType 3 gives 0. Each 64-bit
// row expects its 32-bit twin's code plus one, e.g. Windows7 20 and Windows7x64 21.
INSTANTIATE_TEST_SUITE_P(
    Table, DetectsRelease,
    testing::Values(
        Release{"Win32s", 0, 3, 1, 0, 0, false, nullptr, nullptr, 9, true},
        Release{"Windows95", 1, 4, 0, 950, 0, false, nullptr, nullptr, 10, true},
        Release{"Windows98", 1, 4, 10, 1998, 0, false, nullptr, nullptr, 11, true},
        Release{"Windows98SE", 1, 4, 10, 0x040A08AE, 0, false, nullptr, nullptr, 12, true},
        Release{"WindowsMe", 1, 4, 90, 3000, 0, false, nullptr, nullptr, 15, true},
        Release{"NT4", 2, 4, 0, 1381, 0, false, nullptr, nullptr, 13, true},
        Release{"Windows2000", 2, 5, 0, 2195, 1, false, nullptr, nullptr, 14, true},
        Release{"WindowsXP", 2, 5, 1, 2600, 1, false, nullptr, nullptr, 16, true},
        Release{"XPx64", 2, 5, 2, 3790, 1, true, nullptr, nullptr, 17, true},
        Release{"Server2003x86", 2, 5, 2, 3790, 3, false, nullptr, nullptr, 16, true},
        Release{"Server2003x64", 2, 5, 2, 3790, 3, true, nullptr, nullptr, 17, true},
        Release{"NT5.1From3790", 2, 5, 1, 3790, 1, false, nullptr, nullptr, 0, true},
        Release{"Vista", 2, 6, 0, 6002, 1, false, nullptr, nullptr, 18, true},
        Release{"VistaX64", 2, 6, 0, 6002, 1, true, nullptr, nullptr, 19, true},
        Release{"Windows7", 2, 6, 1, 7601, 1, false, nullptr, nullptr, 20, true},
        Release{"Windows7x64", 2, 6, 1, 7601, 1, true, nullptr, nullptr, 21, true},
        Release{"Windows81", 2, 6, 2, 9200, 1, false, "6.3", "Windows 8.1 Pro", 22, true},
        Release{"Windows81x64", 2, 6, 2, 9200, 1, true, "6.3", "Windows 8.1 Pro", 23, true},
        Release{"Windows10", 2, 6, 2, 9200, 1, false, "6.3", "Windows 10 Pro", 32, true},
        Release{"Windows10x64", 2, 6, 2, 9200, 1, true, "6.3", "Windows 10 Pro", 33, true},
        Release{"Both81And10", 2, 6, 2, 9200, 1, true, "6.3", "8.1 or 10", 23, true},
        Release{"Windows8", 2, 6, 2, 9200, 1, false, "6.2", "Windows 8 Pro", 0, true},
        Release{"Server2012R2", 2, 6, 2, 9200, 3, true, "6.3", "Windows Server 2012 R2", 0, true},
        Release{"NoProductName", 2, 6, 2, 9200, 1, false, "6.3", nullptr, 0, true},
        Release{"KeyMissing", 2, 6, 2, 9200, 1, false, nullptr, nullptr, 0, false},
        Release{"Minor3", 2, 6, 3, 9600, 1, false, nullptr, nullptr, 0, true},
        Release{"Major10", 2, 10, 0, 19045, 1, false, nullptr, nullptr, 0, true},
        Release{"UnknownPlatform", 3, 6, 1, 7601, 1, false, nullptr, nullptr, 0, false}));

// The "bare" base with its version set to 6.2.9200 is still 64-bit. The values stand only under
// WOW6432Node, so the native open fails and the routine returns false with code 0.
TEST(WindowsRelease, Version62ReadsTheViewThatMatchesTheBitness) {
    // 64-bit Windows: the native view; a copy in the 32-bit view alone is not found.
    Json machine = {{"windows", {{"major", 6}, {"minor", 2}, {"build", 9200}}},
                    {"journalCalls", Json::array({"RegOpenKeyExA"})}};
    machine["registry"][kWow64Key] = {{"CurrentVersion", "6.3"}, {"ProductName", "Windows 10 Pro"}};
    Scenario s = Scenario::Of("bare", machine.dump());
    run::RunContext ctx(s.Os());
    std::uint8_t code = 99;
    EXPECT_FALSE(platform::DetectWindowsRelease(ctx, &code));
    EXPECT_EQ(code, 0);
    // Only the last open is checked, the one that reads the version key.
    const std::vector<std::string> opens = s.Calls("RegOpenKeyExA");
    ASSERT_FALSE(opens.empty());
    // The access is KEY_ALL_ACCESS 0xF003F OR KEY_WOW64_64KEY 0x100, which gives 0xF013F. The
    // result 2 is the Win32 file-not-found code, and the key is spelled "Software" here, unlike
    // kNativeKey.
    EXPECT_EQ(opens.back(),
              "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion access 0xF013F = 2")
        << "KEY_ALL_ACCESS | KEY_WOW64_64KEY";
}

// 156 and 148 are the sizes of OSVERSIONINFOEXA and OSVERSIONINFOA. The 156 fault has no
// occurrence and fails every call, while the 148 fault fails only the second call of that size.
TEST(WindowsRelease, FallsBackToThePlainRecordAndGivesUpWhenBothFail) {
    // The extended record never comes; the plain one comes once, then no more.
    Scenario s = Scenario::Of(
        "bare", R"({"windows": {"is64Bit": false, "major": 6, "minor": 1, "build": 7601},
        "faults": [{"call": "GetVersionExA", "argument": "156"},
                   {"call": "GetVersionExA", "argument": "148", "occurrence": 2}],
        "journalCalls": ["GetVersionExA"]})");
    run::RunContext ctx(s.Os());
    std::uint8_t code = 99;
    EXPECT_TRUE(platform::DetectWindowsRelease(ctx, &code));
    // A 32-bit 6.1 gives 20, the same as the Windows7 row.
    EXPECT_EQ(code, 20);
    EXPECT_EQ(s.Calls("GetVersionExA"), (std::vector<std::string>{"156 = FALSE", "148 = TRUE"}));

    // Resetting the code to 99 shows that a failed call leaves it untouched.
    code = 99;
    EXPECT_FALSE(platform::DetectWindowsRelease(ctx, &code));
    EXPECT_EQ(code, 99) << "the code is not written when no record can be had";
    // The second detection starts again from the extended record, so nothing from the first call
    // is reused.
    EXPECT_EQ(s.Calls("GetVersionExA"), (std::vector<std::string>{"156 = FALSE", "148 = TRUE",
                                                                  "156 = FALSE", "148 = FALSE"}));
}

// If the code followed IsWow64Process it would be 21; with the folder gone it is 20, while IsWow64
// still reports true.
TEST(WindowsRelease, SixtyFourBitIsTheSysWow64FolderNotWow64Process) {
    // A 64-bit Windows 7 whose SysWow64 folder is missing: IsWow64Process says 64-bit.
    Scenario s = Scenario::Of(
        "bare", R"({"windows": {"sysWow64": false}, "journalCalls": ["FindFirstFileA"]})");
    run::RunContext ctx(s.Os());
    // The return value is ignored; only the code and the folder probe are checked.
    std::uint8_t code = 0;
    platform::DetectWindowsRelease(ctx, &code);
    EXPECT_EQ(code, 20);
    EXPECT_TRUE(platform::IsWow64(ctx));
    const std::vector<std::string> patterns = s.Calls("FindFirstFileA");
    ASSERT_FALSE(patterns.empty());
    // The search for the folder must be the last FindFirstFileA call, and it finds nothing.
    EXPECT_EQ(patterns.back(), std::string(kSysWow64Pattern) + " = none");
}

// IsWow64 is false both when kernel32 lacks the function and when the machine is 32-bit.
TEST(WindowsRelease, IsWow64IsFalseWithoutTheApi) {
    Scenario noApi = Scenario::Of("bare", R"({"windows": {"hasIsWow64Process": false}})");
    run::RunContext ctx(noApi.Os());
    EXPECT_FALSE(platform::IsWow64(ctx));
    Scenario thirtyTwoBit = Scenario::Of("bare", R"({"windows": {"is64Bit": false}})");
    run::RunContext ctx32(thirtyTwoBit.Os());
    EXPECT_FALSE(platform::IsWow64(ctx32));
}

// CPUID leaf 0 returns the vendor text in EBX, EDX and ECX, four characters per register, with the
// first character in the low byte.
TEST(WindowsRelease, CpuVendorFromLeafZero) {
    struct Case {
        const char* vendor;  // 12 characters: EBX, EDX, ECX
        int expected;
    };
    // Only the exact Intel and AMD strings map to 1 and 2. A one-letter change or any other vendor
    // gives 0.
    const Case cases[] = {{"GenuineIntel", 1},
                          {"AuthenticAMD", 2},
                          {"CentaurHauls", 0},
                          {"GenuineIntex", 0},
                          {"HygonGenuine", 0}};
    for (const Case& c : cases) {
        auto word = [&](int at) {
            std::uint32_t v = 0;
            // The loop reads the characters from the last to the first, so vendor[at] lands in the
            // low byte. "Genu" becomes 0x756E6547.
            for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(c.vendor[at + i]);
            return v;
        };
        // The array is EAX, EBX, ECX, EDX. EAX is 13, and ECX takes characters 8 to 11 while EDX
        // takes 4 to 7.
        const Json machine = {{"cpuid", {{"0", Json::array({13, word(0), word(8), word(4)})}}}};
        Scenario s = Scenario::Of("bare", machine.dump());
        run::RunContext ctx(s.Os());
        EXPECT_EQ(platform::GetCpuVendor(ctx), c.expected) << c.vendor;
    }
}

}  // namespace
