// IRST removal (operation 5) and installation (operation 6): stopping the data-manager service
// and the tray program, starting one msiexec uninstall per product code from "GUID.txt",
// recording the removed release, and starting the IRST installer beside the program.
#pragma once

#include <string>
#include <vector>

#include "config/product_codes.h"

namespace run {
struct RunContext;
}  // namespace run

namespace config {

inline constexpr const char* kIrstServiceName = "IAStorDataMgrSvc";
inline constexpr const char* kIrstTrayName = "IAStorIcon.exe";
inline constexpr const char* kMsiexecName = "Msiexec.exe";
inline constexpr const char* kIrstUiSubPath =
    "\\Intel\\Intel(R) Rapid Storage Technology\\IAStorUI.exe";
inline constexpr const char* kProductCodeFileName = "GUID.txt";
inline constexpr const char* kIrstInstallerName = "setuprst157.exe";
inline constexpr const char* kIrstReleaseKey = "SOFTWARE\\MORVANTE\\IRST_VER";
inline constexpr const char* kIrstReleaseValue = "version";

// Sends the stop control to the IRST data-manager service. False when it could not be sent.
bool StopIrstService(run::RunContext& ctx);
// Ends the first process named "IAStorIcon.exe" (any letter case). False when none was ended.
bool KillIrstTray(run::RunContext& ctx);
// The number of processes named "Msiexec.exe" (any letter case).
int CountMsiexecProcesses(run::RunContext& ctx);
// True when the IRST user-interface program can no longer be opened; false while it is there or
// when the Program Files folder cannot be determined.
bool IsIrstUiGone(run::RunContext& ctx);

// The msiexec command line that removes one product: the 64-bit form leaves the restart to a
// later step, the 32-bit form asks msiexec to restart Windows.
std::string UninstallCommandLine(const std::string& productCode, bool wow64);

// What the removal uninstalls, read and checked before anything is stopped or started.
struct UninstallPlan {
    bool irstInstalled = false;  // false: no recognised release, nothing to uninstall
    bool wow64 = false;          // 64-bit Windows: the "[64]=" list, without a restart request
    std::vector<std::string> codes;
};

// Detects the IRST release and, when one is installed, reads "GUID.txt" and takes the list that
// fits this Windows. Raises Refusal when the file is missing or malformed or that list names no
// product, and Failure when the Program Files folder cannot be determined: all before
// anything has been changed.
UninstallPlan PlanIrstUninstall(run::RunContext& ctx);
// Starts one hidden uninstaller per code of the plan, then writes the release record, with the
// shutdown privilege taken for the time. Returns 1 when no IRST release is installed, 0 when
// everything was started and recorded, -1 when an uninstaller could not be started or the record
// could not be written (the others are started all the same).
int UninstallIrstProducts(run::RunContext& ctx, const UninstallPlan& plan);
// Writes ctx.irstRelease as "version" under HKLM\SOFTWARE\MORVANTE\IRST_VER. False when the key
// can be neither opened nor created, or the value cannot be written.
bool WriteIrstReleaseRecord(run::RunContext& ctx);

// The installer's command line: the program's directory + "setuprst157.exe" in quotes, then
// " -s -b".
std::string InstallerCommandLine(const std::string& programDirectory);
// Operation 6: starts the IRST installer hidden and asks for a restart when it has ended. Raises
// Failure when it cannot be started.
void InstallIrst(run::RunContext& ctx);

// Operation 5: reads and checks "GUID.txt" first (a refusal changes nothing), then stops the
// service and tray program, waits while the service has not stopped (at most 100 s), starts the
// uninstallers and waits for them (at most about 20 s, or until the user-interface program has
// disappeared). Without an installed release only the service and the tray program are stopped.
// Raises Failure at the end when an uninstaller could not be started or the release
// not recorded.
void RemoveIrst(run::RunContext& ctx);

}  // namespace config
