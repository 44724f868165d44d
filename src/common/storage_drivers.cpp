#include "common/storage_drivers.h"

namespace drivers {

namespace {

using releases::DriverSettings;

const std::vector<const char*> kRaidFamily = {"iaStorV", "iaStor"};
const std::vector<const char*> kOverrides = {"iaStorAV", "iaStorV", "storahci",
                                             "iaStorSV", "pciide",  "atapi"};

// Vista and 7: the RAID-family driver and msahci. A driver that must not start gets 4 (disabled)
// on Vista and 3 (demand start) on 7. IDE starts with Windows' own IDE drivers and needs neither;
// msahci keeps its value there.
ModeDrivers Classic(SataMode mode, std::uint32_t off) {
    ModeDrivers d;
    d.bootKeyRequired = true;
    switch (mode) {
        case SataMode::Ide:
            d.values = {{kRaidFamily, off, false}};
            break;
        case SataMode::Ahci:
            d.values = {{kRaidFamily, off, false}, {{"msahci"}, 0, true}};
            break;
        case SataMode::Raid:
            d.values = {{kRaidFamily, 0, true}, {{"msahci"}, off, false}};
            break;
    }
    return d;
}

// Windows 8.1 and 10: every value where its key exists, and no StartOverride key left.
ModeDrivers Modern(SataMode mode) {
    const std::uint32_t ahci = mode == SataMode::Ahci ? 0 : 3;
    ModeDrivers d;
    d.values = {
        {{"storahci"}, ahci, true}, {{"iAStorDataMgrSvc"}, 3, true}, {{"atapi"}, ahci, true}};
    d.overridesDeleted = kOverrides;
    return d;
}

const ModeDrivers& Row(DriverSettings settings, SataMode mode) {
    static const ModeDrivers vista[3] = {Classic(SataMode::Ide, 4), Classic(SataMode::Ahci, 4),
                                         Classic(SataMode::Raid, 4)};
    static const ModeDrivers seven[3] = {Classic(SataMode::Ide, 3), Classic(SataMode::Ahci, 3),
                                         Classic(SataMode::Raid, 3)};
    static const ModeDrivers modern[3] = {Modern(SataMode::Ide), Modern(SataMode::Ahci),
                                          Modern(SataMode::Raid)};
    const auto index = static_cast<std::size_t>(mode);
    return settings == DriverSettings::Vista   ? vista[index]
           : settings == DriverSettings::Seven ? seven[index]
                                               : modern[index];
}

}  // namespace

const ModeDrivers* DriversFor(DriverSettings settings, SataMode mode) {
    if (settings == DriverSettings::None) return nullptr;
    return &Row(settings, mode);
}

const char* SataModeName(SataMode mode) {
    switch (mode) {
        case SataMode::Ide:
            return "IDE";
        case SataMode::Ahci:
            return "AHCI";
        case SataMode::Raid:
            return "RAID";
    }
    return "?";
}

std::string KeysText(const StartValue& value) {
    std::string names;
    for (const char* key : value.keys) names += std::string(names.empty() ? "" : " or ") + key;
    return names;
}

}  // namespace drivers
