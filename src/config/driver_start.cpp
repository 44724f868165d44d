/*
 * Writes the storage-driver Start values and StartOverride deletions that the drivers table lists
 * for a SATA mode, and can undo them. ConfigureDrivers walks the table through a DriverWriter that
 * stops at the first fault and, given a DriverChanges, records what each write or delete replaced;
 * PutBack replays those records newest first. WriteDriversAgain uses a writer without records,
 * goes on past faults and returns what is still not in place. DriversCannotFollow checks
 * beforehand, without writing, that the release has settings and that its boot driver's key
 * exists. Keys are opened under HKEY_LOCAL_MACHINE, in the 64-bit view only for a 64-bit 8.1 or
 * 10.
 */
#include "config/driver_start.h"

#include <cstdint>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/text.h"
#include "common/windows_releases.h"
#include "run/registry.h"
#include "run/run_context.h"

namespace config {

namespace {

using drivers::SataMode;

// kServicesKeyPath ends in a backslash, so "atapi" gives SYSTEM\CurrentControlSet\Services\atapi.
// PutBackOne relies on every recorded path starting with that prefix.
std::string ServiceKey(const char* driver) {
    return std::string(kServicesKeyPath) + driver;
}

// A four-byte REG_DWORD is rebuilt little-endian from the highest byte down, so bytes 04 00 00 00
// give 4. Any other type or size is shown as its type number and length, such as "(type 1, 12
// bytes)".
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

// Singular only for exactly 1; 0 gives "0 values".
std::string Values(std::size_t count) {
    return text::Decimal(static_cast<std::int64_t>(count)) + (count == 1 ? " value" : " values");
}

bool OpenIn(run::CRegistry& registry, bool view64, const std::string& path) {
    return view64 ? registry.Open64(os::kHkeyLocalMachine, path)
                  : registry.Open(os::kHkeyLocalMachine, path);
}

// One step of a routine: done, the key does not exist, or a fault.
enum class Step { Done, Missing, Fault };

// Writes the values of a routine one by one, keeping in DriverChanges what each change replaced;
// without DriverChanges (nullptr) nothing is kept, and the old values are not read.
class DriverWriter {
  public:
    // The registry view is fixed once per writer from the release code.
    DriverWriter(run::RunContext& ctx, DriverChanges* changes)
        : ctx_(ctx), changes_(changes), view64_(releases::DriverKeysIn64BitView(ctx.osCode)) {}

