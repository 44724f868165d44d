/*
 * Wraps one registry key handle, m_hKey, which Open, Open64 and CreateKey replace and which Close
 * or the destructor releases. Each operation stores its status in m_lStatus and the value's type
 * and size in m_dwType and m_dwSize, so the last result stays there after a false return. Value
 * reads and writes act on the key currently held, so a key must be opened or created first.
 */
#include "run/registry.h"

#include <array>
#include <cstring>

namespace run {

namespace {
// ReadString reads into a buffer of this many bytes; a longer value fails with ERROR_MORE_DATA.
constexpr std::uint32_t kStringBufferBytes = 200;
}  // namespace

// The root starts as m_hKey, so a CRegistry that was never opened acts on the root key itself.
CRegistry::CRegistry(os::Registry& registry, os::HKey root) : m_hKey(root), registry_(registry) {}

CRegistry::~CRegistry() {
    // Also closes the root key handle when nothing was opened; closing a predefined root key is
    // harmless.
    if (m_hKey != 0) {
        registry_.CloseKey(m_hKey);
        m_hKey = 0;
    }
}

bool CRegistry::Open(os::HKey parent, const std::string& path) {
    m_strPath = path;
    m_lStatus = registry_.OpenKey(parent, path, os::kKeyAllAccess, &m_hKey).Code();
    m_dwSize = 0;
    m_dwType = 0;
    return m_lStatus == os::kErrorSuccess;
}

// Asks for the 64-bit registry view (KEY_WOW64_64KEY), so a 32-bit process sees the keys that
// 64-bit programs see.
bool CRegistry::Open64(os::HKey parent, const std::string& path) {
    m_strPath = path;
    m_lStatus =
        registry_.OpenKey(parent, path, os::kKeyAllAccess | os::kKeyWow64_64Key, &m_hKey).Code();
    m_dwSize = 0;
    m_dwType = 0;
    return m_lStatus == os::kErrorSuccess;
}

bool CRegistry::CreateKey(os::HKey parent, const std::string& path) {
    m_lStatus = registry_.CreateKey(parent, path, os::kKeyAllAccess, &m_hKey).Code();
    m_dwSize = 0;
    m_dwType = 0;
    return m_lStatus == os::kErrorSuccess;
}

// Acts on parent and path, not on m_hKey, which stays open.
bool CRegistry::DeleteKey(os::HKey parent, const std::string& path) {
    m_lStatus = registry_.DeleteKey(parent, path).Code();
    m_dwType = 0;
    m_dwSize = 0;
    return m_lStatus == os::kErrorSuccess;
}

void CRegistry::Close() {
    if (m_hKey != 0) {
        registry_.CloseKey(m_hKey);
        m_hKey = 0;
    }
}

bool CRegistry::ReadDword(const std::string& name, std::uint32_t* value) {
    std::array<std::uint8_t, 4> buffer{};
    std::uint32_t type = 0;
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    m_lStatus = registry_.QueryValue(m_hKey, name, &type, buffer.data(), &size).Code();
    m_dwType = type;
    m_dwSize = size;
    // On failure *value is left unchanged, and a value longer than four bytes fails as in
    // ReadString. Stored bytes 01 02 give 513, with the two missing bytes zero.
    if (m_lStatus != os::kErrorSuccess) return false;
    // Any value type is accepted: the raw bytes become the number (little-endian, as Windows
    // stores a REG_DWORD). A shorter value leaves the remaining bytes zero.
    *value = static_cast<std::uint32_t>(buffer[0]) | static_cast<std::uint32_t>(buffer[1]) << 8 |
             static_cast<std::uint32_t>(buffer[2]) << 16 |
             static_cast<std::uint32_t>(buffer[3]) << 24;
    return true;
}

bool CRegistry::ReadString(const std::string& name, std::string* value) {
    std::array<std::uint8_t, kStringBufferBytes> buffer{};
    std::uint32_t type = 0;
    std::uint32_t size = kStringBufferBytes;
    m_lStatus = registry_.QueryValue(m_hKey, name, &type, buffer.data(), &size).Code();
    m_dwType = type;
    m_dwSize = size;
    if (m_lStatus != os::kErrorSuccess) return false;
    // The text ends at its first NUL; a value stored without one ends at its reported size,
    // never past the buffer.
    const std::size_t limit = size < kStringBufferBytes ? size : kStringBufferBytes;
    const auto* begin = reinterpret_cast<const char*>(buffer.data());
    const void* nul = std::memchr(begin, 0, limit);
    // "abc" stored with its NUL (size 4) gives length 3 from the NUL; stored as 3 bytes without
    // one, it gives 3 from the size.
    const std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : limit;
    value->assign(begin, length);
    return true;
}

bool CRegistry::WriteString(const std::string& name, const std::string& value) {
    // The text with its terminating NUL (std::string keeps one after its last character).
    const auto size = static_cast<std::uint32_t>(value.size() + 1);
    m_lStatus = registry_
                    .SetValue(m_hKey, name, os::kRegSz,
                              reinterpret_cast<const std::uint8_t*>(value.c_str()), size)
                    .Code();
    m_dwType = os::kRegSz;
    m_dwSize = size;
    return m_lStatus == os::kErrorSuccess;
}

bool CRegistry::ReadValue(const std::string& name, std::uint32_t* type, std::string* bytes) {
    // Asked for its size first, then read whole. A value that grows in between is asked again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::uint32_t size = 0;
        m_lStatus = registry_.QueryValue(m_hKey, name, &m_dwType, nullptr, &size).Code();
        if (m_lStatus != os::kErrorSuccess) return false;
        std::string buffer(size, '\0');
        m_dwSize = size;
        m_lStatus = registry_
                        .QueryValue(m_hKey, name, &m_dwType,
                                    reinterpret_cast<std::uint8_t*>(buffer.data()), &m_dwSize)
                        .Code();
        // The value grew after its size was asked. After four tries the method returns false with
        // m_lStatus still ERROR_MORE_DATA.
        if (m_lStatus == os::kErrorMoreData) continue;
        if (m_lStatus != os::kErrorSuccess) return false;
        // m_dwSize now holds the bytes actually read; the buffer is cut to them and never grown
        // past the first size.
        buffer.resize(m_dwSize < size ? m_dwSize : size);
        *type = m_dwType;
        *bytes = std::move(buffer);
        return true;
    }
    return false;
}

