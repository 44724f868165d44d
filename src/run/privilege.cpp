#include "run/privilege.h"

#include <cstdio>
#include <string>

#include "run/run_context.h"

bool EnableShutdownPrivilege(RunContext& ctx, bool enable) {
    os::VersionRecord version;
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

    bool result = false;
    std::uint32_t error = 0;
    os::System::TokenHandle token = 0;
    bool tokenOpened = false;
    std::uint64_t luid = 0;
    if (!ctx.os.system.OpenProcessToken(os::kTokenAdjustPrivileges, &token)) {
        error = ctx.os.system.LastError();
    } else {
        tokenOpened = true;
        if (!ctx.os.system.LookupPrivilege("SeShutdownPrivilege", &luid)) {
            error = ctx.os.system.LastError();
        } else {
            const bool adjusted =
                ctx.os.system.AdjustPrivilege(token, luid, enable ? os::kSePrivilegeEnabled : 0u);
            error = ctx.os.system.LastError();
            // ERROR_NOT_ALL_ASSIGNED comes with a successful call: the privilege is not held.
            result = adjusted && error == 0;
        }
    }
    if (!result) {
        char message[64];
        std::snprintf(message, sizeof message, "The operation failed with error 0x%.8X.",
                      static_cast<unsigned>(error));
        ctx.log.Write(std::string(enable ? "enabling" : "disabling") +
                      " the shutdown privilege failed: " + message);
        ctx.os.windowing.MessageBox(message, "Error", os::kMbIconError);
    } else {
        ctx.log.Write(std::string("shutdown privilege ") + (enable ? "enabled" : "disabled"));
    }
    if (tokenOpened) ctx.os.system.CloseToken(token);
    return result;
}
