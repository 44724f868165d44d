// CRegistry: the one wrapper through which the program reads and writes the registry. It keeps
// the status, value type and size of its last call.
#pragma once

#include <cstdint>
#include <string>

#include "os/os.h"

namespace run {

class CRegistry {
  public:
    CRegistry(os::Registry& registry, os::HKey root);
    ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    bool Open(os::HKey parent, const std::string& path);
    bool Open64(os::HKey parent, const std::string& path);
    bool CreateKey(os::HKey parent, const std::string& path);
    bool DeleteKey(os::HKey parent, const std::string& path);
    void Close();
    bool ReadDword(const std::string& name, std::uint32_t* value);
    bool ReadString(const std::string& name, std::string* value);
    bool WriteString(const std::string& name, const std::string& value);
    bool WriteDword(const std::string& name, std::uint32_t value);

    // A value as it is stored, whatever its type and size: what is needed to put it back.
    bool ReadValue(const std::string& name, std::uint32_t* type, std::string* bytes);
    bool WriteValue(const std::string& name, std::uint32_t type, const std::string& bytes);
    bool DeleteValue(const std::string& name);
    // The value at a zero-based index of the open key, as ReadValue gives it. False past the last
    // one (m_lStatus kErrorNoMoreItems) or when it cannot be read.
    bool EnumValue(std::uint32_t index, std::string* name, std::uint32_t* type, std::string* bytes);

    long m_lStatus = 0;
    std::uint32_t m_dwType = 0;
    std::uint32_t m_dwSize = 0;
    os::HKey m_hKey = 0;
    std::string m_strPath;

  private:
    os::Registry& registry_;
};

// A read that failed because the value is not there (ERROR_FILE_NOT_FOUND) or is longer than the
// program reads it (ERROR_MORE_DATA): the value counts as absent. Any other failure means the
// value is there but could not be read.
inline bool IsAbsentValue(long status) {
    return status == os::kErrorFileNotFound || status == os::kErrorMoreData;
}

}  // namespace run
