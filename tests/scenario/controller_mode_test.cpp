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

// A machine: Windows 7 or 10 (64-bit), the two board libraries beside the
// program (zorm.dll with the given missing entry points, or absent), the mode
// list, and the driver keys present.
std::string Machine(bool windows10, const std::string& modes, const std::string& zorm,
                    const std::vector<std::string>& driverKeys) {
    std::string json = "{";
    if (windows10) {
        json += R"("windows": {"major": 6, "minor": 2, "build": 9200},)";
        json += R"("registry": {"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": )"
                R"({"CurrentVersion": "6.3", "ProductName": "Windows 10 Pro"})";
    } else {
        json += R"("windows": {"major": 6, "minor": 1, "build": 7601},)";
        json += R"("registry": {"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": )"
                R"({"CurrentVersion": "6.1", "ProductName": "Windows 7 Professional"})";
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
    json += R"("pch": {"initial": 0, "modes": ")" + modes + R"(", "current": "IDE"},)";
    json += R"("pci": [{"bus": 0, "device": 31, "function": 0, "id": "0x8C508086", )"
            R"("class": "0x060100"}])";
    json += "}";
    return json;
}

// What the run did to the firmware setting and the drivers, in order.
std::vector<std::string> Effects(Scenario& s) {
    std::vector<std::string> out;
    for (const sim::JournalEntry& e : s.Machine().Journal()) {
        if (e.kind == "pch.call" || e.kind == "pch.saved" || e.kind == "registry.set" ||
            e.kind == "registry.delete-key" || e.kind == "registry.create-key" ||
            e.kind == "registry.delete-value" || e.kind == "fault") {
            out.push_back(e.kind + " " + e.detail);
        }
    }
    return out;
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
    Scenario s(Machine(c.windows10, c.modes, c.zorm, c.keys));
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
                      Case{"RAID without msahci",
                           false,
                           "-func3",
                           "AHCI:RAID",
                           "",
                           {"iaStor"},
                           Selects(1, "RAID", {Set("iaStor", 0)})}),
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
             "RAID:AHCI",
             "",
             {"storahci", "atapi", "iaStorV\\StartOverride"},
             Selects(0, "RAID", {Set("storahci", 3), Set("atapi", 3), Deleted("iaStorV")})}),
    CaseName);

// A switch that the firmware did not take: the drivers keep their values, and the run says so.
struct SkippedCase {
    const char* what;
    bool windows10;
    const char* switchText;
    const char* modes;
    const char* zorm;                  // as in Case
    std::vector<std::string> effects;  // the library calls made
    const char* why;                   // a piece of the logged reason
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

TEST_P(SkippedSwitch, WritesNoDriverValueAndEndsWithExitCodeOne) {
    const SkippedCase& c = GetParam();
    Scenario s(Machine(c.windows10, c.modes, c.zorm, c.windows10 ? kWindows10Keys : kWindows7Keys));
    EXPECT_EQ(s.Run(c.switchText), 1) << s.JournalText();
    EXPECT_EQ(Effects(s), c.effects) << s.JournalText();
    const std::string log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
    EXPECT_NE(log.find("no storage driver value is written"), std::string::npos) << log;
    EXPECT_NE(log.find("exit code 1"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, SkippedSwitch,
    ::testing::Values(
        SkippedCase{"no zorm", false, "-func3", "IDE:RAID:AHCI", "absent", {}, "cannot be loaded"},
        SkippedCase{"zorm without Initial",
                    false,
                    "-func3",
                    "IDE:RAID:AHCI",
                    R"("Initial")",
                    {},
                    "entry point Initial missing"},
        SkippedCase{"zorm without SaveToBios",
                    true,
                    "-func3",
                    "IDE:AHCI:RAID",
                    R"("SaveToBios")",
                    {},
                    "entry point SaveToBios missing"},
        // The controller left in AHCI while iaStorV would start at boot and msahci not: Windows 7
        // would stop with an inaccessible boot device.
        SkippedCase{"RAID on a Windows 7 lower-case list", false, "-func3", "ide:ahci:raid", "",
                    kSwitchReads, "is not RAID"},
        SkippedCase{"IDE not listed", false, "-func1", "AHCI:RAID", "", kSwitchReads, "is not IDE"},
        SkippedCase{"AHCI on a lower-case list", true, "-func2", "ide:ahci:raid", "", kSwitchReads,
                    "undetermined"},
        SkippedCase{"RAID on a lower-case list", true, "-func3", "ide:ahci:raid", "", kSwitchReads,
                    "is not RAID"},
        SkippedCase{"no separator", true, "-func2", "IDE", "", kSwitchReads, "undetermined"}),
    SkippedCaseName);

// Firmware and drivers change together or not at all. A driver value that cannot be written
// after the firmware has saved the new mode puts back every driver value of the run and selects
// the mode the firmware was in (IDE, position 0 of these lists) again; a firmware call that
// fails leaves the drivers untouched. Either way the run ends with exit code 1.
struct FaultCase {
    const char* what;
    bool windows10;
    const char* switchText;
    const char* modes;
    nlohmann::json fault;
    int exitCode;
    std::vector<std::string> effects;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.what;
}

class FaultedSwitch : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultedSwitch, LeavesFirmwareAndDriversBothAsTheyWereOrBothSwitched) {
    const FaultCase& c = GetParam();
    nlohmann::json machine = nlohmann::json::parse(
        Machine(c.windows10, c.modes, "", c.windows10 ? kWindows10Keys : kWindows7Keys));
    machine["faults"] = nlohmann::json::array({c.fault});
    Scenario s(machine.dump());
    EXPECT_EQ(s.Run(c.switchText), c.exitCode) << s.JournalText();
    EXPECT_EQ(Effects(s), c.effects) << s.JournalText();
    const std::string log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
    if (c.exitCode == 1) {
        EXPECT_NE(log.find("exit code 1"), std::string::npos) << log;
    }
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
                                Fault("RegSetValueExA " + kServices + "msahci Start: error 5"),
                                Set("iaStorV", 1)}),
                       kSelectsIdeAgain)},
        FaultCase{
            "an override not deleted on Windows 10",
            true,
            "-func2",
            "IDE:AHCI:RAID",
            {{"call", "RegDeleteKeyA"}, {"argument", "pciide"}, {"error", 5}},
            1,
            Join(Selects(1, "AHCI",
                         Join(Join({Set("storahci", 0), Set("iAStorDataMgrSvc", 3), Set("atapi", 0),
                                    Deleted("iaStorAV"), Deleted("iaStorV"), Deleted("storahci"),
                                    Deleted("iaStorSV"),
                                    Fault("RegDeleteKeyA " + kServices +
                                          "pciide\\StartOverride: error 5")},
                                   PutBackKeys({"iaStorSV", "storahci", "iaStorV", "iaStorAV"})),
                              {Set("atapi", 1), Set("iAStorDataMgrSvc", 1), Set("storahci", 1)})),
                 kSelectsIdeAgain)},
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
