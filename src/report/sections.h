// The per-disk and IRST sections of the disk-mode report, rendered from the inventory the scan
// returned.
#pragma once

#include <string>

#include "report/report_document.h"
#include "run/inventory.h"
#include "run/log.h"

namespace report {

// HDD_Count and one section of twelve lines per identified disk. Before the sections, each IRST
// disk record that can be matched to an identified disk receives that disk's drive letters: the
// disk of the same index when the two tables line up pair by pair, otherwise the first disk not
// taken yet whose serial contains the IRST serial and whose size lies within one printed unit of
// the IRST size.
void WriteDiskSections(run::Log& log, run::Inventory& inventory, ReportDocument& doc);

// Acceleration, release, migration, the volume and every IRST disk.
void WriteIrstSections(const run::Inventory& inventory, int irstRelease, ReportDocument& doc);

// One HDD_Number element per identified disk: its physical drive number, which is diskpart's
// disk number (the fifth number of -func10). Written last, before the closing tag, by every
// report that has its disk sections, so that readers of the elements before it keep working.
void WriteDriveNumbers(const run::Inventory& inventory, ReportDocument& doc);

// The drive letters of a physical disk, in table order, joined with ",".
std::string DriveLetterList(const run::Inventory& inventory, int driveNumber);

}  // namespace report
