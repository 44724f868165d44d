#include "config/driver_start.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "common/text.h"
#include "run/registry.h"
#include "run/run_context.h"

namespace {

enum class Group { Other, Vista, Seven, Modern };

Group GroupOf(std::uint8_t code) {
    switch (code) {
        case 18:
        case 19:
            return Group::Vista;
        case 20:
        case 21:
            return Group::Seven;
        case 22:
        case 23:
        case 32:
        case 33:
            return Group::Modern;
        default:
            return Group::Other;
    }
}

bool IsModern64(std::uint8_t code) {
    return code == 23 || code == 33;
}

std::string ServiceKey(const char* driver) {
    return std::string(kServicesKeyPath) + driver;
}

std::string Shown(const StoredValue& value) {
    if (value.type == os::kRegDword && value.bytes.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) |
                     static_cast<unsigned char>(value.bytes[static_cast<std::size_t>(i)]);
        return text::Decimal(number);
    }
    return "(type " + text::Decimal(value.type) + ", " +
           text::Decimal(static_cast<std::int64_t>(value.bytes.size())) + " bytes)";
}

std::string Values(std::size_t count) {
    return text::Decimal(static_cast<std::int64_t>(count)) + (count == 1 ? " value" : " values");
}

bool OpenIn(CRegistry& registry, bool view64, const std::string& path) {
    return view64 ? registry.Open64(os::kHkeyLocalMachine, path)
                  : registry.Open(os::kHkeyLocalMachine, path);
}

// One step of a routine: done, the key does not exist, or a fault.
enum class Step { Done, Missing, Fault };

class DriverWriter {
  public:
    DriverWriter(RunContext& ctx, DriverChanges* changes)
        : ctx_(ctx), changes_(changes), view64_(IsModern64(ctx.osCode)) {}

    // Writes "Start" into the first of the drivers' keys that exists. Missing when none exists.
    template <std::size_t N>
    Step WriteStart(const std::array<const char*, N>& drivers, std::uint32_t value) {
        for (const char* driver : drivers) {
            const std::string path = ServiceKey(driver);
            CRegistry registry(ctx_.os.registry, os::kHkeyLocalMachine);
            if (!OpenIn(registry, view64_, path)) {
                if (registry.m_lStatus == os::kErrorFileNotFound) continue;
                return Fault(std::string("key ") + driver + " cannot be opened (error " +
                             text::Decimal(registry.m_lStatus) + ")");
            }
            // What stands there now, so that it can be put back.
            StoredValue before;
            before.name = "Start";
            const bool existed = registry.ReadValue("Start", &before.type, &before.bytes);
            if (!existed && registry.m_lStatus != os::kErrorFileNotFound) {
                return Fault(std::string(driver) + " Start cannot be read (error " +
                             text::Decimal(registry.m_lStatus) + "), so it could not be put back");
            }
            if (!registry.WriteDword("Start", value)) {
                return Fault(std::string(driver) + " Start = " + text::Decimal(value) +
                             " cannot be written (error " + text::Decimal(registry.m_lStatus) +
                             ")");
            }
            changes_->ValueWritten(path, view64_, "Start", existed, before);
            ctx_.log.Write(std::string("Drivers: ") + driver + " Start = " + text::Decimal(value) +
                           " written (was " + (existed ? Shown(before) : "not set") + ")");
            return Step::Done;
        }
        return Step::Missing;
    }
    Step WriteStart(const char* driver, std::uint32_t value) {
        return WriteStart(std::array<const char*, 1>{driver}, value);
    }

