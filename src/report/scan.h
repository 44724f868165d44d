// The disk inventory scan of operation 0.
#pragma once

namespace run {
struct RunContext;
struct Inventory;
}  // namespace run

namespace report {

// Identifies the drives, maps drive letters, marks the Windows disk, runs the IRST report and the
// diskpart listing, and decides SystemDiskGpt: the PC's inventory, which the report renders.
// nullptr when rstcli's information run did not end within its bound: the scan stops there, as
// IRST's view of the disks could not be had.
run::Inventory* ScanDisks(run::RunContext& ctx);

}  // namespace report
