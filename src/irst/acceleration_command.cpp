#include "common/refusal.h"
#include "irst/acceleration.h"
#include "irst/rstcli_command.h"
#include "run/rst_tables.h"

namespace irst {

namespace {

// The rstcli disk id with the port in the first place: 0-port-0-0.
std::string FirstPlaceId(int port) {
    return "0-" + std::to_string(port) + "-0-0";
}

// The rstcli disk id with the port in the place its form names (1: 0-p-0-0, 2: 0-0-p-0,
// 3: 0-0-0-p). Any other form names no place and is refused.
std::string FormPlaceId(int port, int form, const char* which) {
    const std::string p = std::to_string(port);
    switch (form) {
        case 1:
            return "0-" + p + "-0-0";
        case 2:
            return "0-0-" + p + "-0";
        case 3:
            return "0-0-0-" + p;
        default:
            throw Refusal(std::string("the ") + which + " port form " + std::to_string(form) +
                          " is not 1, 2 or 3");
    }
}

std::string SetAccelConfig(const std::string& target, std::string_view mode) {
    return " --accelerate --setAccelConfig " + target + " --mode " + std::string(mode);
}

std::string DiskTarget(int release, int diskPort, int diskForm) {
    return (run::IsFastDriveRelease(release) ? "--drive-to-accel " : "--disk-to-accel ") +
           AcceleratedDiskId(release, diskPort, diskForm);
}

}  // namespace

std::string CacheSsdId(int release, int cachePort, int cacheForm) {
    return run::IsFastDriveRelease(release) ? FormPlaceId(cachePort, cacheForm, "cache SSD's")
                                            : FirstPlaceId(cachePort);
}

std::string AcceleratedDiskId(int release, int diskPort, int diskForm) {
    return run::IsFastDriveRelease(release) ? FormPlaceId(diskPort, diskForm, "disk's")
                                            : FirstPlaceId(diskPort);
}

std::string VolumeCacheSsdId(int cachePort) {
    return FirstPlaceId(cachePort);
}

std::string VolumeNameArgument(std::string_view volumeName) {
    // A caller may have quoted the name as one word of its own command line: those quotes are
    // not part of the name.
    if (volumeName.size() >= 2 && volumeName.front() == '"' && volumeName.back() == '"') {
        volumeName = volumeName.substr(1, volumeName.size() - 2);
    }
    // Blanks before or after the name are not part of it either: rstcli would take them as part
    // of the name and find no such volume.
    while (!volumeName.empty() && volumeName.front() == ' ') volumeName.remove_prefix(1);
    while (!volumeName.empty() && volumeName.back() == ' ') volumeName.remove_suffix(1);
    if (volumeName.empty()) throw Refusal("the volume name is empty");
    RequireCommandSafe(volumeName, "the volume name");
    if (volumeName.find(' ') == std::string_view::npos) return std::string(volumeName);
    // Inside quotes, backslashes right before the closing quote are doubled so that the quote
    // still closes the word.
    std::size_t trailing = 0;
    while (trailing < volumeName.size() && volumeName[volumeName.size() - 1 - trailing] == '\\') {
        ++trailing;
    }
    return "\"" + std::string(volumeName) + std::string(trailing, '\\') + "\"";
}

std::string CreateCacheSsdCommand(int cachePort) {
    return " --accelerate --createCache --SSD " + VolumeCacheSsdId(cachePort) + " --cache-size 20";
}

std::string CreateCacheCommand(int release, int cachePort, int cacheForm) {
    if (!run::IsFastDriveRelease(release)) return CreateCacheSsdCommand(cachePort);
    return " --accelerate --createCache --fast-drive " + CacheSsdId(release, cachePort, cacheForm) +
           " --cache-size 20";
}

std::string AccelerateDiskCommand(int release, int diskPort, int diskForm) {
    return SetAccelConfig(DiskTarget(release, diskPort, diskForm), "enhanced");
}

std::string DiskOffCommand(int release, int diskPort, int diskForm) {
    return SetAccelConfig(DiskTarget(release, diskPort, diskForm), "off");
}

std::string AccelerateVolumeCommand(std::string_view volumeName) {
    return SetAccelConfig("--volume-to-accel " + VolumeNameArgument(volumeName), "enhanced");
}

std::string VolumeOffCommand(std::string_view volumeName) {
    return SetAccelConfig("--volume-to-accel " + VolumeNameArgument(volumeName), "off");
}

std::vector<RstcliStep> AccelerateVolumeSteps(int cachePort, std::string_view volumeName) {
    const std::string accelerate = AccelerateVolumeCommand(volumeName);
    return {{CreateCacheSsdCommand(cachePort), 7000},
            {accelerate, 7000},
            {accelerate, 7000},
            {accelerate, 2000}};
}

std::vector<RstcliStep> AccelerateDiskSteps(int release, int cachePort, int diskPort, int cacheForm,
                                            int diskForm) {
    const std::string accelerate = AccelerateDiskCommand(release, diskPort, diskForm);
    return {{CreateCacheCommand(release, cachePort, cacheForm), 7000},
            {accelerate, 7000},
            {accelerate, 7000},
            {accelerate, 2000}};
}

std::vector<RstcliStep> DisableDiskAccelerationSteps(int release, int diskPort, int diskForm) {
    return {{DiskOffCommand(release, diskPort, diskForm), 1000},
            {std::string(kResetCacheCommand), 0, true}};
}

std::vector<RstcliStep> DisableVolumeAccelerationSteps(std::string_view volumeName) {
    const std::string off = VolumeOffCommand(volumeName);
    const std::string reset(kResetCacheCommand);
    return {{off, 1000},          {off, 1000},   {off, 1000}, {reset, 1000, true},
            {reset, 1000, false}, {reset, 1000}, {reset, 0}};
}

std::string WipeScript(int diskNumber) {
    return "sel disk " + std::to_string(diskNumber) + "\r\nclean\r\n";
}

}  // namespace irst
