// rstcli's information report ("rstcli -I"), run through its batch file "cli.bat" in a folder:
// the scan runs it in the Windows directory, the operations that aim a command at a disk and the
// capture run it in a folder of their own that is removed afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace run {
struct RunContext;
}  // namespace run

namespace irst {

// How long the information run may take: a bound that a slow PC with many disks never reaches.
inline constexpr std::uint32_t kInformationRunBound = 60000;

struct InformationRun {
    enum class Outcome {
        Read,        // the run ended and its report was read (it may be empty)
        NoTool,      // no rstcli to run: no build carried for the release, none standing
        NotWritten,  // the tool or the batch file could not be written there
        NotStarted,  // the batch file could not be started
        NotEnded,    // the run did not end within its bound; text holds what it had written
    };
    Outcome outcome = Outcome::NoTool;
    std::string text;                // the report, up to its first NUL
    std::uint32_t milliseconds = 0;  // how long the run took
    // What went wrong, for the log ("" when it was read).
    std::string Why() const;
};

// Runs the information report of the installed release (ctx.irstRelease) in folder: the carried
// build written there as rstcli.exe (else standingTool, copied there unless it is that file), the
// batch file "cli.bat" written from the program's resources, both waited for until they can be
// read (at most two one-second waits), the batch started hidden with folder as the current
// directory and awaited up to kInformationRunBound, "Kcli.txt" read. A run that does not end is
// ended (its batch), and what it wrote is read as it stands. The current directory stays folder.
InformationRun RunInformationIn(run::RunContext& ctx, const std::string& folder,
                                const std::string& standingTool);

}  // namespace irst
