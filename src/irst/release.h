// The installed IRST release and deployment of the matching rstcli build.
#pragma once

#include <string>

namespace run {
struct RunContext;
}  // namespace run

namespace irst {

// Reads the installed release from the registry and sets ctx.irstRelease. True when a text was
// recognised (even with code 0). *unreadable (when given) tells whether a key could not be opened,
// or a value read, for another reason than its absence: the release is then unknown rather than
// absent.
bool DetectIrstRelease(run::RunContext& ctx, bool* unreadable = nullptr);
// DetectIrstRelease for an operation that acts on the release (the IRST removal, RAID creation,
// acceleration): raises Failure when the release is unknown because the registry could
// not be read, so that nothing is done for a release taken for another or for none.
bool DetectIrstReleaseOrFail(run::RunContext& ctx);
// Recognition and classification of a version text: true when any known prefix occurs; the code
// of the first classification row that occurs (0 when none).
bool IsRecognisedRelease(const std::string& version);
int ClassifyRelease(const std::string& version);
// The release a code stands for, for the log: "14.8", "11.5"; "none" for 0.
std::string ReleaseName(int release);
// The BINARY resource id of the rstcli build for a release code, 0 when none is carried.
unsigned RstcliResourceId(int release);

}  // namespace irst
