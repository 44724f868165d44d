// The Windows version record, WOW64, token privileges, restart and the program's resources.
#include <cstdio>
#include <stdexcept>

#include "os/sim/core.h"
#include "os/sim/parts.h"

namespace sim {

namespace {

// Locally unique identifiers of the privileges a machine knows.
std::uint64_t PrivilegeLuid(const std::string& name) {
    // Names match without regard to case. Any other name yields 0, which LookupPrivilege turns
    // into ERROR_NO_SUCH_PRIVILEGE.
    const std::string upper = UpperText(name);
    if (upper == "SESHUTDOWNPRIVILEGE") return 19;
    if (upper == "SEDEBUGPRIVILEGE") return 20;
    if (upper == "SEBACKUPPRIVILEGE") return 17;
    if (upper == "SERESTOREPRIVILEGE") return 18;
    return 0;
}

// Maps back the identifiers PrivilegeLuid hands out; 18 and every identifier other than 17, 19 or
// 20 name SeRestorePrivilege.
std::string PrivilegeName(std::uint64_t luid) {
    switch (luid) {
        case 19:
            return "SeShutdownPrivilege";
        case 20:
            return "SeDebugPrivilege";
        case 17:
            return "SeBackupPrivilege";
        default:
            return "SeRestorePrivilege";
    }
}

class SimSystem : public os::System {
  public:
    explicit SimSystem(Core& core) : core_(core) {}

    os::Status GetVersion(std::uint32_t structureSize, os::VersionRecord* record) override {
        const os::Status answered = ReadVersion(structureSize, record);
        // The call is journaled after it is answered, with the size passed and "= TRUE" or "=
        // FALSE".
        core_.RecordCall("GetVersionExA",
                         std::to_string(structureSize) + (answered ? " = TRUE" : " = FALSE"));
        return answered;
    }

    os::Status IsWow64Process(bool* wow64) override {
        const WindowsRecord& w = core_.Described().windows;
        // A description without IsWow64Process answers ERROR_PROC_NOT_FOUND and leaves *wow64
        // untouched.
        if (!w.hasIsWow64Process) return os::Status(os::kErrorProcNotFound);
        *wow64 = w.wow64;
        return os::Status();
    }

    os::Status OpenProcessToken(std::uint32_t, TokenHandle* token) override {
        // A fault described for the call fails it before a handle is made, so it uses up no token
        // number.
        if (const auto error = core_.Fault("OpenProcessToken", "")) {
            core_.RecordCall("OpenProcessToken", "= FALSE");
            return os::Status(*error);
        }
        *token = ++tokens_ + 0x4000;
        // Handles count up per object, 0x4001 for the first token and 0x4002 for the next, and are
        // never 0, which AdjustPrivilege rejects.
        core_.RecordCall("OpenProcessToken", "= " + HandleText(*token));
        return os::Status();
    }

    os::Status LookupPrivilege(const std::string& name, std::uint64_t* luid) override {
        if (const auto error = core_.Fault("LookupPrivilegeValueA", name))
            return os::Status(*error);
        // An unknown name is refused only after the fault check, so a fault described for that
        // name still wins.
        const std::uint64_t id = PrivilegeLuid(name);
        if (id == 0) return os::Status(os::kErrorNoSuchPrivilege);
        *luid = id;
        return os::Status();
    }

    os::Status AdjustPrivilege(TokenHandle token, std::uint64_t luid,
                               std::uint32_t attributes) override {
        // A zero token is refused before any fault check or journal entry.
        if (token == 0) return os::Status(os::kErrorInvalidHandle);
        const std::string name = PrivilegeName(luid);
        const bool enable = (attributes & os::kSePrivilegeEnabled) != 0;
        const std::string asked = name + (enable ? " enabled" : " disabled");
        if (const auto error = core_.Fault("AdjustTokenPrivileges", asked))
            return os::Status(*error);
        // "privileges": {"SeShutdownPrivilege": false} makes the token lack it: Windows reports
        // the call as done and ERROR_NOT_ALL_ASSIGNED.
        const auto& privileges = core_.Described().privileges;
        const auto listed = privileges.find(name);
        // A privilege the description does not list counts as held; only an explicit false takes
        // it away.
        const bool held = listed == privileges.end() || listed->second;
        core_.Record("privilege.adjust", asked + (held ? "" : " (not held)"));
        return held ? os::Status() : os::Status(os::kErrorNotAllAssigned);
    }

