// The support replay: VOLKIT's operations run one after the other on one simulated PC, each on the
// state the one before it left (files, registry, the firmware's saved mode, products, services),
// with restarts between them. After every step it tells what the step changed, grouped by kind,
// and whether Windows would start, by the judge of end states.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/sim/judge.h"
#include "os/sim/machine.h"

namespace sim {

struct ReplayStep {
    bool restart = false;
    std::string commandLine;  // VOLKIT's command line (a run)
};

// The steps of the words after the runner's "--": "--" separates runs, "--restart" stands
// between two of them ("-func3 --restart -- -func0"). A run with no words is dropped; no step at
// all gives one run of "-func0".
std::vector<ReplayStep> ReplaySteps(const std::vector<std::string>& words);

// One registry value that a step changed or wrote; before or after is absent where there was no
// value, and equal where the step wrote the value it already held.
struct ValueChange {
    std::string key;   // as seen through its view: "HKLM\\SOFTWARE\\Intel\\IRST"
    std::string view;  // "32-bit", "64-bit", or "" for keys both views share
    std::string name;  // "(default)" for the default value
    std::optional<std::string> before, after;  // "REG_DWORD 3", "REG_SZ \"text\""
};

// A program a step started (or, at a restart, Windows started at logon).
struct ProgramRun {
    std::string commandLine;
    bool ended = false;
    std::uint32_t exitCode = 0;  // when ended
};

// What a step changed, grouped by kind.
struct StepEffects {
    std::string firmwareBefore, firmwareAfter;  // what the firmware starts in next
    std::vector<ValueChange> values;
    std::vector<std::string> keysCreated, keysDeleted;  // as seen through their views
    std::vector<std::string> filesWritten, filesReplaced, filesDeleted;  // Windows paths
    std::vector<ProgramRun> programs;
    std::vector<std::string> disksWiped, servicesStopped, productsRemoved, restartsAsked;
    std::vector<std::string> logLines;  // what the step appended to volkit.log
    bool Empty() const;
};

struct StepOutcome {
    ReplayStep step;
    int exitCode = 0;  // a run's exit code; 0 for a restart
    int operation = -1;
    std::size_t journalBegin = 0, journalEnd = 0;
    StepEffects effects;
    BootVerdict bootBefore, boot;
    // A run's judgement by the judge (exit code, nothing changed on a refusal, ...).
    std::vector<std::string> problems;
    std::vector<std::string> notes;     // what the replay cannot know, said at a restart
    std::optional<std::string> report;  // Diskmode.xml as the step left it, when it wrote one
    std::string logPath;                // Windows path of volkit.log
    std::string reportPath;             // Windows path of Diskmode.xml
};

// "the operation ran and did all it does", ... for VOLKIT's exit codes.
std::string ExitMeaning(int exitCode);

// The start verdict of a step in one sentence: "Windows starts with iaStorV (...)", "Windows
// starts as before, with msahci (...)", "Windows does not start: ...", "whether Windows starts is
// unknown: ...".
std::string StartSentence(const StepOutcome& outcome);

// The operation a command line names (0 to 15), or -1: the number of "-funcN" as the first word.
int OperationOf(const std::string& commandLine);

class Replay {
  public:
    Replay(Machine& machine, ProgramMain program) : machine_(machine), program_(program) {}

    // Runs one step. A run's exit code is VOLKIT's; throws as RunProgram does.
    StepOutcome Run(const ReplayStep& step);

  private:
    StepOutcome RunVolkit(const ReplayStep& step);
    StepOutcome Restart(const ReplayStep& step);
    void Summarise(const MachineState& before, StepOutcome& outcome);

    Machine& machine_;
    ProgramMain program_;
};

}  // namespace sim
