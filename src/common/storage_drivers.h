// The storage-driver start values of each SATA controller mode, by the driver settings of a
// Windows release: what operations 1 to 3 write under
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services, and which of those values Windows needs
// to find its boot disk in that mode. The driver step and the simulator's judge of an end state
// read this one table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/windows_releases.h"

namespace drivers {

enum class SataMode : std::uint8_t { Ide, Ahci, Raid };

inline constexpr const char* kServicesKeyPath = "SYSTEM\\CurrentControlSet\\Services\\";

// One "Start" value: written into the first of the keys that exists (iaStorV, else iaStor).
struct StartValue {
    std::vector<const char*> keys;
    std::uint32_t start = 0;
    // Windows starts its boot disk's controller with this driver in the mode: where the key
    // exists, the value must be in place before the firmware starts in the mode. On Vista and 7
    // the key must exist too (the driver must be installed).
    bool bootDriver = false;
};

struct ModeDrivers {
    std::vector<StartValue> values;
    // Windows 8.1 and 10: the "StartOverride" keys of these drivers are deleted, so that "Start"
    // alone decides.
    std::vector<const char*> overridesDeleted;
    // Vista and 7: the boot driver's key must exist. On 8.1 and 10 a key that does not exist is
    // skipped (the driver is not installed).
    bool bootKeyRequired = false;
};

// The values of a mode on a release's settings; nullptr for DriverSettings::None.
const ModeDrivers* DriversFor(releases::DriverSettings settings, SataMode mode);

// "IDE", "AHCI", "RAID".
const char* SataModeName(SataMode mode);

// Every storage-driver service whose key the values above open or whose "StartOverride" they
// delete.
inline constexpr std::array<const char*, 9> kStorageDriverServices = {
    "iaStorV", "iaStor",   "msahci",   "storahci", "iAStorDataMgrSvc",
    "atapi",   "iaStorAV", "iaStorSV", "pciide"};

// "iaStorV or iaStor".
std::string KeysText(const StartValue& value);

}  // namespace drivers
