// The disk inventory scan of operation 0.
#pragma once

struct RunContext;

// Identifies the drives, maps drive letters, marks the Windows disk, runs the IRST report and the
// diskpart listing, and decides SystemDiskGpt. False when rstcli's information run did not end
// within its bound: the scan stops there, as IRST's view of the disks could not be had.
bool ScanDisks(RunContext& ctx);
