/*
 * Thin wrappers over the Windows device calls: opening a device by path, sending it control codes,
 * closing it, and the drive-letter bitmask.
 */
#include "os/win32/handles.h"
#include "os/win32/parts.h"
#include "os/win32/win32_api.h"

namespace os::win32 {

Status Win32Devices::OpenDevice(const std::string& path, std::uint32_t access,
                                std::uint32_t sharing, DeviceHandle* device) {
    // OPEN_EXISTING never creates anything; on failure the last error becomes the status.
    HANDLE opened = CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return LastErrorStatus();
    *device = FromNative(opened);
    return Status();
}

Status Win32Devices::IoControl(DeviceHandle device, std::uint32_t code,
                               const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>* out,
                               std::uint32_t* returned) {
    // DeviceIoControl does not write to its input buffer; it only takes a non-const pointer.
    std::vector<std::uint8_t> input = in;
    DWORD count = 0;
    // Empty buffers go as null pointers with zero size, and the byte count reaches the caller even
    // when the call fails.
    const BOOL ok = DeviceIoControl(
        ToNative<HANDLE>(device), code, input.empty() ? nullptr : input.data(),
        static_cast<DWORD>(input.size()), out != nullptr && !out->empty() ? out->data() : nullptr,
        out != nullptr ? static_cast<DWORD>(out->size()) : 0, &count, nullptr);
    const Status status = StatusOf(ok);
    if (returned != nullptr) *returned = count;
    return status;
}

void Win32Devices::CloseDevice(DeviceHandle device) {
    CloseHandle(ToNative<HANDLE>(device));
}

// Bit 0 stands for A:, bit 1 for B:, and so on.
std::uint32_t Win32Devices::LogicalDrives() {
    return GetLogicalDrives();
}

}  // namespace os::win32
