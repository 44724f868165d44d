// volkit-capture: records what VOLKIT reads of this PC as a machine folder that volkit-sim runs.
//
//   volkit-capture.exe [--mask-serials] FOLDER
//   volkit-capture.exe --help | --version
//
// Run elevated from the folder that holds VOLKIT.exe and its libraries. FOLDER is made (its
// parent must exist) or must be empty; that is checked before anything runs. Exit code 0 (also
// for --help and --version), or 1 with the reason on standard error. What could not be captured
// as it is (diskpart missing, an rstcli that does not end) is noted on standard error and in the
// capture, and the capture still stands.
#include <cstdio>
#include <string>

#include "capture.h"
#include "os/win32/win32_os.h"
#include "volkit_version.h"

namespace {

constexpr const char* kUsage = "usage: volkit-capture.exe [--mask-serials] FOLDER\n";

int Usage(const char* why) {
    std::fprintf(stderr, "volkit-capture: %s\n%s", why, kUsage);
    return 1;
}

int Help() {
    std::printf(
        "%s"
        "Records what VOLKIT reads of this PC (Windows, registry, files, drives, the board's\n"
        "libraries, rstcli's report, diskpart's listing) as a machine folder that volkit-sim\n"
        "replays. It changes nothing on the PC. Run it elevated from VOLKIT.exe's folder.\n"
        "  FOLDER          made (the folder above it must exist) or empty\n"
        "  --mask-serials  replaces every serial number by a stand-in of the same length\n"
        "  --help          this text;  --version  the program's version\n"
        "Exit code 0 when the capture is written, 1 with the reason on standard error.\n",
        kUsage);
    return 0;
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
        if (arg == "--help" || arg == "-h" || arg == "/?") return Help();
        if (arg == "--version") {
            std::printf("volkit-capture %s\n", VOLKIT_VERSION_TEXT);
            return 0;
        }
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
