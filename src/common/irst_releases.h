// The IRST releases VOLKIT knows (the rows of irst_releases.def): recognition and classification
// of a version text, the rstcli build carried for a release, and how its rstcli names a disk.
#pragma once

#include <string>
#include <string_view>

namespace releases {

// How a release's rstcli names a disk on its command lines.
enum class DiskNaming {
    Port,      // 0-PORT-0-0, the port form is ignored
    PortForm,  // the port placed by its form: 0-P-0-0, 0-0-P-0, 0-0-0-P (15.2)
    WholeId,   // the whole identifier as the report lists it (15.5, 15.7)
};

struct IrstRelease {
    std::string_view prefix;  // "14.8."
    int code;                 // 148; 0 for a recognised release without a code
    std::string_view build;   // the rstcli build carried, "" none
    unsigned resourceId;      // its BINARY resource id, 0 none
    DiskNaming naming;
};

// The row of a release code (the first with that code), nullptr when none.
const IrstRelease* FindIrstRelease(int code);
// True when the version text holds any known prefix.
bool IsRecognisedIrstVersion(std::string_view version);
// The code of the first row whose prefix occurs in the text; 0 when none does.
int ClassifyIrstVersion(std::string_view version);
// "14.8", "11.5"; "none" for 0.
std::string IrstReleaseName(int code);
// How the release names a disk (Port for a code without a row).
DiskNaming DiskNamingOf(int code);

}  // namespace releases
