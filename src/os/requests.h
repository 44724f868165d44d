// The byte layouts of the device requests VOLKIT sends through Devices::IoControl, as Windows
// defines them (32-bit, packed as the Windows headers pack them). The program builds and reads
// its requests by these names, and the simulated drives build their answers by the same names,
// so that both sides of the seam agree on one layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os::requests {

// ---- SMART_RCV_DRIVE_DATA with IDENTIFY DEVICE.
// SENDCMDINPARAMS: cBufferSize (4), IDEREGS irDriveRegs (8), bDriveNumber, 3 reserved bytes,
// 4 reserved dwords, bBuffer[1].
inline constexpr std::size_t kSendCmdInSize = 33;
inline constexpr std::size_t kSendCmdInFeaturesReg = 4;      // irDriveRegs.bFeaturesReg
inline constexpr std::size_t kSendCmdInSectorCountReg = 5;   // irDriveRegs.bSectorCountReg
inline constexpr std::size_t kSendCmdInSectorNumberReg = 6;  // irDriveRegs.bSectorNumberReg
inline constexpr std::size_t kSendCmdInCylLowReg = 7;        // irDriveRegs.bCylLowReg
inline constexpr std::size_t kSendCmdInCylHighReg = 8;       // irDriveRegs.bCylHighReg
inline constexpr std::size_t kSendCmdInDriveHeadReg = 9;     // irDriveRegs.bDriveHeadReg
inline constexpr std::size_t kSendCmdInCommandReg = 10;      // irDriveRegs.bCommandReg
inline constexpr std::size_t kSendCmdInDriveNumber = 12;     // bDriveNumber
inline constexpr std::uint8_t kAtaIdentifyDevice = 0xEC;
// SENDCMDOUTPARAMS: cBufferSize (4), DRIVERSTATUS (12), bBuffer: the 512 IDENTIFY bytes.
inline constexpr std::size_t kSendCmdOutBufferSize = 0;  // cBufferSize
inline constexpr std::size_t kSendCmdOutData = 16;       // bBuffer
inline constexpr std::size_t kIdentifyBytes = 512;
// What the program gives the request room for: SENDCMDOUTPARAMS with its 512 bytes, and one more.
inline constexpr std::size_t kIdentifyAnswerSize = 545;

// ---- SMART_GET_VERSION: GETVERSIONINPARAMS.
inline constexpr std::size_t kGetVersionSize = 24;
inline constexpr std::size_t kGetVersionVersion = 0;       // bVersion
inline constexpr std::size_t kGetVersionRevision = 1;      // bRevision
inline constexpr std::size_t kGetVersionIdeDeviceMap = 3;  // bIDEDeviceMap
inline constexpr std::size_t kGetVersionCapabilities = 4;  // fCapabilities
inline constexpr std::uint32_t kCapAtaIdCmd = 1, kCapAtapiIdCmd = 2, kCapSmartCmd = 4;

// ---- IOCTL_STORAGE_QUERY_PROPERTY: STORAGE_PROPERTY_QUERY in, STORAGE_DEVICE_DESCRIPTOR out.
inline constexpr std::size_t kPropertyQuerySize = 12;
inline constexpr std::size_t kDescriptorVersion = 0;
inline constexpr std::size_t kDescriptorSize = 4;
inline constexpr std::size_t kDescriptorVendorIdOffset = 12;
inline constexpr std::size_t kDescriptorProductIdOffset = 16;
inline constexpr std::size_t kDescriptorProductRevisionOffset = 20;
inline constexpr std::size_t kDescriptorSerialNumberOffset = 24;
inline constexpr std::size_t kDescriptorBusType = 28;
inline constexpr std::size_t kDescriptorHeaderSize = 36;  // the texts follow it
inline constexpr std::uint32_t kBusTypeSata = 11;

// ---- IOCTL_DISK_GET_DRIVE_GEOMETRY_EX: DISK_GEOMETRY_EX.
inline constexpr std::size_t kGeometryCylinders = 0;  // LARGE_INTEGER
inline constexpr std::size_t kGeometryMediaType = 8;
inline constexpr std::size_t kGeometryTracksPerCylinder = 12;
inline constexpr std::size_t kGeometrySectorsPerTrack = 16;
inline constexpr std::size_t kGeometryBytesPerSector = 20;
inline constexpr std::size_t kGeometryDiskSize = 24;  // LARGE_INTEGER
inline constexpr std::size_t kGeometrySize = 32;
inline constexpr std::uint32_t kFixedMedia = 12;

// The room the program gives the descriptor and geometry answers.
inline constexpr std::size_t kLargeAnswerSize = 10000;

// ---- IOCTL_STORAGE_GET_DEVICE_NUMBER: STORAGE_DEVICE_NUMBER.
inline constexpr std::size_t kDeviceNumberDeviceType = 0;
inline constexpr std::size_t kDeviceNumberNumber = 4;
inline constexpr std::size_t kDeviceNumberPartition = 8;
inline constexpr std::size_t kDeviceNumberSize = 12;

}  // namespace os::requests
