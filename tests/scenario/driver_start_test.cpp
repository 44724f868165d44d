// ctest labels: mode
// The storage drivers' start values on simulated machines: which keys are written and deleted, in
// which order and registry view, where a missing key stops the routine or is skipped, and how a
// value that cannot be written stops it with everything put back.
#include "config/driver_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "os/sim/core.h"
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

// A machine with every driver key (Start 1) and StartOverride key (a value "0" = 4) but the
// missing ones (a missing driver key has no StartOverride key either); registry opens are
// journaled.
Json MachineJsonWithKeysExcept(const std::vector<std::string>& missing) {
    Json machine = {{"journalCalls", Json::array({"RegOpenKeyExA"})}};
    Json& registry = machine["registry"];
    for (const std::string& driver : kAllDrivers) {
        if (!Listed(missing, driver)) registry[kServices + driver] = {{"Start", 1}, {"Type", 1}};
    }
    for (const std::string& driver : kOverrides) {
        if (Listed(missing, driver) || Listed(missing, driver + "\\StartOverride")) continue;
        registry[kServices + driver + "\\StartOverride"] = {{"0", 4}};
    }
    return machine;
}
std::string MachineWithKeysExcept(const std::vector<std::string>& missing) {
    return MachineJsonWithKeysExcept(missing).dump();
}

// The whole registry as text, one value a line (keys without values too), to compare states.
std::string RegistryText(Scenario& s) {
    std::string out;
    for (const auto& [path, key] : s.Machine().GetCore().registry) {
        out += key.path + "\n";
        for (const auto& [name, value] : key.values) {
            out += "  " + value.name + " type " + std::to_string(value.type) + " " +
                   std::to_string(value.bytes.size()) + " bytes:";
            for (unsigned char c : value.bytes) out += " " + std::to_string(c);
            out += "\n";
        }
    }
    return out;
}

