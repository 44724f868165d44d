// A program without a model of its own, as the description's "programs" section describes it:
//   "name.exe": {"durationMs": 5000 | "never", "exitCode": 0, "output": "text",
//                "outputFile": "file in the machine folder", "systemProgram": false,
//                "writes": {"C:\\path": "text"}, "exeName": "Name.exe"}
// The output goes to a ">" redirection; "writes" happen when the program ends.
#include "os/sim/core.h"
#include "os/sim/models.h"

namespace sim {

bool DescribedProgramModel(const Core& core, const std::string& program,
                           ModelRegistry::Program* out) {
    const auto& programs = core.Described().programs;
    const auto it = programs.find(ModelRegistry::Key(program));
    if (it == programs.end()) return false;
    const DescribedProgram described = it->second;
    out->systemProgram = described.systemProgram;
    out->model = [described](ProgramCall& call) {
        ProgramResult r;
        r.neverEnds = described.duration.never;
        if (!r.neverEnds) r.durationMs = described.duration.ms;
        r.exitCode = described.exitCode;
        if (described.output) r.output = *described.output;
        if (described.outputFile) r.output = call.machine.MachineFile(*described.outputFile);
        r.exeName = described.exeName;
        if (!described.writes.empty()) {
            Core* machine = &call.machine;
            const auto writes = described.writes;
            r.atEnd = [machine, writes] {
                for (const auto& [path, content] : writes) machine->WriteFile(path, content, false);
            };
        }
        return r;
    };
    return true;
}

}  // namespace sim