bool CRegistry::WriteValue(const std::string& name, std::uint32_t type, const std::string& bytes) {
    // Type and size are recorded before the call, so they describe the requested write even when
    // it fails.
    m_dwType = type;
    m_dwSize = static_cast<std::uint32_t>(bytes.size());
    m_lStatus = registry_
                    .SetValue(m_hKey, name, type,
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), m_dwSize)
                    .Code();
    return m_lStatus == os::kErrorSuccess;
}

bool CRegistry::DeleteValue(const std::string& name) {
    m_lStatus = registry_.DeleteValue(m_hKey, name).Code();
    m_dwType = 0;
    m_dwSize = 0;
    return m_lStatus == os::kErrorSuccess;
}

bool CRegistry::EnumValue(std::uint32_t index, std::string* name, std::uint32_t* type,
                          std::string* bytes) {
    std::string found;
    // Only the name comes from the enumeration; the data is read again by name through ReadValue,
    // which overwrites m_dwType and m_dwSize.
    m_lStatus = registry_.EnumValue(m_hKey, index, &found, &m_dwType, nullptr, &m_dwSize).Code();
    if (m_lStatus != os::kErrorSuccess) return false;
    *name = found;
    return ReadValue(found, type, bytes);
}

bool CRegistry::WriteDword(const std::string& name, std::uint32_t value) {
    // Bytes are laid out little-endian, the order ReadDword reads back: 0x01020304 is stored as 04
    // 03 02 01.
    const std::array<std::uint8_t, 4> bytes = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    m_lStatus = registry_.SetValue(m_hKey, name, os::kRegDword, bytes.data(), 4).Code();
    m_dwType = os::kRegDword;
    m_dwSize = 4;
    return m_lStatus == os::kErrorSuccess;
}

}  // namespace run
