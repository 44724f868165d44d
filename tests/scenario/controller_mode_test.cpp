// ctest labels: mode
// Operations 1, 2 and 3 on simulated 64-bit Windows 7 and Windows 10 machines:
// the position the PCH-mode library is asked to select, the save to the
// firmware, and every storage-driver registry change in order.
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace {

const std::string kServices = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";

enum class Windows { Seven, Ten, Eight, Server2016, Xp };

// A machine: a Windows release (64-bit but for XP), the two board libraries beside the program
// (zorm.dll with the given missing entry points, or absent), the mode list and the current mode,
// and the driver keys present.
std::string Machine(Windows windows, const std::string& modes, const std::string& zorm,
                    const std::vector<std::string>& driverKeys,
                    const std::string& current = "IDE") {
    std::string json = "{";
    const auto versionKey = [](const char* currentVersion, const char* product) {
        return std::string(
                   R"("registry": {"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": )") +
               R"({"CurrentVersion": ")" + currentVersion + R"(", "ProductName": ")" + product +
               R"("})";
    };
    switch (windows) {
        case Windows::Seven:
            json += R"("windows": {"major": 6, "minor": 1, "build": 7601},)";
            json += versionKey("6.1", "Windows 7 Professional");
            break;
        case Windows::Ten:
            json += R"("windows": {"major": 6, "minor": 2, "build": 9200},)";
            json += versionKey("6.3", "Windows 10 Pro");
            break;
        case Windows::Eight:
            json += R"("windows": {"major": 6, "minor": 2, "build": 9200},)";
            json += versionKey("6.2", "Windows 8 Pro");
            break;
        case Windows::Server2016:
            json += R"("windows": {"major": 6, "minor": 2, "build": 9200, "productType": 3},)";
            json += versionKey("6.3", "Windows Server 2016 Standard");
            break;
        case Windows::Xp:
            json += R"("windows": {"major": 5, "minor": 1, "build": 2600, "is64Bit": false,)"
                    R"( "csdVersion": "Service Pack 3", "servicePackMajor": 3},)";
            json += versionKey("5.1", "Microsoft Windows XP");
            break;
    }
    for (const std::string& key : driverKeys) {
        std::string escaped;
        for (char c : kServices + key)
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        json += ", \"" + escaped + "\": {\"Start\": 1}";
    }
    json += "},";
    json += R"("libraries": {"qvx.dll": {})";
    if (zorm != "absent") json += R"(, "zorm.dll": {"missing": [)" + zorm + "]}";
    json += "},";
    json +=
        R"("pch": {"initial": 0, "modes": ")" + modes + R"(", "current": ")" + current + R"("},)";
    json += R"("pci": [{"bus": 0, "device": 31, "function": 0, "id": "0x8C508086", )"
            R"("class": "0x060100"}])";
    json += "}";
    return json;
}

// What the run did to the firmware setting and the drivers, in order.
std::vector<std::string> Effects(const Scenario& s) {
    return s.Effects({"pch.call", "pch.saved", "registry.set", "registry.delete-key",
                      "registry.create-key", "registry.delete-value", "fault"});
}

const std::vector<std::string> kWindows7Keys = {"iaStorV", "iaStor", "msahci"};
const std::vector<std::string> kWindows10Keys = {
    "storahci",
    "iAStorDataMgrSvc",
    "atapi",
    "iaStorAV\\StartOverride",
    "iaStorV\\StartOverride",
    "storahci\\StartOverride",
    "iaStorSV\\StartOverride",
    "pciide\\StartOverride",
    "atapi\\StartOverride",
};

