// The IRST software on the simulated PC: Windows Installer ("Msiexec.exe /x{code} ...") removing
// IRST products. The machine's "irstSoftware" section says how it behaves (every entry may be left
// out):
//   "irstSoftware": {
//     "uninstallMs": 8000 | "never",  how long each uninstaller runs (default 5000)
//     "products": ["{CODE}", ...],    installed product codes; an uninstall of any other code, or
//                                     of one removed before, ends at once with 1605 (absent:
//                                     every code is installed until it is removed)
//     "uiRemovedAfterMs": 4000        an uninstaller deletes the IRST user-interface program this
//                                     long after it starts (absent: it stays)
//     "uninstallExitCode": 1603       each uninstaller fails with this exit code after its time
//                                     and removes nothing (absent: 0, the product is removed)
//   }
// An uninstall started with "/forcerestart" restarts Windows when it ends. The data-manager
// service and the tray program are described in "services" and "processes", the installer
// "setuprst157.exe" in "programs".
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "common/text.h"
#include "os/sim/core.h"
#include "os/sim/models.h"

namespace sim {

namespace {

constexpr std::uint32_t kErrorUnknownProduct = 1605;
constexpr const char* kUiSubPath = "\\Intel\\Intel(R) Rapid Storage Technology\\IAStorUI.exe";

// Products an uninstaller of this machine removed: a second uninstall ends as for an unknown code.
struct SoftwareState {
    std::set<std::string> removed;  // upper-cased product codes
};

std::string UiProgramPath(Core& machine) {
    std::string folder;
    machine.Os().files.SpecialFolder(os::kCsidlProgramFiles, &folder);
    return folder + kUiSubPath;
}

void RemoveUiProgram(Core& machine) {
    const std::string path = UiProgramPath(machine);
    const auto host = machine.Resolve(path);
    std::error_code ec;
    if (host && std::filesystem::remove(*host, ec)) machine.Record("file.delete", path);
}

ProgramResult Msiexec(ProgramCall& call) {
    Core& machine = call.machine;
    const IrstSoftwareRecord& settings = machine.Described().irstSoftware;
    ProgramResult result;

    std::string code;
    bool forceRestart = false;
    for (const std::string& argument : call.arguments) {
        if (text::StartsWith(text::Lower(argument), "/x")) code = argument.substr(2);
        if (text::EqualsNoCase(argument, "/forcerestart")) forceRestart = true;
    }
    if (code.empty()) return result;  // nothing this machine models: ends at once
    if (machine.State<SoftwareState>().removed.count(UpperText(code)) != 0) {
        result.exitCode = kErrorUnknownProduct;
        return result;
    }

    if (settings.products) {
        const bool installed =
            std::any_of(settings.products->begin(), settings.products->end(),
                        [&](const std::string& p) { return text::EqualsNoCase(p, code); });
        if (!installed) {
            result.exitCode = kErrorUnknownProduct;
            return result;
        }
    }

    result.neverEnds = settings.uninstallNeverEnds;
    result.durationMs = settings.uninstallMs;
    if (settings.uiRemovedAfterMs) {
        Core* m = &machine;
        machine.At(machine.Now() + *settings.uiRemovedAfterMs, [m] { RemoveUiProgram(*m); });
    }
    // An uninstall that fails (1603, a fatal error during installation) removes nothing.
    if (settings.uninstallExitCode != 0) {
        result.exitCode = settings.uninstallExitCode;
        return result;
    }
    Core* m = &machine;
    result.atEnd = [m, code, forceRestart] {
        m->State<SoftwareState>().removed.insert(UpperText(code));
        m->Record("product.removed", code);
        if (forceRestart) m->Record("system.restart", "asked by the uninstaller of " + code);
    };
    return result;
}

}  // namespace

void RegisterIrstSoftwareModels(ModelRegistry& models) {
    models.AddProgram("msiexec", Msiexec, /*systemProgram=*/true);
}

}  // namespace sim