    // Deletes the driver's "StartOverride" key, keeping its values so that it can be put back.
    // Missing when there is no such key.
    Step DeleteOverride(const char* driver) {
        const std::string path = ServiceKey(driver) + "\\StartOverride";
        const std::string shown = std::string(driver) + "\\StartOverride";
        std::vector<StoredValue> values;
        {
            CRegistry registry(ctx_.os.registry, os::kHkeyLocalMachine);
            if (!OpenIn(registry, view64_, path)) {
                if (registry.m_lStatus == os::kErrorFileNotFound) return Step::Missing;
                return Fault("key " + shown + " cannot be opened (error " +
                             text::Decimal(registry.m_lStatus) + ")");
            }
            for (std::uint32_t index = 0;; ++index) {
                StoredValue value;
                if (registry.EnumValue(index, &value.name, &value.type, &value.bytes)) {
                    values.push_back(std::move(value));
                    continue;
                }
                if (registry.m_lStatus == os::kErrorNoMoreItems) break;
                return Fault("the values of " + shown + " cannot be read (error " +
                             text::Decimal(registry.m_lStatus) +
                             "), so the key could not be put back");
            }
        }
        CRegistry registry(ctx_.os.registry, os::kHkeyLocalMachine);
        if (!registry.DeleteKey(os::kHkeyLocalMachine, path)) {
            if (registry.m_lStatus == os::kErrorFileNotFound) return Step::Missing;
            return Fault(shown + " cannot be deleted (error " + text::Decimal(registry.m_lStatus) +
                         ")");
        }
        const std::size_t count = values.size();
        changes_->KeyDeleted(path, view64_, std::move(values));
        ctx_.log.Write("Drivers: " + shown + " deleted (it held " + Values(count) + ")");
        return Step::Done;
    }

  private:
    Step Fault(const std::string& what) {
        ctx_.log.Write("Drivers: " + what + "; no further driver is changed");
        return Step::Fault;
    }

    RunContext& ctx_;
    DriverChanges* changes_;
    bool view64_;
};

std::string Names(std::initializer_list<const char*> drivers) {
    std::string names;
    for (const char* driver : drivers) names += std::string(names.empty() ? "" : " or ") + driver;
    return names;
}

constexpr std::array<const char*, 2> kRaidFamily = {"iaStorV", "iaStor"};
constexpr std::array<const char*, 6> kOverrideDrivers = {"iaStorAV", "iaStorV", "storahci",
                                                         "iaStorSV", "pciide",  "atapi"};

// Windows 8.1 and 10: a driver that is not installed is skipped; the overrides are deleted in
// every case, since a StartOverride left in place keeps its driver from starting at boot.
DriverOutcome ConfigureModern(RunContext& ctx, DriverChanges* changes, std::uint32_t storahci,
                              std::uint32_t atapi) {
    DriverWriter writer(ctx, changes);
    const std::pair<const char*, std::uint32_t> values[] = {
        {"storahci", storahci}, {"iAStorDataMgrSvc", 3}, {"atapi", atapi}};
    for (const auto& [driver, value] : values) {
        const Step step = writer.WriteStart(driver, value);
        if (step == Step::Fault) return DriverOutcome::Fault;
        if (step == Step::Missing) {
            ctx.log.Write(std::string("Drivers: key ") + driver +
                          " does not exist (the driver is not installed), skipped");
        }
    }
    for (const char* driver : kOverrideDrivers) {
        if (writer.DeleteOverride(driver) == Step::Fault) return DriverOutcome::Fault;
    }
    return DriverOutcome::Done;
}

// Windows 7 and Vista: the RAID-family driver's value and, when given, msahci's. A driver key
// that does not exist ends the routine.
DriverOutcome ConfigureClassic(RunContext& ctx, DriverChanges* changes, std::uint32_t raidFamily,
                               const std::uint32_t* msahci) {
    DriverWriter writer(ctx, changes);
    const auto missing = [&](const std::string& names) {
        ctx.log.Write("Drivers: key " + names +
                      " cannot be opened (it does not exist), no further driver changed");
        return DriverOutcome::KeyMissing;
    };
    Step step = writer.WriteStart(kRaidFamily, raidFamily);
    if (step == Step::Fault) return DriverOutcome::Fault;
    if (step == Step::Missing) return missing(Names({"iaStorV", "iaStor"}));
    if (msahci == nullptr) return DriverOutcome::Done;
    step = writer.WriteStart("msahci", *msahci);
    if (step == Step::Fault) return DriverOutcome::Fault;
    if (step == Step::Missing) return missing("msahci");
    return DriverOutcome::Done;
}

