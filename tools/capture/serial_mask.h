// Serial numbers masked in a capture: each serial is replaced by a stand-in of the same length,
// the same serial by the same stand-in wherever it stands (the drives' IDENTIFY answers, their
// storage descriptors and the rstcli report), so that a replay pairs the disks with what IRST
// reports as the real machine does.
#pragma once

#include <string>
#include <vector>

namespace capture {

// The recorded answers of one drive, masked in place; a null pointer for an answer not recorded.
struct DriveSerials {
    std::string* identify = nullptr;    // SMART_RCV_DRIVE_DATA: SENDCMDOUTPARAMS and 512 bytes
    std::string* descriptor = nullptr;  // IOCTL_STORAGE_QUERY_PROPERTY: STORAGE_DEVICE_DESCRIPTOR
};

// Replaces the serial numbers. Only printable characters other than blanks are replaced, by
// upper-case letters and digits; blanks, NULs and other bytes stay where they are. A serial of
// the report that stands inside a drive's serial gets the matching part of that drive's
// stand-in. Returns the number of texts replaced, or -1 (nothing changed) when no stand-ins keep
// every pairing of drive and report serials as it was.
int MaskSerials(const std::vector<DriveSerials>& drives, std::string* rstcliReport);

}  // namespace capture