    // Writes "Start" into the first of the drivers' keys that exists. Missing when none exists.
    Step WriteStart(const std::vector<const char*>& drivers, std::uint32_t value) {
        // Keys are tried in table order. Only "not found" moves on to the next key; any other open
        // error is a fault, and the remaining keys are not tried.
        for (const char* driver : drivers) {
            const std::string path = ServiceKey(driver);
            run::CRegistry registry(ctx_.os.registry, os::kHkeyLocalMachine);
            if (!OpenIn(registry, view64_, path)) {
                if (registry.m_lStatus == os::kErrorFileNotFound) continue;
                return Fault(std::string("key ") + driver + " cannot be opened (" +
                             ErrorText(registry.m_lStatus) + ")");
            }
            // What stands there now, so that it can be put back (when it is to be).
            StoredValue before;
            before.name = "Start";
            bool existed = false;
            // The old value is read only when changes are kept. A Start that is not set is
            // recorded as not existing, so putting it back deletes it rather than writing a zero.
            if (changes_ != nullptr) {
                existed = registry.ReadValue("Start", &before.type, &before.bytes);
                if (!existed && registry.m_lStatus != os::kErrorFileNotFound) {
                    return Fault(std::string(driver) + " Start cannot be read (" +
                                 ErrorText(registry.m_lStatus) + "), so it could not be put back");
                }
            }
            if (!registry.WriteDword("Start", value)) {
                const long error = registry.m_lStatus;
                // Written again without a way back, a value that already holds what it is to hold
                // is in place all the same.
                std::uint32_t stands = 0;
                // Only for a writer without records: a write error is forgiven when Start already
                // reads back as a DWORD equal to the wanted value. With records, any write error
                // is a fault.
                if (changes_ == nullptr && registry.ReadDword("Start", &stands) &&
                    registry.m_dwType == os::kRegDword && stands == value) {
                    ctx_.log.Write(std::string("Drivers: ") + driver +
                                   " Start = " + text::Decimal(value) + " cannot be written (" +
                                   ErrorText(error) + "), but holds that value already");
                    return Step::Done;
                }
                return Fault(std::string(driver) + " Start = " + text::Decimal(value) +
                             " cannot be written (" + ErrorText(error) + ")");
            }
            if (changes_ == nullptr) {
                ctx_.log.Write(std::string("Drivers: ") + driver +
                               " Start = " + text::Decimal(value) + " written");
                return Step::Done;
            }
            // The record is made only after the write succeeded, so a failed write leaves nothing
            // to replay.
            changes_->ValueWritten(path, view64_, "Start", existed, before);
            ctx_.log.Write(std::string("Drivers: ") + driver + " Start = " + text::Decimal(value) +
                           " written (was " + (existed ? Shown(before) : "not set") + ")");
            return Step::Done;
        }
        // None of the keys exists; the caller decides whether that is skipped or stops the
        // routine.
        return Step::Missing;
    }
    // Deletes the driver's "StartOverride" key, keeping its values so that it can be put back.
    // Missing when there is no such key.
    Step DeleteOverride(const char* driver) {
        const std::string path = ServiceKey(driver) + "\\StartOverride";
        const std::string shown = std::string(driver) + "\\StartOverride";
        std::vector<StoredValue> values;
        {
            run::CRegistry registry(ctx_.os.registry, os::kHkeyLocalMachine);
            if (!OpenIn(registry, view64_, path)) {
                if (registry.m_lStatus == os::kErrorFileNotFound) return Step::Missing;
                return Fault("key " + shown + " cannot be opened (" +
                             ErrorText(registry.m_lStatus) + ")");
            }
            // This loop runs only with records. It reads values by index until the no-more-items
            // status, and any other error returns a fault before the key is deleted.
            for (std::uint32_t index = 0; changes_ != nullptr; ++index) {
                StoredValue value;
                if (registry.EnumValue(index, &value.name, &value.type, &value.bytes)) {
                    values.push_back(std::move(value));
                    continue;
                }
                if (registry.m_lStatus == os::kErrorNoMoreItems) break;
                return Fault("the values of " + shown + " cannot be read (" +
                             ErrorText(registry.m_lStatus) + "), so the key could not be put back");
            }
        }
        run::CRegistry registry(ctx_.os.registry, os::kHkeyLocalMachine);
        if (!registry.DeleteKey(os::kHkeyLocalMachine, path)) {
            // A key that is gone between the enumeration and the delete counts as missing, not as
            // a fault.
            if (registry.m_lStatus == os::kErrorFileNotFound) return Step::Missing;
            return Fault(shown + " cannot be deleted (" + ErrorText(registry.m_lStatus) + ")");
        }
        if (changes_ == nullptr) {
            ctx_.log.Write("Drivers: " + shown + " deleted");
            return Step::Done;
        }
        const std::size_t count = values.size();
        changes_->KeyDeleted(path, view64_, std::move(values));
        ctx_.log.Write("Drivers: " + shown + " deleted (it held " + Values(count) + ")");
        return Step::Done;
    }

    // What the last fault was, for the log of the caller.
    const std::string& LastFault() const { return fault_; }

  private:
    // Only the latest fault text is kept; each fault is also logged at once, so the caller's
    // summary repeats it.
    Step Fault(const std::string& what) {
        fault_ = what;
        ctx_.log.Write("Drivers: " + what);
        return Step::Fault;
    }

