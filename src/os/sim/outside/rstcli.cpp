// rstcli.exe on the simulated PC. What it does comes from the description's "programs" section:
//     "rstcli": {"report": "rstcli_report.txt", "durationMs": 800,
//                "failFirstRuns": 2, "exitCodes": [0, 1, 0]}
// "-I" prints the named report file of the machine folder (to the ">" redirection of the batch
// file that runs it); "outputFile" names such a file too, and "output" gives the report's text
// itself. Any other command prints nothing. Every call is journaled as
// "rstcli.call" with its arguments as they stand, so that tests can assert on the commands.
// The program runs durationMs (default 500 ms; "never": it hangs) and ends with exit code 0,
// except: the n-th run (counted from 1 over every run on the machine) ends with the n-th number of
// "exitCodes" when the list has one, and the first "failFirstRuns" runs end with exit code 1. A run
// that ends with another exit code than 0 prints nothing.
#include <string>

#include "common/text.h"
#include "os/sim/models.h"

namespace sim {
namespace {

constexpr std::uint64_t kDefaultDurationMs = 500;

struct RstcliState {
    std::uint64_t runs = 0;
};

// The exit code of the run with the given number (from 1).
std::uint32_t ExitCodeOfRun(const RstcliRecord& settings, std::uint64_t run) {
    std::uint32_t code = 0;
    if (run <= settings.exitCodes.size()) code = settings.exitCodes[run - 1];
    if (run <= settings.failFirstRuns) code = 1;
    return code;
}

bool AsksForInformation(const ProgramCall& call) {
    for (const std::string& argument : call.arguments) {
        if (argument == "-I" || argument == "-i" || argument == "--information") return true;
    }
    return false;
}

}  // namespace

void RegisterRstcliModels(ModelRegistry& models) {
    models.AddProgram("rstcli", [](ProgramCall& call) {
        call.machine.Record("rstcli.call", call.argumentText);
        const std::uint64_t run = ++call.machine.State<RstcliState>().runs;
        ProgramResult result;
        result.durationMs = kDefaultDurationMs;
        if (const std::optional<RstcliRecord>& settings = call.machine.Described().rstcli) {
            result.neverEnds = settings->duration.never;  // an rstcli that hangs
            result.durationMs = settings->duration.ms;
            result.exitCode = ExitCodeOfRun(*settings, run);
            if (result.exitCode == 0 && AsksForInformation(call)) {
                if (settings->output) {
                    result.output = *settings->output;
                } else if (settings->reportFile) {
                    result.output = call.machine.MachineFile(*settings->reportFile);
                }
            }
        }
        return result;
    });
}

}  // namespace sim