    void CloseToken(TokenHandle token) override {
        core_.RecordCall("CloseHandle", "token " + HandleText(token));
    }

    os::Status ExitWindows(std::uint32_t flags) override {
        // Only journals the request with its flags and reports success; nothing here restarts the
        // machine.
        core_.Record("system.restart", "ExitWindowsEx flags " + std::to_string(flags));
        return os::Status();
    }

    os::Status LoadResourceBytes(const std::string& type, unsigned id,
                                 std::string* bytes) override {
        const auto& resources = core_.Described().resources;
        // Resource types are looked up upper-cased, ids as given; a missing type and a missing id
        // give different errors.
        const auto table = resources.find(UpperText(type));
        if (table == resources.end()) return os::Status(os::kErrorResourceTypeNotFound);
        const auto it = table->second.find(id);
        if (it == table->second.end()) return os::Status(os::kErrorResourceNameNotFound);
        const ResourceRecord& resource = it->second;
        switch (resource.kind) {
            // The bytes come from the machine file that the text names.
            case ResourceRecord::Kind::File:
                *bytes = core_.MachineFile(resource.text);
                break;
            case ResourceRecord::Kind::Text:
                *bytes = resource.text;
                break;
            // Sizes above 1 << 30 bytes (1 GiB) are refused with an exception rather than an error
            // status.
            case ResourceRecord::Kind::Size:
                // A program of N bytes whose content is not kept (a captured tool).
                if (resource.size > (std::uint64_t{1} << 30))
                    throw std::runtime_error("resource " + std::to_string(id) + " is too large");
                *bytes = std::string(static_cast<std::size_t>(resource.size), '\0');
                // Only the first two bytes are set, so a 1-byte resource stays a single zero byte
                // and a 4096-byte one starts "MZ" followed by zeros.
                if (resource.size >= 2) bytes->replace(0, 2, "MZ");
                break;
        }
        return os::Status();
    }

  private:
    // GetVersionExA's answer from the "windows" section; a fault may make a size fail.
    os::Status ReadVersion(std::uint32_t structureSize, os::VersionRecord* record) {
        // A fault for this size is checked before the size itself, so it can fail even a size that
        // would be accepted.
        if (const auto error = core_.Fault("GetVersionExA", std::to_string(structureSize)))
            return os::Status(*error);
        // Only the two version structure sizes are accepted; any other gets
        // ERROR_INVALID_PARAMETER.
        if (structureSize != os::kOsVersionInfoExSize && structureSize != os::kOsVersionInfoSize)
            return os::Status(os::kErrorInvalidParameter);
        os::VersionRecord r = DescribedVersion(core_);
        if (structureSize != os::kOsVersionInfoExSize) {
            // The short structure ends before the service pack, suite and product type.
            r.servicePackMajor = 0;
            r.servicePackMinor = 0;
            r.suiteMask = 0;
            r.productType = 0;
        }
        *record = r;
        return os::Status();
    }

    static std::string HandleText(TokenHandle token) {
        char text[24];
        // Upper-case hexadecimal with a 0x prefix; 24 characters hold the 18 of the widest 64-bit
        // value plus the NUL.
        std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(token));
        return text;
    }

    Core& core_;
    TokenHandle tokens_ = 0;
};

}  // namespace

// The full described record, whatever structure size a caller uses; ReadVersion trims it for the
// short structure.
os::VersionRecord DescribedVersion(const Core& core) {
    return core.Described().windows.version;
}

std::unique_ptr<os::System> MakeSystem(Core& core) {
    return std::make_unique<SimSystem>(core);
}

}  // namespace sim
