// ctest labels: mode
// The storage drivers' start values on simulated machines: which keys are written and deleted, in
// which order and registry view, and where a missing key stops the routine.
#include "config/driver_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run/run_context.h"
#include "support/scenario.h"

namespace {

using Json = nlohmann::json;

const std::string kServices = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\";

std::string Set(const std::string& driver, int value) {
    return "registry.set " + kServices + driver + " Start = REG_DWORD " + std::to_string(value);
}
std::string Deleted(const std::string& driver) {
    return "registry.delete-key " + kServices + driver + "\\StartOverride";
}

const std::vector<std::string> kAllDrivers = {"storahci", "iAStorDataMgrSvc", "atapi",
                                              "iaStorV",  "iaStor",           "msahci",
                                              "iaStorAV", "iaStorSV",         "pciide"};
const std::vector<std::string> kOverrides = {"iaStorAV", "iaStorV", "storahci",
                                             "iaStorSV", "pciide",  "atapi"};

bool Listed(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A machine with every driver key and StartOverride key but the missing ones (a missing driver
// key has no StartOverride key either); registry opens are journaled.
std::string MachineWithKeysExcept(const std::vector<std::string>& missing) {
    Json machine = {{"journalCalls", Json::array({"RegOpenKeyExA"})}};
    Json& registry = machine["registry"];
    for (const std::string& driver : kAllDrivers) {
        if (!Listed(missing, driver)) registry[kServices + driver] = Json::object();
    }
    for (const std::string& driver : kOverrides) {
        if (Listed(missing, driver) || Listed(missing, driver + "\\StartOverride")) continue;
        registry[kServices + driver + "\\StartOverride"] = Json::object();
    }
    return machine.dump();
}

// The values written and the keys deleted, in order.
std::vector<std::string> Effects(Scenario& s) {
    std::vector<std::string> effects;
    for (const sim::JournalEntry& e : s.Machine().Journal()) {
        if (e.kind == "registry.set" || e.kind == "registry.delete-key")
            effects.push_back(e.kind + " " + e.detail);
    }
    return effects;
}

enum class Mode { Ide, Ahci, Raid };

std::vector<std::string> ModernOff() {
    std::vector<std::string> e = {Set("storahci", 3), Set("iAStorDataMgrSvc", 3), Set("atapi", 3)};
    for (const std::string& d : kOverrides) e.push_back(Deleted(d));
    return e;
}
std::vector<std::string> ModernAhci() {
    std::vector<std::string> e = {Set("storahci", 0), Set("iAStorDataMgrSvc", 3), Set("atapi", 0)};
    for (const std::string& d : kOverrides) e.push_back(Deleted(d));
    return e;
}

TEST(DriverStart, WritesTheReleasesValuesInOrderAndStopsAtTheFirstFailedOpen) {
    struct Case {
        const char* what;
        int osCode;
        Mode mode;
        std::vector<std::string> missing;  // driver keys (or "<driver>\StartOverride") absent
        std::vector<std::string> effects;  // values written and keys deleted, in order
        int result;
    };
    const Case cases[] = {
        // Vista
        {"Vista IDE", 18, Mode::Ide, {}, {Set("iaStorV", 4)}, 1},
        {"Vista AHCI", 19, Mode::Ahci, {}, {Set("iaStorV", 4), Set("msahci", 0)}, 1},
        {"Vista RAID", 18, Mode::Raid, {}, {Set("iaStorV", 0), Set("msahci", 4)}, 1},
        // Windows 7
        {"7 IDE", 20, Mode::Ide, {}, {Set("iaStorV", 3)}, 1},
        {"7 AHCI", 21, Mode::Ahci, {}, {Set("iaStorV", 3), Set("msahci", 0)}, 1},
        {"7 RAID", 21, Mode::Raid, {}, {Set("iaStorV", 0), Set("msahci", 3)}, 1},
        {"7 IDE only iaStor", 20, Mode::Ide, {"iaStorV"}, {Set("iaStor", 3)}, 1},
        {"7 AHCI only iaStor",
         21,
         Mode::Ahci,
         {"iaStorV"},
         {Set("iaStor", 3), Set("msahci", 0)},
         1},
        {"7 RAID only iaStor",
         20,
         Mode::Raid,
         {"iaStorV"},
         {Set("iaStor", 0), Set("msahci", 3)},
         1},
        {"7 RAID neither", 21, Mode::Raid, {"iaStorV", "iaStor"}, {}, 0},
        {"7 AHCI no msahci", 21, Mode::Ahci, {"msahci"}, {Set("iaStorV", 3)}, 0},
        {"7 RAID no msahci", 20, Mode::Raid, {"msahci"}, {Set("iaStorV", 0)}, 0},
        // Windows 8.1 and 10
        {"8.1 IDE", 22, Mode::Ide, {}, ModernOff(), 1},
        {"8.1 AHCI 64", 23, Mode::Ahci, {}, ModernAhci(), 1},
        {"10 RAID", 32, Mode::Raid, {}, ModernOff(), 1},
        {"10 IDE 64", 33, Mode::Ide, {}, ModernOff(), 1},
        {"10 AHCI 64", 33, Mode::Ahci, {}, ModernAhci(), 1},
        {"10 no data manager", 33, Mode::Raid, {"iAStorDataMgrSvc"}, {Set("storahci", 3)}, 1},
        {"10 no storahci", 32, Mode::Ahci, {"storahci"}, {}, 1},
        {"10 no atapi",
         32,
         Mode::Ahci,
         {"atapi"},
         {Set("storahci", 0), Set("iAStorDataMgrSvc", 3)},
         1},
        {"10 some overrides absent",
         33,
         Mode::Raid,
         {"iaStorV\\StartOverride", "pciide\\StartOverride"},
         {Set("storahci", 3), Set("iAStorDataMgrSvc", 3), Set("atapi", 3), Deleted("iaStorAV"),
          Deleted("storahci"), Deleted("iaStorSV"), Deleted("atapi")},
         1},
        // Releases without driver settings
        {"8 (code 0)", 0, Mode::Raid, {}, {}, 1},
        {"XP", 16, Mode::Ahci, {}, {}, 1},
        {"XP 64", 17, Mode::Ide, {}, {}, 1},
    };
    for (const Case& c : cases) {
        Scenario s(MachineWithKeysExcept(c.missing));
        RunContext ctx(s.Os());
        ctx.osCode = static_cast<std::uint8_t>(c.osCode);
        int result = -1;
        switch (c.mode) {
            case Mode::Ide:
                result = ConfigureDriversIde(ctx);
                break;
            case Mode::Ahci:
                result = ConfigureDriversAhci(ctx);
                break;
            case Mode::Raid:
                result = ConfigureDriversRaid(ctx);
                break;
        }
        EXPECT_EQ(Effects(s), c.effects) << c.what;
        EXPECT_EQ(result, c.result) << c.what;

        // Every key is opened (or tried) through the 64-bit view on 64-bit Windows 8.1 and 10
        // only: KEY_ALL_ACCESS with KEY_WOW64_64KEY there, without it elsewhere.
        const bool view64 = c.osCode == 23 || c.osCode == 33;
        for (const std::string& open : s.Calls("RegOpenKeyExA")) {
            EXPECT_NE(open.find(view64 ? " access 0xF013F = " : " access 0xF003F = "),
                      std::string::npos)
                << c.what << ": " << open;
        }
    }
}

TEST(DriverStart, ModernRoutinesReturnZeroEvenWhenEverythingWasWritten) {
    Scenario s(MachineWithKeysExcept({}));
    RunContext ctx(s.Os());
    ctx.osCode = 32;
    EXPECT_EQ(ConfigureModernDriversOff(ctx), 0);
    EXPECT_EQ(ConfigureModernDriversAhci(ctx), 0);
    EXPECT_EQ(s.Journal("registry.set").size(), 6u);
}

TEST(DriverStart, AFailedOpenIsLogged) {
    Scenario s(MachineWithKeysExcept({"iaStorV", "iaStor"}));
    RunContext ctx(s.Os());
    ctx.log.SetDirectory("C:\\VOLKIT\\");
    ctx.osCode = 21;
    ConfigureDriversRaid(ctx);
    const std::string log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
    EXPECT_NE(log.find("iaStorV or iaStor cannot be opened"), std::string::npos) << log;
}

}  // namespace
