// The program's entry on Windows: builds the real operating system behind the seam and runs
// VOLKIT once with the command line that follows the program name.
#include "app/volkit_app.h"
#include "os/win32/win32_os.h"

// WinMain as the C run-time calls it (C linkage, stdcall). The two instance handles are not used,
// so they are declared as the opaque pointers they are and no Windows header is needed here.
extern "C" int __stdcall WinMain(struct HINSTANCE__*, struct HINSTANCE__*, char* commandLine, int);

extern "C" int __stdcall WinMain(struct HINSTANCE__*, struct HINSTANCE__*, char* commandLine, int) {
    // The process runs elevated: take the current directory out of the search for the
    // libraries that loaded libraries depend on.
    os::win32::Win32Os::HardenLibrarySearch();
    os::win32::Win32Os system;
    app::VolkitMain(system.Get(), commandLine != nullptr ? commandLine : "");
    return 0;
}
