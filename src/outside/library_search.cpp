/*
 * Builds the trusted folder list, the program's own folder and then the system folder, and loads a
 * bare library file name from them through the OS layer.
 */
#include "outside/library_search.h"

#include <vector>

namespace outside {

os::Status LoadTrustedLibrary(os::Os& os, const std::string& fileName, os::LibraryHandle* library) {
    if (fileName.empty() || fileName.find_first_of("\\/:") != std::string::npos)
        return os::Status(os::kErrorInvalidName);
    std::vector<std::string> folders;
    const std::string program = os.files.ModuleFileName();
    const std::size_t slash = program.find_last_of('\\');
    // Cuts the program path at its last backslash; a path with no backslash, or with one only at
    // position 0, adds no program folder.
    if (slash != std::string::npos && slash > 0) folders.push_back(program.substr(0, slash));
    const std::string system = os.files.SystemDirectory();
    if (!system.empty()) folders.push_back(system);
    return os.libraries.Load(fileName, folders, library);
}

}  // namespace outside