// One mode's values: the RAID-family driver and msahci on Windows 7 and Vista (msahci absent in
// IDE mode, where it keeps its value).
struct ModeValues {
    std::uint32_t sevenRaidFamily;
    std::uint32_t vistaRaidFamily;
    bool writesMsahci;
    std::uint32_t sevenMsahci;
    std::uint32_t vistaMsahci;
    DriverOutcome (*modern)(RunContext&, DriverChanges*);
};

DriverOutcome ConfigureMode(RunContext& ctx, DriverChanges* changes, const ModeValues& values) {
    switch (GroupOf(ctx.osCode)) {
        case Group::Modern:
            return values.modern(ctx, changes);
        case Group::Seven:
            return ConfigureClassic(ctx, changes, values.sevenRaidFamily,
                                    values.writesMsahci ? &values.sevenMsahci : nullptr);
        case Group::Vista:
            return ConfigureClassic(ctx, changes, values.vistaRaidFamily,
                                    values.writesMsahci ? &values.vistaMsahci : nullptr);
        case Group::Other:
            break;
    }
    ctx.log.Write("Drivers: Windows release code " + text::Decimal(ctx.osCode) +
                  " has no driver settings, nothing written");
    return DriverOutcome::Done;
}

}  // namespace

void DriverChanges::ValueWritten(const std::string& keyPath, bool view64, const std::string& name,
                                 bool existed, const StoredValue& before) {
    Change change;
    change.keyPath = keyPath;
    change.view64 = view64;
    change.valueName = name;
    change.existed = existed;
    change.before = before;
    changes_.push_back(std::move(change));
}

void DriverChanges::KeyDeleted(const std::string& keyPath, bool view64,
                               std::vector<StoredValue> values) {
    Change change;
    change.keyPath = keyPath;
    change.view64 = view64;
    change.keyDeleted = true;
    change.values = std::move(values);
    changes_.push_back(std::move(change));
}

bool DriverChanges::PutBack(RunContext& ctx) const {
    bool all = true;
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        const Change& change = *it;
        const std::string shown = change.keyPath.substr(std::string(kServicesKeyPath).size());
        CRegistry registry(ctx.os.registry, os::kHkeyLocalMachine);
        if (change.keyDeleted) {
            // The services keys are the same in both registry views: created in the program's own.
            bool done = registry.CreateKey(os::kHkeyLocalMachine, change.keyPath);
            for (const StoredValue& value : change.values) {
                if (!done) break;
                done = registry.WriteValue(value.name, value.type, value.bytes);
            }
            ctx.log.Write("Drivers: put back: " + shown +
                          (done ? " created again with its " + Values(change.values.size())
                                : " could not be created again (error " +
                                      text::Decimal(registry.m_lStatus) + ")"));
            all = all && done;
            continue;
        }
        bool done = OpenIn(registry, change.view64, change.keyPath);
        if (done) {
            done = change.existed ? registry.WriteValue(change.valueName, change.before.type,
                                                        change.before.bytes)
                                  : registry.DeleteValue(change.valueName);
        }
        const std::string what =
            shown + " " + change.valueName +
            (change.existed ? " = " + Shown(change.before) : " deleted (it was not set)");
        ctx.log.Write("Drivers: put back: " + what +
                      (done ? "" : ": failed (error " + text::Decimal(registry.m_lStatus) + ")"));
        all = all && done;
    }
    return all;
}

DriverOutcome ConfigureModernDriversOff(RunContext& ctx, DriverChanges* changes) {
    return ConfigureModern(ctx, changes, 3, 3);
}

DriverOutcome ConfigureModernDriversAhci(RunContext& ctx, DriverChanges* changes) {
    return ConfigureModern(ctx, changes, 0, 0);
}

DriverOutcome ConfigureDriversIde(RunContext& ctx, DriverChanges* changes) {
    return ConfigureMode(ctx, changes, {3, 4, false, 0, 0, ConfigureModernDriversOff});
}

DriverOutcome ConfigureDriversAhci(RunContext& ctx, DriverChanges* changes) {
    return ConfigureMode(ctx, changes, {3, 4, true, 0, 0, ConfigureModernDriversAhci});
}

DriverOutcome ConfigureDriversRaid(RunContext& ctx, DriverChanges* changes) {
    return ConfigureMode(ctx, changes, {0, 0, true, 3, 4, ConfigureModernDriversOff});
}
