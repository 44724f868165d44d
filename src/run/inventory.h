// The inventory of the PC: what the scan reads of its disks and of IRST's view of them, built once
// a run and read by everyone: the report renders it, and the operations that destroy data aim
// their commands by it. The fields keep the system's names.
#pragma once

#include <string>

#include "run/disk_tables.h"
#include "run/rst_tables.h"

namespace run {

struct Inventory {
    // DiskTable, DescriptorTable, DriveLetterTable, SystemDiskNumber, ..., and every drive's
    // identity.
    DiskState disks;
    // RstDiskTable, RstVolumeTable, AccelerationPresent, ... parsed from rstcliReport.
    RstState rst;
    // The text of the last rstcli information report.
    std::string rstcliReport;
};

}  // namespace run
