/*
 * Loads, resolves and frees DLLs through the Win32 loader, converting between HMODULE and the
 * seam's LibraryHandle. Load tries each given folder in order and stops at the first that loads.
 */
#include "os/win32/handles.h"
#include "os/win32/parts.h"
#include "os/win32/win32_api.h"

namespace os::win32 {

Status Win32Libraries::Load(const std::string& fileName, const std::vector<std::string>& folders,
                            LibraryHandle* library) {
    // With an empty folder list the loop never runs, so the result is ERROR_MOD_NOT_FOUND.
    Status status(ERROR_MOD_NOT_FOUND);
    for (const std::string& folder : folders) {
        HMODULE module = LoadLibraryExA((folder + "\\" + fileName).c_str(), nullptr, 0);
        if (module != nullptr) {
            *library = FromNative(module);
            return Status();
        }
        // Each failed folder overwrites the status, so only the last folder's error is reported.
        status = LastErrorStatus();
    }
    return status;
}

ProcAddress Win32Libraries::EntryPoint(LibraryHandle library, const std::string& name) {
    FARPROC entry = GetProcAddress(ToNative<HMODULE>(library), name.c_str());
    return reinterpret_cast<ProcAddress>(entry);
}

void Win32Libraries::Free(LibraryHandle library) {
    FreeLibrary(ToNative<HMODULE>(library));
}

}  // namespace os::win32
