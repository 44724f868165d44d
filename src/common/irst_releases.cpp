/*
 * Looks up the IRST release rows, expanded from irst_releases.def into a constant array, either by
 * release code or by a prefix found anywhere in a version text. In both lookups the first matching
 * row wins, so the row order of the def file decides between overlapping prefixes or repeated
 * codes.
 */
#include "common/irst_releases.h"

#include <array>

#include "common/text.h"

namespace releases {

namespace {

constexpr IrstRelease kRows[] = {
#define VOLKIT_IRST_RELEASE(prefix, code, build, resource, naming) \
    {prefix, code, build, resource, DiskNaming::naming},
#include "common/irst_releases.def"
#undef VOLKIT_IRST_RELEASE
};

}  // namespace

const IrstRelease* FindIrstRelease(int code) {
    // Code 0 means "no code", so a row whose code is 0 is never returned here, and
    // IrstReleaseName(0) gives "none".
    if (code == 0) return nullptr;
    for (const IrstRelease& row : kRows)
        if (row.code == code) return &row;
    return nullptr;
}

bool IsRecognisedIrstVersion(std::string_view version) {
    for (const IrstRelease& row : kRows)
        if (text::Contains(version, row.prefix)) return true;
    return false;
}

int ClassifyIrstVersion(std::string_view version) {
    for (const IrstRelease& row : kRows)
        if (text::Contains(version, row.prefix)) return row.code;
    return 0;
}

std::string IrstReleaseName(int code) {
    const IrstRelease* row = FindIrstRelease(code);
    if (row == nullptr) return code == 0 ? "none" : "code " + text::Decimal(code);
    std::string_view prefix = row->prefix;
    // The prefix "14.8." is shown as "14.8"; a code without a row, say 7, gives "code 7".
    if (!prefix.empty() && prefix.back() == '.') prefix.remove_suffix(1);
    return std::string(prefix);
}

DiskNaming DiskNamingOf(int code) {
    const IrstRelease* row = FindIrstRelease(code);
    return row != nullptr ? row->naming : DiskNaming::Port;
}

}  // namespace releases
