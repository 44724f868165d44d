// The judge of a run: it looks at the simulated PC's end state and the exit code alone, never at
// another run, and says whether the state is one VOLKIT may leave:
//   - the firmware's saved SATA mode and the driver values that will be in force at the next start
//     agree: a run that switched the mode leaves the drivers that mode starts with on the release,
//     and a run never breaks a start that worked before it;
//   - exit code 0 means that everything the operation does happened;
//   - exit code 2 means that nothing changed at all;
//   - no file is left half-written.
// The fault sweep, the clean runs of the example machines and the support replay all use it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "os/sim/core.h"

namespace sim {

// What a run is judged against: the machine as it stood before the run.
struct MachineState {
    std::map<std::string, RegKey> registry;
    // Every file and folder under the machine's root but the log, by host path below the root;
    // a folder's content is "<folder>".
    std::map<std::string, std::string> files;
    std::string firmwareMode;  // "IDE", "AHCI", "RAID": what the firmware starts in next
    std::size_t journalSize = 0;
    std::uint64_t timeMs = 0;
    std::set<std::uint32_t> pids;
};
MachineState CaptureState(Core& core);

// Would Windows start: the firmware's mode at the next start against the driver values then in
// force.
struct BootVerdict {
    enum class Kind { Starts, DoesNotStart, Unknown };
    Kind kind = Kind::Unknown;
    std::string mode;     // the mode the firmware starts in
    std::string release;  // the Windows release, by name
    // Starts: the driver Windows starts its disk with ("iaStorV", "storahci", "Windows' own IDE
    // drivers"); DoesNotStart: what is missing; Unknown: why it cannot be told.
    std::string detail;
    std::string Text() const;  // one sentence
};
BootVerdict JudgeBoot(Core& core, const std::map<std::string, RegKey>& registry,
                      const std::string& mode);

struct Verdict {
    bool allowed = true;
    std::vector<std::string> problems;  // why not, one a line
    bool changed = false;               // anything at all changed
    BootVerdict bootBefore;
    BootVerdict boot;
};

// Judges a run of an operation (0 to 15; -1 for a line that names none) that ended with exitCode,
// against the state captured before it.
Verdict JudgeRun(Core& core, const MachineState& before, int operation, int exitCode);

// The release code of the simulated Windows, as VOLKIT's detection gives it (0: not recognised).
std::uint8_t WindowsReleaseCode(Core& core);

}  // namespace sim