    run::RunContext& ctx_;
    DriverChanges* changes_;
    bool view64_;
    std::string fault_;
};

// Gives text like "Windows 7 64-bit (code 21)"; an unknown code gives the fallback name with its
// number.
std::string SettingsName(std::uint8_t code) {
    return releases::WindowsReleaseName(code) + " (code " + text::Decimal(code) + ")";
}

}  // namespace

// Returns the reason the drivers cannot follow, or an empty string when they can. It only opens
// keys and writes nothing.
std::string DriversCannotFollow(run::RunContext& ctx, SataMode mode) {
    const drivers::ModeDrivers* values =
        drivers::DriversFor(releases::DriverSettingsOf(ctx.osCode), mode);
    if (values == nullptr) {
        return SettingsName(ctx.osCode) +
               " has no storage-driver settings: the drivers could not follow the firmware into " +
               drivers::SataModeName(mode) + " mode";
    }
    // Releases whose table has no bootKeyRequired (8.1 and 10) pass without any key being opened.
    if (!values->bootKeyRequired) return "";
    const bool view64 = releases::DriverKeysIn64BitView(ctx.osCode);
    for (const drivers::StartValue& value : values->values) {
        if (!value.bootDriver) continue;
        bool installed = false;
        for (const char* driver : value.keys) {
            run::CRegistry registry(ctx.os.registry, os::kHkeyLocalMachine);
            // If any one of the keys opens, the driver counts as installed: iaStorV or iaStor for
            // the RAID family.
            if (OpenIn(registry, view64, ServiceKey(driver))) {
                installed = true;
                break;
            }
            // An error other than "not found" becomes a reason of its own instead of marking the
            // driver as absent.
            if (registry.m_lStatus != os::kErrorFileNotFound) {
                return std::string("the key of the ") + drivers::SataModeName(mode) + " driver " +
                       driver + " cannot be opened (" + ErrorText(registry.m_lStatus) + ")";
            }
        }
        if (!installed) {
            return std::string("Windows starts in ") + drivers::SataModeName(mode) + " mode with " +
                   drivers::KeysText(value) + ", and " +
                   (value.keys.size() > 1 ? "neither is" : "it is not") + " installed on " +
                   SettingsName(ctx.osCode);
        }
    }
    return "";
}

DriverOutcome ConfigureDrivers(run::RunContext& ctx, SataMode mode, DriverChanges* changes,
                               std::string* fault) {
    const drivers::ModeDrivers* values =
        drivers::DriversFor(releases::DriverSettingsOf(ctx.osCode), mode);
    if (values == nullptr) {
        ctx.log.Write("Drivers: " + SettingsName(ctx.osCode) +
                      " has no driver settings, nothing written");
        return DriverOutcome::Done;
    }
    DriverWriter writer(ctx, changes);
    // Sets the caller's fault text when one is wanted (fault may be nullptr), and logs the stop
    // line only for a fault. A missing key has already logged its own line.
    const auto failed = [&](DriverOutcome outcome, const std::string& what) {
        if (outcome == DriverOutcome::Fault) ctx.log.Write("Drivers: no further driver is changed");
        if (fault != nullptr) *fault = what;
        return outcome;
    };
    for (const drivers::StartValue& value : values->values) {
        const Step step = writer.WriteStart(value.keys, value.start);
        if (step == Step::Fault) return failed(DriverOutcome::Fault, writer.LastFault());
        if (step == Step::Done) continue;
        const std::string names = drivers::KeysText(value);
        // A missing key stops the routine only for a boot driver whose key is required (Vista, 7).
        // Otherwise it is skipped and the next value is written.
        if (value.bootDriver && values->bootKeyRequired) {
            ctx.log.Write("Drivers: key " + names + " does not exist, and Windows starts in " +
                          drivers::SataModeName(mode) + " mode with it; no further driver changed");
            return failed(
                DriverOutcome::KeyMissing,
                names + " Start = " + text::Decimal(value.start) + " (the key does not exist)");
        }
        ctx.log.Write("Drivers: key " + names +
                      " does not exist (the driver is not installed), skipped");
    }
    // Overrides are deleted only after every Start value is written; a missing override key is not
    // an error.
    for (const char* driver : values->overridesDeleted) {
        if (writer.DeleteOverride(driver) == Step::Fault)
            return failed(DriverOutcome::Fault, writer.LastFault());
    }
    return DriverOutcome::Done;
}

// Unlike ConfigureDrivers, this goes on after each fault and keeps no records. It returns one text
// per boot-driver value or override deletion that is still not in place.
std::vector<std::string> WriteDriversAgain(run::RunContext& ctx, SataMode mode) {
    std::vector<std::string> missing;
    const drivers::ModeDrivers* values =
        drivers::DriversFor(releases::DriverSettingsOf(ctx.osCode), mode);
    if (values == nullptr) return missing;
    // Nothing of this is put back: the old values are not read first.
    DriverWriter writer(ctx, nullptr);
    for (const drivers::StartValue& value : values->values) {
        const Step step = writer.WriteStart(value.keys, value.start);
        // A fault or missing key of a non-boot driver is not listed, though a fault is still
        // logged by the writer.
        if (step == Step::Done || !value.bootDriver) continue;
        if (step == Step::Fault) {
            missing.push_back(writer.LastFault());
        } else if (values->bootKeyRequired) {
            missing.push_back(drivers::KeysText(value) + " Start = " + text::Decimal(value.start) +
                              " (the key does not exist)");
        }
    }
    for (const char* driver : values->overridesDeleted) {
        if (writer.DeleteOverride(driver) == Step::Fault) missing.push_back(writer.LastFault());
    }
    return missing;
}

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

// Walks the records newest first, so the changes are undone in reverse of the order they were
// made. A record that fails twice makes the result false but does not stop the rest.
bool DriverChanges::PutBack(run::RunContext& ctx) const {
    bool all = true;
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        // A change that could not be put back is tried once more before the next one.
        if (!PutBackOne(ctx, *it) && !PutBackOne(ctx, *it)) all = false;
    }
    return all;
}

