// volkit-sim: runs VOLKIT once on a simulated PC and prints what it did.
//
//   volkit-sim [--machine DIR] [--root DIR] [--keep] [-- -funcN ...]
//
// DIR of --machine holds machine.json (default: the bundled examples/default). Files land under
// the --root folder (drive C: is <root>/C), which stays. Without it a fresh temporary folder is
// used and removed at the end, unless --keep keeps it so that what the run wrote can be looked
// at. Without arguments after "--" it runs "-func0".
//
// Exit codes: VOLKIT's own (0 ran, 1 failed, 2 refused); 64 a usage error of the runner; 65 a
// machine description that cannot be used; 70 a run the simulator had to stop.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/volkit_app.h"
#include "os/sim/core.h"
#include "os/sim/machine.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitBadMachine = 65;
constexpr int kExitStopped = 70;

int Usage() {
    std::fprintf(stderr,
                 "usage: volkit-sim [--machine DIR] [--root DIR] [--keep] [-- -funcN ...]\n");
    return kExitUsage;
}

// The folder of a Windows path, backslash included.
std::string FolderOf(const std::string& windowsPath) {
    const std::size_t slash = windowsPath.find_last_of('\\');
    return slash == std::string::npos ? std::string() : windowsPath.substr(0, slash + 1);
}

// Removes a temporary root when the runner ends, unless it is to be kept.
struct TemporaryRoot {
    std::string path;
    bool remove = false;
    ~TemporaryRoot() {
        if (remove) sim::RemoveTree(path);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string machineDir = VOLKIT_DEFAULT_MACHINE;
    std::string commandLine;
    bool haveCommand = false;
    bool keep = false;
    TemporaryRoot root;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            for (int j = i + 1; j < argc; ++j) {
                if (haveCommand) commandLine += ' ';
                commandLine += argv[j];
                haveCommand = true;
            }
            break;
        }
        if (arg == "--keep") {
            keep = true;
        } else if ((arg == "--machine" || arg == "--root") && i + 1 < argc) {
            (arg == "--machine" ? machineDir : root.path) = argv[++i];
        } else {
            return Usage();
        }
    }
    if (!haveCommand) commandLine = "-func0";

    std::unique_ptr<sim::Machine> machine;
    try {
        if (root.path.empty()) {
            root.path = sim::MakeTemporaryRoot();
            root.remove = !keep;
        }
        machine = sim::Machine::Load(machineDir, root.path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "volkit-sim: %s\n", e.what());
        return kExitBadMachine;
    }

    try {
        const int exitCode = sim::RunProgram(*machine, commandLine, VolkitMain);
        std::printf("== machine %s, root %s%s\n", machineDir.c_str(), root.path.c_str(),
                    root.remove ? " (removed at the end; --keep keeps it)" : "");
        // A captured machine says what captured it and when.
        const sim::Json& capture = machine->GetCore().Section("capture");
        if (capture.is_object()) {
            std::printf("== captured by %s %s at %s%s\n",
                        capture.value("program", std::string("?")).c_str(),
                        capture.value("version", std::string("?")).c_str(),
                        capture.value("time", std::string("?")).c_str(),
                        capture.value("serialsMasked", false) ? ", serial numbers masked" : "");
        }
        std::printf("== VOLKIT.exe %s\n", commandLine.c_str());
        std::printf("== journal\n%s", machine->JournalText().c_str());
        std::printf("== exit code %d\n", exitCode);
        const std::string folder = FolderOf(machine->Os().files.ModuleFileName());
        const std::string log = folder + "volkit.log";
        if (machine->ReadFile(log)) {
            std::printf("== the log: %s", log.c_str());
            if (!root.remove) std::printf(" (%s)", machine->HostPath(log).c_str());
            std::printf("\n");
        }
        const std::string report = folder + "Diskmode.xml";
        if (auto xml = machine->ReadFile(report)) {
            std::printf("== %s\n%s", report.c_str(), xml->c_str());
            if (!xml->empty() && xml->back() != '\n') std::printf("\n");
        }
        return exitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "volkit-sim: %s\n", e.what());
        return kExitStopped;
    }
}
