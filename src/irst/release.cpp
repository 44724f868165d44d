/*
 * Reads the installed IRST version text from the HKLM IRST key and turns it into the release code
 * kept in ctx.irstRelease. The installer's "LastKitInstalled" value is tried first, then "Version"
 * in the process's own view when the first text is not recognised. Recognition, classification,
 * names and rstcli resource ids all come from the shared release tables. DetectIrstReleaseOrFail
 * wraps detection for the operations that act on the release, so that a registry that cannot be
 * read stops them instead of passing for "no IRST".
 */
#include "irst/release.h"

#include <stdexcept>
#include <string>

#include "common/failure.h"
#include "common/irst_releases.h"
#include "common/windows_releases.h"
#include "run/registry.h"
#include "run/run_context.h"

namespace irst {

namespace {

constexpr const char* kIrstKey = "SOFTWARE\\Intel\\IRST";

}  // namespace

bool IsRecognisedRelease(const std::string& version) {
    return releases::IsRecognisedIrstVersion(version);
}

int ClassifyRelease(const std::string& version) {
    return releases::ClassifyIrstVersion(version);
}

unsigned RstcliResourceId(int release) {
    const releases::IrstRelease* row = releases::FindIrstRelease(release);
    // A code with no table row has no carried rstcli build, so 0 is returned and callers fall back
    // to a standing tool.
    return row != nullptr ? row->resourceId : 0;
}

bool DetectIrstRelease(run::RunContext& ctx, bool* unreadable) {
    ctx.irstRelease = 0;
    bool ignored = false;
    // Lets both lambdas write the flag unconditionally when the caller passed no pointer.
    if (unreadable == nullptr) unreadable = &ignored;
    *unreadable = false;
    const auto notOpened = [&](const run::CRegistry& registry) {
        *unreadable = registry.m_lStatus != os::kErrorFileNotFound;
        return false;
    };
    // A value that is there but cannot be read leaves the release unknown, not absent.
    const auto read = [&](run::CRegistry& registry, const char* name, std::string* value) {
        // An absent value is not an error: the lambda returns true and recognition of the text
        // decides what follows.
        if (!registry.ReadString(name, value) && !run::IsAbsentValue(registry.m_lStatus)) {
            *unreadable = true;
            return false;
        }
        return true;
    };
    std::string version;
    {
        // The installer's own record; on 64-bit Windows 7 and 8.1 it sits in the 64-bit view.
        run::CRegistry registry(ctx.os.registry, os::kHkeyLocalMachine);
        // The OS code chooses the registry view for the first read only; the fallback read below
        // always uses the process's view.
        const bool native64 = releases::IrstRecordIn64BitView(ctx.osCode);
        const bool opened = native64 ? registry.Open64(os::kHkeyLocalMachine, kIrstKey)
                                     : registry.Open(os::kHkeyLocalMachine, kIrstKey);
        if (!opened) return notOpened(registry);
        if (!read(registry, "LastKitInstalled", &version)) return false;
        registry.Close();
    }
    if (!IsRecognisedRelease(version)) {
        // Then the "Version" value in the process's own view.
        run::CRegistry registry(ctx.os.registry, os::kHkeyLocalMachine);
        if (!registry.Open(os::kHkeyLocalMachine, kIrstKey)) return notOpened(registry);
        if (!read(registry, "Version", &version)) return false;
        registry.Close();
        if (!IsRecognisedRelease(version)) return false;
    }
    // A recognised text may still classify as 0, and true is returned all the same.
    ctx.irstRelease = ClassifyRelease(version);
    return true;
}

bool DetectIrstReleaseOrFail(run::RunContext& ctx) {
    bool unreadable = false;
    const bool recognised = DetectIrstRelease(ctx, &unreadable);
    // Only a failed open or read sets the flag, and each of those paths also returns false, so an
    // unrecognised release is never thrown for on its own.
    if (unreadable) {
        throw Failure("the installed IRST release cannot be read from HKLM\\" +
                      std::string(kIrstKey) + "; nothing is changed for it");
    }
    return recognised;
}

std::string ReleaseName(int release) {
    return releases::IrstReleaseName(release);
}

}  // namespace irst