struct Case {
    const char* what;
    bool windows10;
    const char* switchText;
    const char* modes;
    const char* zorm;  // missing entry points as JSON strings, or "absent"
    std::vector<std::string> keys;
    std::vector<std::string> effects;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    std::string name = param.param.what;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class ControllerMode : public ::testing::TestWithParam<Case> {};

TEST_P(ControllerMode, SelectsTheModeThenWritesTheDriverStartValues) {
    const Case& c = GetParam();
    Scenario s = Scenario::Of(
        "bare", Machine(c.windows10 ? Windows::Ten : Windows::Seven, c.modes, c.zorm, c.keys));
    EXPECT_EQ(s.Run(c.switchText), 0);
    EXPECT_EQ(Effects(s), c.effects) << s.JournalText();
}

// The services key is the same in both registry views, so the journal names no view for it.
std::string Set(const std::string& driver, int value) {
    return "registry.set " + kServices + driver + " Start = REG_DWORD " + std::to_string(value);
}
std::string Deleted(const std::string& driver) {
    return "registry.delete-key " + kServices + driver + "\\StartOverride";
}
std::vector<std::string> Overrides() {
    std::vector<std::string> out;
    for (const char* d : {"iaStorAV", "iaStorV", "storahci", "iaStorSV", "pciide", "atapi"})
        out.push_back(Deleted(d));
    return out;
}
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kSwitchReads = {"pch.call Initial", "pch.call GetAllMode 64",
                                               "pch.call GetPchMode 32"};
std::vector<std::string> Selects(int position, const char* entry, std::vector<std::string> then) {
    std::vector<std::string> out = kSwitchReads;
    out.push_back("pch.call SetPchMode " + std::to_string(position));
    out.push_back("pch.call SaveToBios");
    out.push_back(std::string("pch.saved ") + entry);
    out.insert(out.end(), then.begin(), then.end());
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Windows7, ControllerMode,
    ::testing::Values(Case{"IDE", false, "-func1", "IDE:RAID:AHCI", "", kWindows7Keys,
                           Selects(0, "IDE", {Set("iaStorV", 3)})},
                      Case{"AHCI", false, "-func2", "IDE:RAID:AHCI", "", kWindows7Keys,
                           Selects(2, "AHCI", {Set("iaStorV", 3), Set("msahci", 0)})},
                      Case{"RAID", false, "-func3", "IDE:RAID:AHCI", "", kWindows7Keys,
                           Selects(1, "RAID", {Set("iaStorV", 0), Set("msahci", 3)})},
                      // Windows 7 with only iaStor, as IRST 12 installs it: RAID starts with
                      // iaStor; msahci, which RAID does not start with, is skipped.
                      Case{"RAID without msahci",
                           false,
                           "-func3",
                           "IDE:AHCI:RAID",
                           "",
                           {"iaStor"},
                           Selects(2, "RAID", {Set("iaStor", 0)})},
                      // IDE and AHCI do not start with the RAID-family driver: skipped.
                      Case{"AHCI without the RAID driver",
                           false,
                           "-func2",
                           "IDE:AHCI:RAID",
                           "",
                           {"msahci"},
                           Selects(1, "AHCI", {Set("msahci", 0)})},
                      Case{"IDE without any driver",
                           false,
                           "-func1",
                           "IDE:AHCI:RAID",
                           "",
                           {},
                           Selects(0, "IDE", {})}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Windows10, ControllerMode,
    ::testing::Values(
        Case{"IDE", true, "-func1", "IDE:AHCI:RAID", "", kWindows10Keys,
             Selects(0, "IDE",
                     Join({Set("storahci", 3), Set("iAStorDataMgrSvc", 3), Set("atapi", 3)},
                          Overrides()))},
        Case{"AHCI", true, "-func2", "IDE:AHCI:RAID", "", kWindows10Keys,
             Selects(1, "AHCI",
                     Join({Set("storahci", 0), Set("iAStorDataMgrSvc", 3), Set("atapi", 0)},
                          Overrides()))},
        Case{"RAID", true, "-func3", "IDE:AHCI:RAID", "", kWindows10Keys,
             Selects(2, "RAID",
                     Join({Set("storahci", 3), Set("iAStorDataMgrSvc", 3), Set("atapi", 3)},
                          Overrides()))},
        // The data manager is IRST's service, absent where the IRST software is not installed:
        // skipped, and the StartOverride keys are deleted all the same.
        Case{"RAID without the data manager",
             true,
             "-func3",
             "RAID:AHCI:IDE",
             "",
             {"storahci", "atapi", "iaStorV\\StartOverride"},
             Selects(0, "RAID", {Set("storahci", 3), Set("atapi", 3), Deleted("iaStorV")})}),
    CaseName);

// A switch that was not made: the firmware and the drivers keep their settings, and the run says
// why with exit code 1. The checks before the firmware is touched come first: a release without
// driver settings, the driver the mode starts with not installed (Vista, 7), the current mode
// unknown (it could not be put back).
struct SkippedCase {
    const char* what;
    Windows windows;
    const char* switchText;
    const char* modes;
    const char* zorm;  // as in Case
    std::vector<std::string> keys;
    const char* current;
    std::vector<std::string> effects;  // the library calls made
    const char* why;                   // a piece of the logged reason
    nlohmann::json fault = nullptr;
};

std::string SkippedCaseName(const ::testing::TestParamInfo<SkippedCase>& param) {
    std::string name = param.param.what;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

void PrintTo(const SkippedCase& c, std::ostream* os) {
    *os << c.what;
}

class SkippedSwitch : public ::testing::TestWithParam<SkippedCase> {};

TEST_P(SkippedSwitch, ChangesNothingAndEndsWithExitCodeOne) {
    const SkippedCase& c = GetParam();
    nlohmann::json machine =
        nlohmann::json::parse(Machine(c.windows, c.modes, c.zorm, c.keys, c.current));
    if (!c.fault.is_null()) machine["faults"] = nlohmann::json::array({c.fault});
    Scenario s = Scenario::Of("bare", machine.dump());
    EXPECT_EQ(s.Run(c.switchText), 1) << s.JournalText();
    EXPECT_EQ(Effects(s), c.effects) << s.JournalText();
    EXPECT_TRUE(s.Journal("registry.set").empty()) << s.JournalText();
    EXPECT_TRUE(s.Journal("pch.saved").empty()) << s.JournalText();
    const std::string log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
    EXPECT_NE(log.find("not switched"), std::string::npos) << log;
    EXPECT_NE(log.find("exit code 1"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, SkippedSwitch,
    ::testing::Values(
        SkippedCase{"no zorm",
                    Windows::Seven,
                    "-func3",
                    "IDE:RAID:AHCI",
                    "absent",
                    kWindows7Keys,
                    "IDE",
                    {},
                    "cannot be loaded"},
        SkippedCase{"zorm without Initial",
                    Windows::Seven,
                    "-func3",
                    "IDE:RAID:AHCI",
                    R"("Initial")",
                    kWindows7Keys,
                    "IDE",
                    {},
                    "entry point Initial missing"},
        SkippedCase{"zorm without SaveToBios",
                    Windows::Ten,
                    "-func3",
                    "IDE:AHCI:RAID",
                    R"("SaveToBios")",
                    kWindows10Keys,
                    "IDE",
                    {},
                    "entry point SaveToBios missing"},
        // The controller left in AHCI while iaStorV would start at boot and msahci not: Windows 7
        // would stop with an inaccessible boot device.
        SkippedCase{"RAID on a Windows 7 lower-case list", Windows::Seven, "-func3",
                    "ide:ahci:raid", "", kWindows7Keys, "IDE", kSwitchReads, "is not RAID"},
        SkippedCase{"IDE not listed", Windows::Seven, "-func1", "AHCI:RAID", "", kWindows7Keys,
                    "AHCI", kSwitchReads, "is not IDE"},
        SkippedCase{"AHCI on a lower-case list", Windows::Ten, "-func2", "ide:ahci:raid", "",
                    kWindows10Keys, "IDE", kSwitchReads, "undetermined"},
        SkippedCase{"RAID on a lower-case list", Windows::Ten, "-func3", "ide:ahci:raid", "",
                    kWindows10Keys, "IDE", kSwitchReads, "is not RAID"},
        SkippedCase{"no separator", Windows::Ten, "-func2", "IDE", "", kWindows10Keys, "IDE",
                    kSwitchReads, "undetermined"},
        // Releases without driver settings: the firmware is not touched at all.
        SkippedCase{"XP",
                    Windows::Xp,
                    "-func2",
                    "IDE:AHCI:RAID",
                    "",
                    kWindows7Keys,
                    "IDE",
                    {},
                    "has no storage-driver settings"},
        SkippedCase{"Windows 8",
                    Windows::Eight,
                    "-func3",
                    "IDE:AHCI:RAID",
                    "",
                    kWindows10Keys,
                    "IDE",
                    {},
                    "has no storage-driver settings"},
        SkippedCase{"a server release",
                    Windows::Server2016,
                    "-func3",
                    "IDE:AHCI:RAID",
                    "",
                    kWindows10Keys,
                    "IDE",
                    {},
                    "has no storage-driver settings"},
        // Windows 7 without the driver the mode starts with.
        SkippedCase{"RAID without iaStorV and iaStor",
                    Windows::Seven,
                    "-func3",
                    "IDE:AHCI:RAID",
                    "",
                    {"msahci"},
                    "IDE",
                    {},
                    "iaStorV or iaStor, and neither is installed"},
        SkippedCase{"AHCI without msahci",
                    Windows::Seven,
                    "-func2",
                    "IDE:AHCI:RAID",
                    "",
                    {"iaStorV"},
                    "IDE",
                    {},
                    "msahci, and it is not installed"},
        // The current mode unknown: it names no entry of the list, or GetPchMode fails.
        SkippedCase{"current mode not in the list", Windows::Seven, "-func3", "AHCI:RAID", "",
                    kWindows7Keys, "IDE", kSwitchReads, "names no entry of the mode list"},
        SkippedCase{"current mode unreadable",
                    Windows::Ten,
                    "-func3",
                    "IDE:AHCI:RAID",
                    "",
                    kWindows10Keys,
                    "AHCI",
                    {"pch.call Initial", "pch.call GetAllMode 64", "fault GetPchMode 32: error 31"},
                    "GetPchMode gave an empty text",
                    {{"call", "GetPchMode"}}}),
    SkippedCaseName);

// Firmware and drivers change together or not at all. A driver value that cannot be written
// after the firmware has saved the new mode selects the mode the firmware was in (IDE, position 0
// of these lists) again first, then puts back every driver value of the run; when the previous
// mode cannot be selected again, the drivers are written again for the new mode, which the
// firmware keeps. A firmware call that fails leaves the drivers untouched. In every case the run
// ends with exit code 1, and the log says what is in place.
struct FaultCase {
    const char* what;
    bool windows10;
    const char* switchText;
    const char* modes;
    nlohmann::json fault;
    int exitCode;
    std::vector<std::string> effects;
    const char* logged = "";  // a piece of the log
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.what;
}

class FaultedSwitch : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultedSwitch, LeavesTheDriversMatchingTheFirmwareInPlace) {
    const FaultCase& c = GetParam();
    nlohmann::json machine =
        nlohmann::json::parse(Machine(c.windows10 ? Windows::Ten : Windows::Seven, c.modes, "",
                                      c.windows10 ? kWindows10Keys : kWindows7Keys));
    machine["faults"] = c.fault.is_array() ? c.fault : nlohmann::json::array({c.fault});
    Scenario s = Scenario::Of("bare", machine.dump());
    EXPECT_EQ(s.Run(c.switchText), c.exitCode) << s.JournalText();
    EXPECT_EQ(Effects(s), c.effects) << s.JournalText();
    const std::string log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
    if (c.exitCode == 1) {
        EXPECT_NE(log.find("exit code 1"), std::string::npos) << log;
    }
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
}

std::string Fault(const std::string& what) {
    return "fault " + what;
}
// A StartOverride key created again with the value it held (this machine's keys hold Start 1).
std::vector<std::string> PutBackKeys(const std::vector<std::string>& drivers) {
    std::vector<std::string> out;
    for (const std::string& driver : drivers) {
        out.push_back("registry.create-key " + kServices + driver + "\\StartOverride");
        out.push_back(Set(driver + "\\StartOverride", 1));
    }
    return out;
}

const std::vector<std::string> kSelectsIdeAgain = {"pch.call SetPchMode 0", "pch.call SaveToBios",
                                                   "pch.saved IDE"};

INSTANTIATE_TEST_SUITE_P(
    Drivers, FaultedSwitch,
    ::testing::Values(
        FaultCase{"msahci not written on Windows 7",
                  false,
                  "-func3",
                  "IDE:RAID:AHCI",
                  {{"call", "RegSetValueExA"}, {"argument", "msahci"}, {"error", 5}},
                  1,
                  Join(Selects(1, "RAID",
                               {Set("iaStorV", 0),
                                Fault("RegSetValueExA " + kServices + "msahci Start: error 5")}),
                       Join(kSelectsIdeAgain, {Set("iaStorV", 1)})),
                  "every driver value this run changed is put back"},
        FaultCase{
            "an override not deleted on Windows 10",
            true,
            "-func2",
            "IDE:AHCI:RAID",
            {{"call", "RegDeleteKeyA"}, {"argument", "pciide"}, {"error", 5}},
            1,
            Join(Selects(1, "AHCI",
                         {Set("storahci", 0), Set("iAStorDataMgrSvc", 3), Set("atapi", 0),
                          Deleted("iaStorAV"), Deleted("iaStorV"), Deleted("storahci"),
                          Deleted("iaStorSV"),
                          Fault("RegDeleteKeyA " + kServices + "pciide\\StartOverride: error 5")}),
                 Join(Join(kSelectsIdeAgain,
                           PutBackKeys({"iaStorSV", "storahci", "iaStorV", "iaStorAV"})),
                      {Set("atapi", 1), Set("iAStorDataMgrSvc", 1), Set("storahci", 1)})),
            "every driver value this run changed is put back"},
        // A driver fault and then the previous mode not selected again: the firmware keeps RAID,
        // and the drivers are written again for RAID, which Windows then starts with.
        FaultCase{"msahci not written, IDE not selected again", false, "-func3", "IDE:RAID:AHCI",
                  nlohmann::json::array(
                      {{{"call", "RegSetValueExA"}, {"argument", "msahci"}, {"occurrence", 1}},
                       {{"call", "SetPchMode"}, {"occurrence", 2}}}),
                  1,
                  Selects(1, "RAID",
                          {Set("iaStorV", 0),
                           Fault("RegSetValueExA " + kServices + "msahci Start: error 31"),
                           Fault("SetPchMode 0: error 31"), Set("iaStorV", 0), Set("msahci", 3)}),
                  "starts in RAID mode next time, and the driver values it starts with are now "
                  "in place"},
        // The same with the driver RAID starts with never written: the log says plainly what is
        // in place and what the user must do.
        FaultCase{"iaStorV never written, IDE not selected again", false, "-func3", "IDE:RAID:AHCI",
                  nlohmann::json::array({{{"call", "RegSetValueExA"}, {"argument", "iaStorV"}},
                                         {{"call", "SaveToBios"}, {"occurrence", 2}}}),
                  1,
                  Selects(1, "RAID",
                          {Fault("RegSetValueExA " + kServices + "iaStorV Start: error 31"),
                           "pch.call SetPchMode 0", Fault("SaveToBios: error 31"),
                           Fault("RegSetValueExA " + kServices + "iaStorV Start: error 31"),
                           Set("msahci", 3)}),
                  "ATTENTION: the firmware starts in RAID mode next time, but the storage driver "
                  "value iaStorV Start = 0 cannot be written (error 31, device does not work): "
                  "Windows may not find its "
                  "boot disk. Before Windows starts again, select IDE in the firmware setup."},
        // The firmware's own calls: a selection that fails is not saved; a save that fails is
        // followed by the old mode, saved again.
        FaultCase{"SetPchMode fails",
                  false,
                  "-func3",
                  "IDE:RAID:AHCI",
                  {{"call", "SetPchMode"}},
                  1,
                  {"pch.call Initial", "pch.call GetAllMode 64", "pch.call GetPchMode 32",
                   Fault("SetPchMode 1: error 31")}},
        FaultCase{"SaveToBios fails",
                  true,
                  "-func3",
                  "IDE:AHCI:RAID",
                  {{"call", "SaveToBios"}, {"occurrence", 1}},
                  1,
                  Join({"pch.call Initial", "pch.call GetAllMode 64", "pch.call GetPchMode 32",
                        "pch.call SetPchMode 2", Fault("SaveToBios: error 31")},
                       kSelectsIdeAgain)},
        FaultCase{"no mode list",
                  false,
                  "-func1",
                  "IDE:RAID:AHCI",
                  {{"call", "GetAllMode"}},
                  1,
                  {"pch.call Initial", Fault("GetAllMode 64: error 31"), "pch.call GetPchMode 32"}},
        // The Windows release is read again before the operation: unreadable there, nothing is
        // switched; unreadable only at the start, the drivers still follow the firmware.
        FaultCase{"Windows release unreadable before the operation",
                  true,
                  "-func3",
                  "IDE:AHCI:RAID",
                  {{"call", "RegOpenKeyExA"}, {"argument", "CurrentVersion"}, {"occurrence", 2}},
                  1,
                  {Fault("RegOpenKeyExA HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion: "
                         "error 31")}},
        FaultCase{
            "Windows release unreadable at the start",
            true,
            "-func3",
            "IDE:AHCI:RAID",
            {{"call", "RegOpenKeyExA"}, {"argument", "CurrentVersion"}, {"occurrence", 1}},
            0,
            Join({Fault("RegOpenKeyExA HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion: "
                        "error 31")},
                 Selects(2, "RAID",
                         Join({Set("storahci", 3), Set("iAStorDataMgrSvc", 3), Set("atapi", 3)},
                              Overrides())))}),
    [](const ::testing::TestParamInfo<FaultCase>& param) {
        std::string name = param.param.what;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

}  // namespace
