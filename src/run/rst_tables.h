// What IRST knows: the installed release and the tables parsed from the rstcli report.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/irst_releases.h"

namespace run {

inline constexpr std::size_t kSystemDiskWidth = 10;
inline constexpr std::size_t kRstSerialWidth = 256;
inline constexpr std::size_t kRstModelWidth = 128;
inline constexpr std::size_t kRstSizeWidth = 128;
inline constexpr std::size_t kArrayMemberWidth = 10;
inline constexpr std::size_t kPortWidth = 4;
inline constexpr std::size_t kDiskTypeWidth = 51;
inline constexpr std::size_t kDriveLettersWidth = 26;
inline constexpr std::size_t kBusSpeedWidth = 20;
inline constexpr std::size_t kIdWidth = 20;
inline constexpr std::size_t kVolumeNameWidth = 128;
inline constexpr std::size_t kVolumeSizeWidth = 128;
inline constexpr std::size_t kMigrationWidth = 4;

inline constexpr int kMaxRstDisks = 50;
inline constexpr int kMaxRstVolumes = 10;

struct RstDiskRecord {
    std::int32_t index = -1;
    std::string systemDiskText;
    std::string serial;
    std::string model;
    std::string sizeText;
    // The unit rstcli printed the size in (G, M or T) when sizeText holds the bytes converted
    // from it; 0 when sizeText is the number as printed. rstcli prints whole units and the
    // fraction is dropped, so the disk's byte count lies within one such unit of sizeText.
    char sizeUnit = 0;
    std::string freeSizeText;
    std::string arrayMemberText;
    std::string portText = "-1";
    // The whole "ID:" value as rstcli printed it (0-1-0-0), for every release: what a command
    // that names the disk is checked against. The report prints idText only.
    std::string reportedId;
    std::int32_t wholeDiskFree = 0;
    std::string diskType;
    std::string driveLettersText;
    std::string busSpeed = "GENX";
    std::int32_t portForm = 0;
    std::string idText;
};

struct RstVolumeRecord {
    std::string name;
    std::string sizeText;
};

struct RstState {
    std::array<RstDiskRecord, kMaxRstDisks> RstDiskTable{};
    std::int32_t RstDiskCount = 0;
    std::array<RstVolumeRecord, kMaxRstVolumes> RstVolumeTable{};
    std::int32_t RstVolumeCount = 0;
    std::int32_t AccelerationPresent = 0;
    std::string MigrationText = "no";
    // Every volume name rstcli lists under its volume sections (the report keeps one volume).
    std::vector<std::string> RstVolumeNames;
};

// Release families: full-id releases name a disk by its whole identifier; fast-drive releases
// (all that place the port by its form or name the whole identifier) use the "--fast-drive" and
// "--drive-to-accel" acceleration commands.
inline bool IsFullIdRelease(int release) {
    return releases::DiskNamingOf(release) == releases::DiskNaming::WholeId;
}
inline bool IsFastDriveRelease(int release) {
    return releases::DiskNamingOf(release) != releases::DiskNaming::Port;
}

}  // namespace run
