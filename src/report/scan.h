// The disk inventory scan of operation 0.
#pragma once

struct RunContext;
struct Inventory;

// Identifies the drives, maps drive letters, marks the Windows disk, runs the IRST report and the
// diskpart listing, and decides SystemDiskGpt: the PC's inventory, which the report renders.
// nullptr when rstcli's information run did not end within its bound: the scan stops there, as
// IRST's view of the disks could not be had.
Inventory* ScanDisks(RunContext& ctx);
