// The rstcli information report ("rstcli.exe -I"): turns its text into the IRST disk and volume
// tables and the acceleration and migration flags.
#pragma once

#include <string_view>

#include "run/disk_tables.h"
#include "run/rst_tables.h"

namespace run {
struct RunContext;
}  // namespace run

namespace irst {

// Parses a report text for the given IRST release code into rst (which is reset first). The
// serials of the physical disks that hold an IRST system disk are upper-cased in disks.
//
// The text is read as the C string it was loaded as: it ends at its first NUL. Nothing is read
// past its end. A block's keys are looked for only up to the next "ID:", so values are only taken
// from the block's own lines. A block that lacks one of its keys leaves only that key's field as
// reset; its other keys are read as usual and it counts as a disk. The last block of the text that
// stops before its model line, or in the middle of a value, is a report cut short: it is dropped
// and the disk loop ends; the blocks before it stay. A block without a "Type:" key is not a disk.
// At most kMaxRstDisks disks are stored; further blocks are ignored.
struct ReportParseResult {
    int incompleteBlocks = 0;  // disk blocks that lacked a key and were stored without its field
    bool cutShort = false;     // the text ended inside a disk block
};
ReportParseResult ParseReportText(std::string_view text, int release, run::RstState& rst,
                                  run::DiskState& disks);

// Whether a byte count (decimal digits) is the size rstcli printed for an IRST disk. rstcli
// prints whole units ("931.51 GB" is read as 931 GiB), so the two lie less than one unit apart; a
// size printed in another unit, or as text, must equal the byte count's text.
bool IsPrintedSizeOf(std::string_view byteText, const run::RstDiskRecord& rst);

// Parses ctx.rstcliReport for ctx.irstRelease into ctx.rst.
void ParseRstcliReport(run::RunContext& ctx);

}  // namespace irst