// The values written and the keys deleted, in order.
std::vector<std::string> Effects(const Scenario& s) {
    return s.Effects({"registry.set", "registry.delete-key"});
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

config::DriverOutcome Configure(run::RunContext& ctx, Mode mode, config::DriverChanges* changes) {
    switch (mode) {
        case Mode::Ide:
            return config::ConfigureDrivers(ctx, drivers::SataMode::Ide, changes);
        case Mode::Ahci:
            return config::ConfigureDrivers(ctx, drivers::SataMode::Ahci, changes);
        case Mode::Raid:
            return config::ConfigureDrivers(ctx, drivers::SataMode::Raid, changes);
    }
    return config::DriverOutcome::Fault;
}

TEST(DriverStart, WritesTheReleasesValuesInOrderAndSkipsOrStopsAtAMissingKey) {
    struct Case {
        const char* what;
        int osCode;
        Mode mode;
        std::vector<std::string> missing;  // driver keys (or "<driver>\StartOverride") absent
        std::vector<std::string> effects;  // values written and keys deleted, in order
        config::DriverOutcome outcome;
    };
    const auto withOverrides = [](std::vector<std::string> effects,
                                  const std::vector<std::string>& absent = {}) {
        for (const std::string& d : kOverrides)
            if (!Listed(absent, d)) effects.push_back(Deleted(d));
        return effects;
    };
    const config::DriverOutcome done = config::DriverOutcome::Done;
    const config::DriverOutcome stopped = config::DriverOutcome::KeyMissing;
    const Case cases[] = {
        // Vista
        {"Vista IDE", 18, Mode::Ide, {}, {Set("iaStorV", 4)}, done},
        {"Vista AHCI", 19, Mode::Ahci, {}, {Set("iaStorV", 4), Set("msahci", 0)}, done},
        {"Vista RAID", 18, Mode::Raid, {}, {Set("iaStorV", 0), Set("msahci", 4)}, done},
        // Windows 7: a driver the mode does not start with is skipped when its key does not
        // exist; the key of the driver it starts with ends the routine.
        {"7 IDE", 20, Mode::Ide, {}, {Set("iaStorV", 3)}, done},
        {"7 AHCI", 21, Mode::Ahci, {}, {Set("iaStorV", 3), Set("msahci", 0)}, done},
        {"7 RAID", 21, Mode::Raid, {}, {Set("iaStorV", 0), Set("msahci", 3)}, done},
        {"7 IDE only iaStor", 20, Mode::Ide, {"iaStorV"}, {Set("iaStor", 3)}, done},
        {"7 AHCI only iaStor",
         21,
         Mode::Ahci,
         {"iaStorV"},
         {Set("iaStor", 3), Set("msahci", 0)},
         done},
        {"7 RAID only iaStor",
         20,
         Mode::Raid,
         {"iaStorV"},
         {Set("iaStor", 0), Set("msahci", 3)},
         done},
        {"7 RAID neither", 21, Mode::Raid, {"iaStorV", "iaStor"}, {}, stopped},
        {"7 AHCI no msahci", 21, Mode::Ahci, {"msahci"}, {Set("iaStorV", 3)}, stopped},
        {"7 RAID no msahci", 20, Mode::Raid, {"msahci"}, {Set("iaStorV", 0)}, done},
        {"7 IDE neither", 20, Mode::Ide, {"iaStorV", "iaStor"}, {}, done},
        {"7 AHCI neither", 21, Mode::Ahci, {"iaStorV", "iaStor"}, {Set("msahci", 0)}, done},
        {"Vista RAID neither", 19, Mode::Raid, {"iaStorV", "iaStor"}, {}, stopped},
        // Windows 8.1 and 10: a key that does not exist is skipped; the overrides always go.
        {"8.1 IDE", 22, Mode::Ide, {}, ModernOff(), done},
        {"8.1 AHCI 64", 23, Mode::Ahci, {}, ModernAhci(), done},
        {"10 RAID", 32, Mode::Raid, {}, ModernOff(), done},
        {"10 IDE 64", 33, Mode::Ide, {}, ModernOff(), done},
        {"10 AHCI 64", 33, Mode::Ahci, {}, ModernAhci(), done},
        {"10 no data manager",
         33,
         Mode::Raid,
         {"iAStorDataMgrSvc"},
         withOverrides({Set("storahci", 3), Set("atapi", 3)}),
         done},
        {"10 no storahci",
         32,
         Mode::Ahci,
         {"storahci"},
         withOverrides({Set("iAStorDataMgrSvc", 3), Set("atapi", 0)}, {"storahci"}),
         done},
        {"10 no atapi",
         32,
         Mode::Ahci,
         {"atapi"},
         withOverrides({Set("storahci", 0), Set("iAStorDataMgrSvc", 3)}, {"atapi"}),
         done},
        {"10 none of the three",
         33,
         Mode::Ide,
         {"storahci", "iAStorDataMgrSvc", "atapi"},
         withOverrides({}, {"storahci", "atapi"}),
         done},
        {"10 some overrides absent",
         33,
         Mode::Raid,
         {"iaStorV\\StartOverride", "pciide\\StartOverride"},
         {Set("storahci", 3), Set("iAStorDataMgrSvc", 3), Set("atapi", 3), Deleted("iaStorAV"),
          Deleted("storahci"), Deleted("iaStorSV"), Deleted("atapi")},
         done},
        // Releases without driver settings
        {"8 (code 0)", 0, Mode::Raid, {}, {}, done},
        {"XP", 16, Mode::Ahci, {}, {}, done},
        {"XP 64", 17, Mode::Ide, {}, {}, done},
    };
    for (const Case& c : cases) {
        Scenario s = Scenario::Of("bare", MachineWithKeysExcept(c.missing));
        run::RunContext ctx(s.Os());
        ctx.osCode = static_cast<std::uint8_t>(c.osCode);
        config::DriverChanges changes;
        EXPECT_EQ(Configure(ctx, c.mode, &changes), c.outcome) << c.what;
        EXPECT_EQ(Effects(s), c.effects) << c.what;
        EXPECT_EQ(changes.Count(), c.effects.size()) << c.what;
        EXPECT_TRUE(s.Journal("registry.create-key").empty()) << c.what << ": no key is created";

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

TEST(DriverStart, MissingKeysAreLogged) {
    Scenario seven = Scenario::Of("bare", MachineWithKeysExcept({"iaStorV", "iaStor"}));
    run::RunContext ctx(seven.Os());
    ctx.log.SetDirectory("C:\\VOLKIT\\");
    ctx.osCode = 21;
    config::DriverChanges changes;
    config::ConfigureDrivers(ctx, drivers::SataMode::Raid, &changes);
    std::string log = seven.File("C:\\VOLKIT\\volkit.log").value_or("");
    EXPECT_NE(log.find("iaStorV or iaStor does not exist, and Windows starts in RAID mode with it; "
                       "no further driver changed"),
              std::string::npos)
        << log;

    Scenario ten = Scenario::Of("bare", MachineWithKeysExcept({"iAStorDataMgrSvc"}));
    run::RunContext tenCtx(ten.Os());
    tenCtx.log.SetDirectory("C:\\VOLKIT\\");
    tenCtx.osCode = 33;
    config::ConfigureDrivers(tenCtx, drivers::SataMode::Raid, &changes);
    log = ten.File("C:\\VOLKIT\\volkit.log").value_or("");
    EXPECT_NE(
        log.find("key iAStorDataMgrSvc does not exist (the driver is not installed), skipped"),
        std::string::npos)
        << log;
}

// A value that cannot be written, a key that cannot be deleted, and a key that is there but
// cannot be opened stop the routine there. Putting back what it changed leaves the registry as it
// was: old values written again, values it created deleted, deleted keys created again with the
// values they held.
TEST(DriverStart, AFaultStopsTheRoutineAndEverythingItChangedIsPutBack) {
    struct Case {
        const char* what;
        int osCode;
        Mode mode;
        const char* call;
        const char* argument;
        std::uint32_t error;
        std::size_t changesBefore;  // what the routine had changed when the fault came
    };
    const Case cases[] = {
        {"10 atapi not written", 33, Mode::Raid, "RegSetValueExA", "atapi Start", 5, 2},
        {"10 storahci not written", 32, Mode::Ahci, "RegSetValueExA", "storahci Start", 5, 0},
        {"10 pciide override not deleted", 33, Mode::Ide, "RegDeleteKeyA", "pciide", 5, 7},
        {"10 last override not deleted", 33, Mode::Ahci, "RegDeleteKeyA", "atapi\\StartOverride",
         31, 8},
        {"10 data manager key not opened", 33, Mode::Raid, "RegOpenKeyExA", "iAStorDataMgrSvc", 5,
         1},
        {"8.1 iaStorSV override not opened", 23, Mode::Raid, "RegOpenKeyExA",
         "iaStorSV\\StartOverride", 5, 6},
        {"7 msahci not written", 21, Mode::Raid, "RegSetValueExA", "msahci Start", 5, 1},
        {"7 iaStorV not opened", 20, Mode::Ahci, "RegOpenKeyExA", "iaStorV", 5, 0},
        {"Vista msahci not opened", 19, Mode::Ahci, "RegOpenKeyExA", "msahci", 31, 1},
    };
    for (const Case& c : cases) {
        Json machine = MachineJsonWithKeysExcept({});
        // A driver without a Start value: putting back deletes the one the routine wrote.
        machine["registry"][kServices + "storahci"] = Json::object();
        machine["registry"][kServices + "atapi\\StartOverride"] = {
            {"0", 4}, {"1", {{"type", "REG_BINARY"}, {"data", "0a0b"}}}, {"Note", "text"}};
        machine["faults"] = Json::array(
            {{{"call", c.call}, {"argument", c.argument}, {"occurrence", 1}, {"error", c.error}}});
        Scenario s = Scenario::Of("bare", machine.dump());
        const std::string before = RegistryText(s);
        run::RunContext ctx(s.Os());
        ctx.log.SetDirectory("C:\\VOLKIT\\");
        ctx.osCode = static_cast<std::uint8_t>(c.osCode);
        config::DriverChanges changes;
        EXPECT_EQ(Configure(ctx, c.mode, &changes), config::DriverOutcome::Fault) << c.what;
        EXPECT_EQ(changes.Count(), c.changesBefore) << c.what << "\n" << s.JournalText();
        const std::size_t effects = Effects(s).size();
        EXPECT_EQ(effects, c.changesBefore) << c.what << ": nothing after the fault";
        EXPECT_TRUE(changes.PutBack(ctx)) << c.what;
        EXPECT_EQ(RegistryText(s), before) << c.what << "\n" << s.JournalText();
        const std::string log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
        EXPECT_NE(log.find("no further driver is changed"), std::string::npos) << c.what << log;
        if (c.changesBefore > 0) {
            EXPECT_NE(log.find("Drivers: put back: "), std::string::npos) << c.what << log;
        }
    }
}

// A key that does not exist is no fault, whatever tells it: an open answered with "not found".
TEST(DriverStart, AKeyThatDoesNotOpenAsNotFoundIsSkipped) {
    Json machine = MachineJsonWithKeysExcept({});
    machine["faults"] =
        Json::array({{{"call", "RegOpenKeyExA"}, {"argument", "iAStorDataMgrSvc"}, {"error", 2}}});
    Scenario s = Scenario::Of("bare", machine.dump());
    run::RunContext ctx(s.Os());
    ctx.osCode = 33;
    config::DriverChanges changes;
    EXPECT_EQ(config::ConfigureDrivers(ctx, drivers::SataMode::Raid, &changes),
              config::DriverOutcome::Done);
    std::vector<std::string> expected = {Set("storahci", 3), Set("atapi", 3)};
    for (const std::string& d : kOverrides) expected.push_back(Deleted(d));
    EXPECT_EQ(Effects(s), expected);
}

}  // namespace