bool DriverChanges::PutBackOne(run::RunContext& ctx, const Change& change) const {
    // The path without the services prefix, for the log, such as "iaStorV\StartOverride".
    const std::string shown = change.keyPath.substr(std::string(kServicesKeyPath).size());
    run::CRegistry registry(ctx.os.registry, os::kHkeyLocalMachine);
    if (change.keyDeleted) {
        // The services keys are the same in both registry views: created in the program's own.
        bool done = registry.CreateKey(os::kHkeyLocalMachine, change.keyPath);
        // Values are written back in their recorded order, and the first failure stops. A key that
        // held no values counts as done once it is created.
        for (const StoredValue& value : change.values) {
            if (!done) break;
            done = registry.WriteValue(value.name, value.type, value.bytes);
        }
        ctx.log.Write(
            "Drivers: put back: " + shown +
            (done ? " created again with its " + Values(change.values.size())
                  : " could not be created again (" + ErrorText(registry.m_lStatus) + ")"));
        return done;
    }
    // The key is reopened in the view it was written in. A Start that did not exist before is
    // deleted; otherwise its old type and bytes are written back.
    bool done = OpenIn(registry, change.view64, change.keyPath);
    if (done) {
        done = change.existed
                   ? registry.WriteValue(change.valueName, change.before.type, change.before.bytes)
                   : registry.DeleteValue(change.valueName);
    }
    const std::string what =
        shown + " " + change.valueName +
        (change.existed ? " = " + Shown(change.before) : " deleted (it was not set)");
    ctx.log.Write("Drivers: put back: " + what +
                  (done ? "" : ": failed (" + ErrorText(registry.m_lStatus) + ")"));
    return done;
}

}  // namespace config
