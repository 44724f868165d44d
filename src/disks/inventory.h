// What the disk inventory reads of the PC, for the scan and for the operations that aim a command
// at a disk: the drives, the drive letters and the disk of each, the disks of the Windows
// directory and of the program's folder, and the disks that hold a Windows installation. It only
// reads.
#pragma once

namespace run {
struct RunContext;
}  // namespace run

namespace disks {

// IdentifyDrives (DiskCount and SsdCount start at 0), MapDriveLetters, then one walk over the
// letters: the Windows directory's letter marks its disk (osDiskFlag) and gives SystemDiskNumber
// and WindowsDiskNumber, the program folder's letter gives ProgramDiskNumber, and a letter whose
// drive holds both "\windows" and "\Program files" marks its disk with windowsFlag.
void ReadDisksAndLetters(run::RunContext& ctx);

}  // namespace disks
