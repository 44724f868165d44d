// The Windows version record, WOW64, token privileges, restart and the program's resources.
#include <cstdio>
#include <stdexcept>

#include "os/sim/core.h"
#include "os/sim/parts.h"

namespace sim {

namespace {

// Locally unique identifiers of the privileges a machine knows.
std::uint64_t PrivilegeLuid(const std::string& name) {
    const std::string upper = UpperText(name);
    if (upper == "SESHUTDOWNPRIVILEGE") return 19;
    if (upper == "SEDEBUGPRIVILEGE") return 20;
    if (upper == "SEBACKUPPRIVILEGE") return 17;
    if (upper == "SERESTOREPRIVILEGE") return 18;
    return 0;
}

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
        core_.RecordCall("GetVersionExA",
                         std::to_string(structureSize) + (answered ? " = TRUE" : " = FALSE"));
        return answered;
    }

    os::Status IsWow64Process(bool* wow64) override {
        const Json& w = core_.Section("windows");
        if (w.is_object() && !w.value("hasIsWow64Process", true))
            return os::Status(os::kErrorProcNotFound);
        // "wow64": the answer where it differs from what the SysWOW64 folder says.
        *wow64 = w.is_object() ? w.value("wow64", core_.is64Bit) : core_.is64Bit;
        return os::Status();
    }

    os::Status OpenProcessToken(std::uint32_t, TokenHandle* token) override {
        if (const auto error = core_.Fault("OpenProcessToken", "")) {
            core_.RecordCall("OpenProcessToken", "= FALSE");
            return os::Status(*error);
        }
        *token = ++tokens_ + 0x4000;
        core_.RecordCall("OpenProcessToken", "= " + HandleText(*token));
        return os::Status();
    }

    os::Status LookupPrivilege(const std::string& name, std::uint64_t* luid) override {
        if (const auto error = core_.Fault("LookupPrivilegeValueA", name))
            return os::Status(*error);
        const std::uint64_t id = PrivilegeLuid(name);
        if (id == 0) return os::Status(os::kErrorNoSuchPrivilege);
        *luid = id;
        return os::Status();
    }

    os::Status AdjustPrivilege(TokenHandle token, std::uint64_t luid,
                               std::uint32_t attributes) override {
        if (token == 0) return os::Status(os::kErrorInvalidHandle);
        const std::string name = PrivilegeName(luid);
        const bool enable = (attributes & os::kSePrivilegeEnabled) != 0;
        const std::string asked = name + (enable ? " enabled" : " disabled");
        if (const auto error = core_.Fault("AdjustTokenPrivileges", asked))
            return os::Status(*error);
        // "privileges": {"SeShutdownPrivilege": false} makes the token lack it: Windows reports
        // the call as done and ERROR_NOT_ALL_ASSIGNED.
        const Json& privileges = core_.Section("privileges");
        const bool held = !privileges.is_object() || privileges.value(name, true);
        core_.Record("privilege.adjust", asked + (held ? "" : " (not held)"));
        return held ? os::Status() : os::Status(os::kErrorNotAllAssigned);
    }

    void CloseToken(TokenHandle token) override {
        core_.RecordCall("CloseHandle", "token " + HandleText(token));
    }

    os::Status ExitWindows(std::uint32_t flags) override {
        core_.Record("system.restart", "ExitWindowsEx flags " + std::to_string(flags));
        return os::Status();
    }

    os::Status LoadResourceBytes(const std::string& type, unsigned id,
                                 std::string* bytes) override {
        const os::Status noType(os::kErrorResourceTypeNotFound);
        const os::Status noName(os::kErrorResourceNameNotFound);
        const Json& resources = core_.Section("resources");
        if (!resources.is_object()) return noType;
        for (auto& [typeName, table] : resources.items()) {
            if (UpperText(typeName) != UpperText(type) || !table.is_object()) continue;
            auto it = table.find(std::to_string(id));
            if (it == table.end()) return noName;
            if (it->is_string()) {
                *bytes = core_.MachineFile(it->get<std::string>());
                return os::Status();
            }
            if (it->is_object() && it->contains("text")) {
                *bytes = it->at("text").get<std::string>();
                return os::Status();
            }
            // {"size": N}: a program of N bytes whose content is not kept (a captured tool).
            if (it->is_object() && it->contains("size")) {
                const std::uint64_t size = JsonNumber(it->at("size"), 0);
                if (size > (std::uint64_t{1} << 30))
                    throw std::runtime_error("resource " + std::to_string(id) + " is too large");
                *bytes = std::string(static_cast<std::size_t>(size), '\0');
                if (size >= 2) bytes->replace(0, 2, "MZ");
                return os::Status();
            }
            return noName;
        }
        return noType;
    }

  private:
    // GetVersionExA's answer from the "windows" section; a fault may make a size fail.
    os::Status ReadVersion(std::uint32_t structureSize, os::VersionRecord* record) {
        if (const auto error = core_.Fault("GetVersionExA", std::to_string(structureSize)))
            return os::Status(*error);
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
        std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(token));
        return text;
    }

    Core& core_;
    TokenHandle tokens_ = 0;
};

}  // namespace

os::VersionRecord DescribedVersion(const Core& core) {
    const Json& w = core.Section("windows");
    const Json none = Json::object();
    const Json& v = w.is_object() ? w : none;
    os::VersionRecord r;
    r.majorVersion = static_cast<std::uint32_t>(JsonNumber(v.value("major", Json(6)), 6));
    r.minorVersion = static_cast<std::uint32_t>(JsonNumber(v.value("minor", Json(1)), 1));
    r.buildNumber = static_cast<std::uint32_t>(JsonNumber(v.value("build", Json(7601)), 0));
    r.platformId = static_cast<std::uint32_t>(
        JsonNumber(v.value("platform", Json(os::kVerPlatformWin32Nt)), 2));
    r.csdVersion = v.value("csdVersion", std::string("Service Pack 1"));
    if (r.csdVersion.size() > 127) r.csdVersion.resize(127);
    r.servicePackMajor =
        static_cast<std::uint16_t>(JsonNumber(v.value("servicePackMajor", Json(1)), 0));
    r.servicePackMinor =
        static_cast<std::uint16_t>(JsonNumber(v.value("servicePackMinor", Json(0)), 0));
    r.suiteMask = static_cast<std::uint16_t>(JsonNumber(v.value("suiteMask", Json(256)), 0));
    r.productType = static_cast<std::uint8_t>(
        JsonNumber(v.value("productType", Json(os::kVerNtWorkstation)), 1));
    return r;
}

std::unique_ptr<os::System> MakeSystem(Core& core) {
    return std::make_unique<SimSystem>(core);
}

}  // namespace sim
