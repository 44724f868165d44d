// RAID 0 and RAID 1 volume creation through rstcli's create mode (operations 11, 12 and 15).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace run {
struct RunContext;
}  // namespace run

namespace irst {

// Every volume created here receives this name; the report recognises it later.
inline constexpr std::string_view kNewVolumeName = "VolumeWithData";

// The argument that lists the disks holds at most this many characters.
inline constexpr std::size_t kRaidArgumentLimit = 19;

// A create command and the disks it names, in order: the first keeps its data (rstcli creates the
// volume from it), every further disk is overwritten.
struct RaidCreate {
    std::string command;
    std::vector<std::string> disks;
};

// The create command that follows the tool path (it begins with a blank), for RAID level 0 or 1,
// the IRST release code and the argument that lists the disks:
// - full-id releases (15.5, 15.7): first disk id, "_", one more character, then the further disk
// ids
//   separated by "," (RAID 0), or the second disk id up to the first "," (RAID 1);
// - other releases: port, separator, form, then for RAID 0 any number of further
//   "separator port separator form" groups, for RAID 1 a separator and the second port (the text up
//   to the first "," or the end), optionally followed by "," and the second disk's form. Forms are
//   digit runs and count for release 15.2 only, where a RAID 1 second disk without its form takes
//   the second place (0-0-PORT-0).
// Every disk id must have the form of one: digit runs joined by single "-" (0-1-0-0) or a port
// number alone for full ids, a port number for ports. Raises Refusal for any other id, when the
// argument ends before its grammar is complete, when a 15.2 form is not 1, 2 or 3, or when
// a RAID 1 request names no second disk.
RaidCreate PlanRaidCreate(int raidLevel, int release, std::string_view argument);
std::string BuildRaidCreateCommand(int raidLevel, int release, std::string_view argument);

// Deploys rstcli to the Windows directory and starts the create command there. Returns once rstcli
// has been started: true, or false when the tool could not be written or started. Raises Refusal
// (before anything is written or started) for a bad argument.
bool CreateRaidVolume(run::RunContext& ctx, int raidLevel, const std::string& argument);

}  // namespace irst
