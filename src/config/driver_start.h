// Storage-driver start values: after a controller-mode switch Windows must load the driver for
// the new mode at the next boot, or it cannot find its boot disk. These routines rewrite the
// "Start" values under HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services by the driver
// settings of the Windows release (ctx.osCode; the table is common/storage_drivers.h) and, on
// Windows 8.1 and 10, delete the "StartOverride" keys so that "Start" alone decides. A release
// without driver settings (XP, Windows 8, a server release) writes nothing.
//
// A driver key that does not exist means the driver is not installed, and is skipped with a line
// in the log; the routine goes on to the next value, so that on Windows 8.1 and 10 the
// "StartOverride" keys are always deleted (left in place, they keep the RAID driver from starting
// at boot). On Vista and 7 the driver the mode starts with (msahci for AHCI, iaStorV or iaStor for
// RAID) must exist: DriversCannotFollow tells before the firmware is switched, and should it be
// missing all the same the routine ends with KeyMissing. A driver key that exists but cannot be
// opened, a value that cannot be read or written and a key that cannot be deleted are faults:
// the routine stops there, and what it changed until then is in DriverChanges, to be put back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/storage_drivers.h"

namespace run {
struct RunContext;
}  // namespace run

namespace config {

using drivers::kServicesKeyPath;
using drivers::kStorageDriverServices;

// A registry value as it was stored: enough to store it again.
struct StoredValue {
    std::string name;
    std::uint32_t type = 0;
    std::string bytes;
};

// Every change a driver routine made, in order, with what stood there before.
class DriverChanges {
  public:
    // "Start" (or another value) of a key written; before is empty when there was no value.
    void ValueWritten(const std::string& keyPath, bool view64, const std::string& name,
                      bool existed, const StoredValue& before);
    // A key deleted, with the values it held.
    void KeyDeleted(const std::string& keyPath, bool view64, std::vector<StoredValue> values);

    bool Empty() const { return changes_.empty(); }
    std::size_t Count() const { return changes_.size(); }

    // Puts everything back, the last change first: a value written gets its old data again (or is
    // deleted when there was none), a key deleted is created again with its values. A change that
    // cannot be put back is tried once more. Logs each step; false when anything could not be
    // put back.
    bool PutBack(run::RunContext& ctx) const;

  private:
    struct Change {
        std::string keyPath;  // under HKEY_LOCAL_MACHINE
        bool view64 = false;
        bool keyDeleted = false;
        // A value written: its name and what it held (existed false: nothing).
        std::string valueName;
        bool existed = false;
        StoredValue before;
        // A key deleted: its values.
        std::vector<StoredValue> values;
    };
    bool PutBackOne(run::RunContext& ctx, const Change& change) const;
    std::vector<Change> changes_;
};

// How a routine ended.
enum class DriverOutcome {
    Done,        // everything it meant to write is written, or it had nothing to write
    KeyMissing,  // Vista and 7: the key of the driver the mode starts with does not exist
    Fault,       // a value could not be read or written, or a key not deleted; it stopped there
};

// Why the drivers could not follow the firmware into a mode on this release, read before the
// firmware is switched; "" when they can. A release without driver settings, or on Vista and 7
// the driver the mode starts with not installed (or its key not readable).
std::string DriversCannotFollow(run::RunContext& ctx, drivers::SataMode mode);

// Writes the mode's values for the release (ctx.osCode), as the table of storage-driver values
// gives them (common/storage_drivers.cpp): operations 1, 2 and 3 with IDE, AHCI and RAID. *fault
// receives what failed, for the log, when the routine ends with KeyMissing or Fault.
DriverOutcome ConfigureDrivers(run::RunContext& ctx, drivers::SataMode mode, DriverChanges* changes,
                               std::string* fault = nullptr);

// After a fault, when the firmware keeps the new mode: writes every value of the mode again and
// deletes its StartOverride keys, going on past a value that fails, so that each value the mode
// starts with gets its chance. Returns what still is not in place of those values (empty when
// Windows has what it starts with).
std::vector<std::string> WriteDriversAgain(run::RunContext& ctx, drivers::SataMode mode);

}  // namespace config
