// Where the board maker's libraries are loaded from: the program's own folder, then the system
// folder, and nowhere else. The process runs elevated; a library planted in the current folder
// or a PATH folder must never run in it. The rule is decided here once; both sides of the seam
// load only from the folders they are given.
#pragma once

#include <string>

#include "os/os.h"

namespace outside {

// Loads a library by its plain file name ("qvx.dll") from the trusted folders. A name with a
// folder or a drive in it is refused with kErrorInvalidName before anything is loaded.
os::Status LoadTrustedLibrary(os::Os& os, const std::string& fileName, os::LibraryHandle* library);

}  // namespace outside
