#include "config/irst_setup.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/failure.h"
#include "common/refusal.h"
#include "common/text.h"
#include "irst/release.h"
#include "platform/windows_release.h"
#include "run/launcher.h"
#include "run/privilege.h"
#include "run/registry.h"
#include "run/run_context.h"

namespace config {

namespace {

// Bounds of the waits of the removal. The service is looked at every kServicePollMs, so that the
// wait ends soon after it has stopped.
constexpr std::uint32_t kServiceWaitMs = 100000;
constexpr std::uint32_t kServicePollMs = 100;
constexpr int kUninstallWaitSteps = 10;
constexpr std::uint32_t kUninstallWaitStepMs = 2000;
// The uninstallers are looked at this often within each step, so that the wait ends soon after
// the last of them has ended.
constexpr std::uint32_t kUninstallPollMs = 100;
constexpr std::uint32_t kUiGoneSettleMs = 3000;

// The installer's command line must fit the program's path buffer.
constexpr std::size_t kMaxInstallerCommandLine = 259;

constexpr const char* kApplicationName = "VOLKIT";
constexpr const char* kReleaseKeyFailure = "Could not create driver registry key";

int CountProcessesNamed(run::RunContext& ctx, const char* name) {
    int count = 0;
    for (const os::ProcessEntry& entry : ctx.os.processes.Snapshot()) {
        if (text::EqualsNoCase(entry.exeName, name)) ++count;
    }
    return count;
}

// The service's state; 0 ("not there") when it cannot be had: no such service, or no service
// manager to ask.
std::uint32_t ServiceStateOf(run::RunContext& ctx, const char* name) {
    std::uint32_t state = 0;
    return ctx.os.services.ServiceState(name, &state) ? state : 0;
}

// The service is still there and has not stopped: running, or starting or stopping.
bool IsServiceRunning(std::uint32_t state) {
    return state != 0 && state != os::kServiceStopped;
}

// A service state as the log names it.
std::string StateName(std::uint32_t state) {
    switch (state) {
        case 0:
            return "not there";
        case os::kServiceStopped:
            return "stopped";
        case os::kServiceStartPending:
            return "starting";
        case os::kServiceStopPending:
            return "stopping";
        case os::kServiceRunning:
            return "running";
        default:
            return "in state " + text::Decimal(state);
    }
}

std::string Seconds(std::uint32_t milliseconds) {
    return text::Decimal(milliseconds / 1000) + "." + text::Decimal(milliseconds % 1000 / 100) +
           " s";
}

// Waits while the service exists and has not stopped (a stop still pending counts), at most
// kServiceWaitMs, looking every kServicePollMs, so that the uninstallers meet a stopped service.
void WaitForServiceToStop(run::RunContext& ctx) {
    const std::uint32_t state = ServiceStateOf(ctx, kIrstServiceName);
    if (!IsServiceRunning(state)) {
        ctx.log.Write(std::string("service ") + kIrstServiceName + " is " + StateName(state) +
                      "; not waiting");
        return;
    }
    ctx.log.Write(std::string("service ") + kIrstServiceName + " is " + StateName(state) +
                  "; waiting at most " + Seconds(kServiceWaitMs) + " for it to stop");
    const std::uint32_t start = ctx.os.clock.NowMilliseconds();
    for (;;) {
        const std::uint32_t waited = ctx.os.clock.NowMilliseconds() - start;
        if (waited >= kServiceWaitMs) break;
        ctx.os.clock.Sleep(std::min<std::uint32_t>(kServicePollMs, kServiceWaitMs - waited));
        const std::uint32_t now = ServiceStateOf(ctx, kIrstServiceName);
        if (!IsServiceRunning(now)) {
            ctx.log.Write(std::string("service ") + kIrstServiceName + " is " + StateName(now) +
                          " after " + Seconds(ctx.os.clock.NowMilliseconds() - start));
            return;
        }
    }
    ctx.log.Write(std::string("service ") + kIrstServiceName + " still " +
                  StateName(ServiceStateOf(ctx, kIrstServiceName)) + " after " +
                  Seconds(kServiceWaitMs) + "; going on");
}

// Waits at most boundMs for the running uninstallers to be back at before. The uninstaller started
// last is awaited directly, so that the wait ends with it; any started before it that still run
// are then looked at every kUninstallPollMs. True when they have ended.
bool UninstallersEndWithin(run::RunContext& ctx, int before, std::uint32_t boundMs) {
    const std::uint32_t start = ctx.os.clock.NowMilliseconds();
    bool ended = false;
    if (ctx.child != 0) ctx.os.processes.Wait(ctx.child, boundMs, &ended);
    if (CountMsiexecProcesses(ctx) <= before) return true;
    for (;;) {
        const std::uint32_t waited = ctx.os.clock.NowMilliseconds() - start;
        if (waited >= boundMs) return false;
        ctx.os.clock.Sleep(static_cast<std::uint32_t>(
            std::min<std::uint32_t>(kUninstallPollMs, boundMs - waited)));
        if (CountMsiexecProcesses(ctx) <= before) return true;
    }
}

void WaitForUninstallers(run::RunContext& ctx, int before) {
    if (CountMsiexecProcesses(ctx) <= before) {
        ctx.log.Write("no uninstaller is running; not waiting");
        return;
    }
    for (int step = 0; step < kUninstallWaitSteps; ++step) {
        if (UninstallersEndWithin(ctx, before, kUninstallWaitStepMs)) {
            ctx.log.Write("the uninstallers have ended");
            return;
        }
        if (IsIrstUiGone(ctx)) {
            // The uninstall has removed the user-interface program: the uninstallers get two
            // settle periods more to finish, and the wait ends as soon as they have.
            const bool ended = UninstallersEndWithin(ctx, before, 2 * kUiGoneSettleMs);
            ctx.log.Write(std::string("the IRST user-interface program is gone; ") +
                          (ended ? "the uninstallers have ended" : "uninstall under way"));
            return;
        }
    }
    ctx.log.Write("uninstallers still running after " +
                  text::Decimal(kUninstallWaitSteps * kUninstallWaitStepMs / 1000) +
                  " s; leaving them to finish");
}

}  // namespace

bool StopIrstService(run::RunContext& ctx) {
    const os::Status sent = ctx.os.services.StopService(kIrstServiceName);
    ctx.log.Write(sent ? std::string("stop sent to service ") + kIrstServiceName
                       : std::string("could not stop service ") + kIrstServiceName + " (" +
                             ErrorText(sent.Code()) + ")");
    return static_cast<bool>(sent);
}

bool KillIrstTray(run::RunContext& ctx) {
    for (const os::ProcessEntry& entry : ctx.os.processes.Snapshot()) {
        if (!text::EqualsNoCase(entry.exeName, kIrstTrayName)) continue;
        os::ProcessHandle process = 0;
        const os::Status opened = ctx.os.processes.OpenProcess(entry.pid, &process);
        if (!opened) {
            ctx.log.Write(std::string("could not open ") + kIrstTrayName + " (process " +
                          text::Decimal(entry.pid) + ", " + ErrorText(opened.Code()) + ")");
            return false;
        }
        std::uint32_t code = os::kStillActive;
        ctx.os.processes.ExitCode(process, &code);
        const os::Status ended = ctx.os.processes.Terminate(process, code);
        ctx.os.processes.CloseProcess(process);
        ctx.log.Write(std::string(ended ? "ended " : "could not end ") + kIrstTrayName +
                      " (process " + text::Decimal(entry.pid) +
                      (ended ? "" : ", " + ErrorText(ended.Code())) + ")");
        return static_cast<bool>(ended);
    }
    ctx.log.Write(std::string(kIrstTrayName) + " is not running");
    return false;
}

int CountMsiexecProcesses(run::RunContext& ctx) {
    return CountProcessesNamed(ctx, kMsiexecName);
}

bool IsIrstUiGone(run::RunContext& ctx) {
    std::string folder;
    if (!ctx.os.files.SpecialFolder(os::kCsidlProgramFiles, &folder)) return false;
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return !ctx.os.files.CanOpenForRead(folder + kIrstUiSubPath);
}

std::string UninstallCommandLine(const std::string& productCode, bool wow64) {
    return std::string(kMsiexecName) + " /x" + productCode +
           (wow64 ? " /quiet " : " /quiet /forcerestart");
}

UninstallPlan PlanIrstUninstall(run::RunContext& ctx) {
    UninstallPlan plan;
    if (!irst::DetectIrstReleaseOrFail(ctx)) {
        ctx.log.Write("no IRST release is installed: nothing left to remove but what still runs");
        return plan;
    }
    plan.irstInstalled = true;
    std::string programFiles;
    if (!ctx.os.files.SpecialFolder(os::kCsidlProgramFiles, &programFiles)) {
        throw Failure(
            "the Program Files folder cannot be determined; nothing is stopped or uninstalled");
    }
    plan.wow64 = platform::IsWow64(ctx);

    // Both lists are read and checked before anything is stopped or started.
    const std::string path = text::JoinPath(ctx.programDirectory, kProductCodeFileName);
    std::string content;
    ProductCodeFile file;
    if (!ctx.os.files.ReadFile(path, &content)) {
        file.fault = "the file is missing or cannot be read";
    } else {
        file = ParseProductCodes(content);
    }
    if (!file.fault.empty()) {
        throw Refusal(std::string(kProductCodeFileName) + " is malformed: " + file.fault +
                      "; nothing is stopped or uninstalled");
    }

    // An installed release with nothing to uninstall for this Windows would stop the service and
    // end the tray program, record the release as removed and start no uninstaller.
    const ProductCodeList& list = plan.wow64 ? file.list64 : file.list32;
    const char* marker = plan.wow64 ? "[64]=" : "[32]=";
    if (list.codes.empty()) {
        throw Refusal(std::string("IRST ") + irst::ReleaseName(ctx.irstRelease) +
                      " is installed, but the list " + marker + " of " + kProductCodeFileName +
                      " for this " + (plan.wow64 ? "64" : "32") +
                      "-bit Windows names no product (count \"" + list.countText +
                      "\"); nothing is stopped or uninstalled");
    }
    plan.codes = list.codes;
    return plan;
}

int UninstallIrstProducts(run::RunContext& ctx, const UninstallPlan& plan) {
    if (!plan.irstInstalled) return 1;
    run::EnableShutdownPrivilege(ctx, true);
    // Started back to back; the launcher logs each one.
    bool allStarted = true;
    for (const std::string& code : plan.codes) {
        if (!run::LaunchHidden(ctx, UninstallCommandLine(code, plan.wow64))) allStarted = false;
    }
    const bool recorded = WriteIrstReleaseRecord(ctx);
    run::EnableShutdownPrivilege(ctx, false);
    return allStarted && recorded ? 0 : -1;
}

bool WriteIrstReleaseRecord(run::RunContext& ctx) {
    const bool wow64 = platform::IsWow64(ctx);
    run::CRegistry registry(ctx.os.registry, os::kHkeyLocalMachine);
    bool opened = wow64 ? registry.Open64(os::kHkeyLocalMachine, kIrstReleaseKey)
                        : registry.Open(os::kHkeyLocalMachine, kIrstReleaseKey);
    // Created in the program's own view: on 64-bit Windows that is the 32-bit one.
    const bool nativeView = opened || !wow64;
    if (!opened) opened = registry.CreateKey(os::kHkeyLocalMachine, kIrstReleaseKey);
    if (!opened) {
        ctx.log.Write(std::string("could not open or create HKLM\\") + kIrstReleaseKey + " (" +
                      ErrorText(registry.m_lStatus) + ")");
        ctx.os.windowing.MessageBox(kReleaseKeyFailure, kApplicationName, os::kMbOk);
        return false;
    }
    const bool written =
        registry.WriteDword(kIrstReleaseValue, static_cast<std::uint32_t>(ctx.irstRelease));
    ctx.log.Write(std::string(written ? "wrote " : "could not write ") + "HKLM\\" +
                  kIrstReleaseKey + " " + kIrstReleaseValue + " = " +
                  text::Decimal(ctx.irstRelease) + (nativeView ? "" : " (32-bit view)") +
                  (written ? "" : " (" + ErrorText(registry.m_lStatus) + ")"));
    registry.Close();
    return written;
}

std::string InstallerCommandLine(const std::string& programDirectory) {
    return text::QuotePath(text::JoinPath(programDirectory, kIrstInstallerName)) + " -s -b";
}

void InstallIrst(run::RunContext& ctx) {
    const std::string commandLine = InstallerCommandLine(ctx.programDirectory);
    if (commandLine.size() > kMaxInstallerCommandLine) {
        const std::string reason = "installer command line of " +
                                   text::Decimal(static_cast<std::int64_t>(commandLine.size())) +
                                   " characters is longer than " +
                                   text::Decimal(kMaxInstallerCommandLine) + "; not started";
        throw Refusal(reason);
    }
    run::EnableShutdownPrivilege(ctx, true);
    ctx.restartFlag = 1;
    const bool started =
        run::LaunchHidden(ctx, commandLine);  // logs what it started, or that it could not
    run::EnableShutdownPrivilege(ctx, false);
    if (!started) throw Failure("the IRST installer could not be started");
}

void RemoveIrst(run::RunContext& ctx) {
    irst::DetectIrstRelease(ctx);
    // What is to be uninstalled is settled first: a missing or malformed GUID.txt is refused
    // while the service still runs and the tray program is still there.
    const UninstallPlan plan = PlanIrstUninstall(ctx);
    StopIrstService(ctx);
    KillIrstTray(ctx);
    WaitForServiceToStop(ctx);
    const int before = CountMsiexecProcesses(ctx);
    const int result = UninstallIrstProducts(ctx, plan);
    WaitForUninstallers(ctx, before);
    if (result == 1) ctx.log.Write("nothing left to remove: no IRST release is installed");
    if (result < 0) {
        throw Failure(
            "the removal is incomplete: an uninstaller could not be started or the removed "
            "release could not be recorded");
    }
}

}  // namespace config
