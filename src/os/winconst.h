// Windows constants that the program's logic needs, defined once by value so that nothing above
// the OS layer has to include <windows.h>.
#pragma once

#include <array>
#include <cstdint>

namespace os {

// Error codes.
inline constexpr long kErrorSuccess = 0;
// Each equals the Win32 error code of the same name, so codes that come up from the OS layer
// compare with them directly.
inline constexpr long kErrorInvalidFunction = 1;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorPathNotFound = 3;
inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorInvalidHandle = 6;
inline constexpr long kErrorGenFailure = 31;
inline constexpr long kErrorSharingViolation = 32;
inline constexpr long kErrorNotSupported = 50;
inline constexpr long kErrorFileExists = 80;
inline constexpr long kErrorInvalidParameter = 87;
inline constexpr long kErrorDiskFull = 112;
inline constexpr long kErrorInsufficientBuffer = 122;
inline constexpr long kErrorInvalidName = 123;
inline constexpr long kErrorModNotFound = 126;
inline constexpr long kErrorProcNotFound = 127;
inline constexpr long kErrorDirNotEmpty = 145;
inline constexpr long kErrorAlreadyExists = 183;
inline constexpr long kErrorBadExeFormat = 193;
inline constexpr long kErrorMoreData = 234;
inline constexpr long kErrorNoMoreItems = 259;
inline constexpr long kErrorDirectory = 267;
inline constexpr long kErrorServiceNotActive = 1062;
inline constexpr long kErrorServiceDoesNotExist = 1060;
inline constexpr long kErrorResourceTypeNotFound = 1813;
inline constexpr long kErrorResourceNameNotFound = 1814;
inline constexpr long kErrorNotAllAssigned = 1300;
inline constexpr long kErrorNoSuchPrivilege = 1313;
inline constexpr long kErrorTimeout = 1460;

// Registry.
using HKey = std::uintptr_t;
// The predefined root keys, given as handle values held in an integer.
inline constexpr HKey kHkeyLocalMachine = 0x80000002u;
inline constexpr HKey kHkeyCurrentUser = 0x80000001u;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003Fu;
// Registry view flags: with the 64-bit flag a 32-bit process sees the 64-bit view, and with the
// 32-bit flag it sees the redirected view.
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100u;
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200u;
inline constexpr std::uint32_t kKeyRead = 0x20019u;
// Value types as stored with a registry value; kRegTypeNames maps each of these seven to its
// display name.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;
// The names Windows gives these types, as regedit and reg.exe show them.
struct RegTypeName {
    std::uint32_t type;
    const char* name;
};
// Seven entries, one for each kReg type constant above, in ascending type order; a type not in the
// table has no name here.
inline constexpr std::array<RegTypeName, 7> kRegTypeNames = {{{kRegNone, "REG_NONE"},
                                                              {kRegSz, "REG_SZ"},
                                                              {kRegExpandSz, "REG_EXPAND_SZ"},
                                                              {kRegBinary, "REG_BINARY"},
                                                              {kRegDword, "REG_DWORD"},
                                                              {kRegMultiSz, "REG_MULTI_SZ"},
                                                              {kRegQword, "REG_QWORD"}}};

// Files.
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
// kInvalidFileAttributes, with all bits set, is what an attribute query returns on failure, so it
// must be tested before any single bit such as the directory bit.
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10u;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80u;
// Access rights and share modes are bit flags and may be combined with |.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kFileShareRead = 1;
inline constexpr std::uint32_t kFileShareWrite = 2;
inline constexpr std::uint32_t kFileShareDelete = 4;

// Special folders (SHGetFolderPathA).
inline constexpr int kCsidlStartup = 0x0007;
inline constexpr int kCsidlProgramFiles = 0x0026;

// Processes.
inline constexpr std::uint32_t kStillActive = 259;
// kWaitTimeout means the bound passed with the object still unsignalled. kStillActive is the exit
// code a running process reports, so a process that exits with 259 looks as if it were still
// running.
inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 0x102;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;
// PROCESS_ALL_ACCESS as Windows XP knows it; Vista and later accept it too.
inline constexpr std::uint32_t kProcessAllAccess = 0x1F0FFF;
inline constexpr int kSwHide = 0;

// Services.
inline constexpr std::uint32_t kServiceStopped = 1;
// Service states as a service status query reports them; the pending ones are passing states
// between stopped and running.
inline constexpr std::uint32_t kServiceStartPending = 2;
inline constexpr std::uint32_t kServiceStopPending = 3;
inline constexpr std::uint32_t kServiceRunning = 4;

// Device requests (DeviceIoControl codes).
inline constexpr std::uint32_t kSmartGetVersion = 0x74080;
// Control codes passed unchanged as the request of a device I/O call; each one fixes the layout of
// that call's input and output buffers.
inline constexpr std::uint32_t kSmartRcvDriveData = 0x7C088;
inline constexpr std::uint32_t kIoctlStorageQueryProperty = 0x2D1400;
inline constexpr std::uint32_t kIoctlDiskGetDriveGeometryEx = 0x700A0;
inline constexpr std::uint32_t kIoctlStorageGetDeviceNumber = 0x2D1080;
inline constexpr std::uint32_t kFileDeviceDisk = 7;

// Window messages and styles.
inline constexpr std::uint32_t kWmClose = 0x0010;
// MessageBox style bits that combine with |; kMbOk is 0, so it adds nothing to a combination.
inline constexpr std::uint32_t kMbOk = 0x0;
inline constexpr std::uint32_t kMbIconError = 0x10;
inline constexpr unsigned kIdmAboutBox = 0x0010;

// Token privileges.
inline constexpr std::uint32_t kTokenAdjustPrivileges = 0x0020;
// kSePrivilegeEnabled is the attribute that turns a privilege on when token privileges are
// adjusted; kTokenAdjustPrivileges is the access right that adjustment needs on the token.
inline constexpr std::uint32_t kSePrivilegeEnabled = 0x2;

// Version record.
inline constexpr std::uint32_t kOsVersionInfoExSize = 156;
// Byte sizes of the extended and the plain single-byte version records; the size stored in the
// record tells the version query which of the two it was given.
inline constexpr std::uint32_t kOsVersionInfoSize = 148;
inline constexpr std::uint32_t kVerPlatformWin32s = 0;
inline constexpr std::uint32_t kVerPlatformWin32Windows = 1;
inline constexpr std::uint32_t kVerPlatformWin32Nt = 2;
// The product type of a client edition, as opposed to a server or a domain controller.
inline constexpr std::uint8_t kVerNtWorkstation = 1;

// System shutdown.
inline constexpr std::uint32_t kEwxReboot = 0x2;

}  // namespace os
