/*
 * Maps the Registry interface onto the ANSI registry calls. It converts handles with ToNative and
 * FromNative and copies sizes and types through DWORD locals. Keys opened or created here must be
 * closed with CloseKey.
 */
#include "os/win32/handles.h"
#include "os/win32/parts.h"
#include "os/win32/win32_api.h"

namespace os::win32 {

Status Win32Registry::OpenKey(HKey parent, const std::string& path, std::uint32_t access,
                              HKey* out) {
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExA(ToNative<HKEY>(parent), path.c_str(), 0, access, &key);
    // On failure key is still nullptr, so the caller receives a null handle.
    if (out != nullptr) *out = FromNative(key);
    return Status(status);
}

Status Win32Registry::CreateKey(HKey parent, const std::string& path, std::uint32_t access,
                                HKey* out) {
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExA(ToNative<HKEY>(parent), path.c_str(), 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
    if (out != nullptr) *out = FromNative(key);
    return Status(status);
}

Status Win32Registry::DeleteKey(HKey parent, const std::string& path) {
    return Status(RegDeleteKeyA(ToNative<HKEY>(parent), path.c_str()));
}

Status Win32Registry::CloseKey(HKey key) {
    return Status(RegCloseKey(ToNative<HKEY>(key)));
}

Status Win32Registry::QueryValue(HKey key, const std::string& name, std::uint32_t* type,
                                 std::uint8_t* data, std::uint32_t* size) {
    DWORD valueType = 0;
    // The caller's capacity goes in, and the call's reported size comes back out. On
    // ERROR_MORE_DATA that reported size is the size the value needs.
    DWORD valueSize = size != nullptr ? *size : 0;
    const LONG status = RegQueryValueExA(ToNative<HKEY>(key), name.c_str(), nullptr, &valueType,
                                         data, size != nullptr ? &valueSize : nullptr);
    if (type != nullptr) *type = valueType;
    if (size != nullptr) *size = valueSize;
    return Status(status);
}

Status Win32Registry::SetValue(HKey key, const std::string& name, std::uint32_t type,
                               const std::uint8_t* data, std::uint32_t size) {
    return Status(RegSetValueExA(ToNative<HKEY>(key), name.c_str(), 0, type, data, size));
}

Status Win32Registry::EnumKey(HKey key, std::uint32_t index, std::string* name) {
    // A key name has at most 255 characters.
    char buffer[256] = {};
    // Length enters as the buffer's capacity including the NUL. On success it holds the name's
    // length without the NUL.
    DWORD length = sizeof buffer;
    const LONG status = RegEnumKeyExA(ToNative<HKEY>(key), index, buffer, &length, nullptr, nullptr,
                                      nullptr, nullptr);
    if (status == ERROR_SUCCESS && name != nullptr) name->assign(buffer, length);
    return Status(status);
}

Status Win32Registry::EnumValue(HKey key, std::uint32_t index, std::string* name,
                                std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) {
    // A value name has at most 16383 characters.
    std::string buffer(16384, '\0');
    // Capacity of the name buffer in characters, 16384 here.
    DWORD length = static_cast<DWORD>(buffer.size());
    DWORD valueType = 0;
    // This is the same in-and-out size handling as QueryValue.
    DWORD valueSize = size != nullptr ? *size : 0;
    const LONG status = RegEnumValueA(ToNative<HKEY>(key), index, buffer.data(), &length, nullptr,
                                      &valueType, data, size != nullptr ? &valueSize : nullptr);
    if (status == ERROR_SUCCESS && name != nullptr) {
        // A reported length that does not fit inside the buffer gives an empty name rather than
        // reading past the buffer.
        name->assign(buffer.data(), length < buffer.size() ? length : 0);
    }
    if (type != nullptr) *type = valueType;
    if (size != nullptr) *size = valueSize;
    return Status(status);
}

Status Win32Registry::DeleteValue(HKey key, const std::string& name) {
    return Status(RegDeleteValueA(ToNative<HKEY>(key), name.c_str()));
}

}  // namespace os::win32
