/*
 * Sets SeShutdownPrivilege on the process token by opening the token, looking up the privilege and
 * adjusting it. It stops at the first failing step and reports that step in the log and in a
 * message box.
 */
#include "run/privilege.h"

#include <cstdio>
#include <string>

#include "common/errors.h"
#include "run/run_context.h"

namespace run {

bool EnableShutdownPrivilege(RunContext& ctx, bool enable) {
    os::VersionRecord version;
    // The extended version record is tried first; if that is refused, the call is repeated on a
    // cleared record with the smaller size.
    if (!ctx.os.system.GetVersion(os::kOsVersionInfoExSize, &version)) {
        version = os::VersionRecord{};
        if (!ctx.os.system.GetVersion(os::kOsVersionInfoSize, &version)) {
            ctx.log.Write("shutdown privilege: the Windows version cannot be read");
            ctx.os.windowing.MessageBox("Message", "Check OS type Error !", os::kMbOk);
            return false;
        }
    }
    // The privilege is handled on Windows 2000, XP and Server 2003 only.
    if (version.majorVersion != 5) return false;

    os::Status status;
    os::System::TokenHandle token = 0;
    std::uint64_t luid = 0;
    const os::Status opened = ctx.os.system.OpenProcessToken(os::kTokenAdjustPrivileges, &token);
    status = opened;
    // status keeps the first failing step's code, so the message reports that step.
    if (opened) status = ctx.os.system.LookupPrivilege("SeShutdownPrivilege", &luid);
    // A token that lacks the privilege gives ERROR_NOT_ALL_ASSIGNED.
    if (status) {
        status = ctx.os.system.AdjustPrivilege(token, luid, enable ? os::kSePrivilegeEnabled : 0u);
    }
    const bool result = static_cast<bool>(status);
    if (!result) {
        // The code is printed as eight hex digits: code 5 gives 0x00000005.
        char message[64];
        std::snprintf(message, sizeof message, "The operation failed with error 0x%.8X.",
                      static_cast<unsigned>(status.Code()));
        ctx.log.Write(std::string(enable ? "enabling" : "disabling") +
                      " the shutdown privilege failed: " + message + " (" +
                      ErrorText(status.Code()) + ")");
        ctx.os.windowing.MessageBox(message, "Error", os::kMbIconError);
    } else {
        ctx.log.Write(std::string("shutdown privilege ") + (enable ? "enabled" : "disabled"));
    }
    // The token is closed whenever it was opened, whether or not the later steps worked.
    if (opened) ctx.os.system.CloseToken(token);
    return result;
}

}  // namespace run
