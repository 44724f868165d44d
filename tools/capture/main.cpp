// volkit-capture: records what VOLKIT reads of this PC as a machine folder that volkit-sim runs.
//
//   volkit-capture.exe [--mask-serials] FOLDER
//
// Run elevated from the folder that holds VOLKIT.exe and its libraries. FOLDER is made (its
// parent must exist) or must be empty. Exit code 0, or 1 with the reason on standard error.
#include <cstdio>
#include <string>

#include "capture.h"
#include "os/win32/win32_os.h"
#include "volkit_version.h"

namespace {

int Usage(const char* why) {
    std::fprintf(stderr, "volkit-capture: %s\nusage: volkit-capture.exe [--mask-serials] FOLDER\n",
                 why);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The process runs elevated and loads the board maker's libraries: the current directory is
    // not searched for the libraries they depend on.
    os::win32::Win32Os::HardenLibrarySearch();
    capture::Options options;
    options.programVersion = VOLKIT_VERSION_TEXT;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mask-serials") {
            options.maskSerials = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else if (folder.empty()) {
            folder = arg;
        } else {
            return Usage("more than one FOLDER");
        }
    }
    if (folder.empty()) return Usage("no FOLDER");
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();

    os::win32::Win32Os system;
    os::Os& os = system.Get();
    std::string why;
    if (!capture::FolderIsFree(os.files, folder, &why)) {
        std::fprintf(stderr, "volkit-capture: %s\n", why.c_str());
        return 1;
    }
    capture::MachineFolder captured;
    const bool ok = capture::CaptureMachine(os, options, &captured, &why);
    for (const std::string& note : captured.notes)
        std::fprintf(stderr, "volkit-capture: note: %s\n", note.c_str());
    if (!ok || !capture::WriteMachineFolder(os.files, folder, captured, &why)) {
        std::fprintf(stderr, "volkit-capture: %s\n", why.c_str());
        return 1;
    }
    std::printf("volkit-capture %s: this PC is captured in %s%s\n", VOLKIT_VERSION_TEXT,
                folder.c_str(), options.maskSerials ? " (serial numbers masked)" : "");
    return 0;
}
