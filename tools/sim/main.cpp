// volkit-sim: runs VOLKIT on a simulated PC and tells what it did, what it changed and whether
// Windows would still start.
//
//   volkit-sim [--machine DIR] [--root DIR] [--keep] [--log] [--json] [-- STEPS]
//   volkit-sim --help | --version
//
// DIR of --machine holds machine.json (default: the bundled examples/default; a folder written by
// volkit-capture replays that PC). Files land under the --root folder (drive C: is <root>/C),
// which stays. Without it a fresh temporary folder is used and removed at the end, unless --keep
// keeps it. STEPS are VOLKIT command lines separated by "--", with "--restart" between two of
// them for a restart: "-- -func3 --restart -- -func0". Without STEPS it runs "-func0".
//
// For every step it prints the journal (without the log's lines; --log prints them after it),
// the summary of what changed, whether Windows would start, the exit code and its meaning, and
// the report a scan wrote. --json prints all of it as one JSON document instead (its keys are
// described in examples/README.md). The replay stops at a restart after which Windows would not
// start.
//
// Exit codes: that of the first step that did not end with 0, else 0 (VOLKIT's own: 1 failed,
// 2 refused); 64 a usage error of the runner; 65 a machine description that cannot be used; 70 a
// run the simulator had to stop.
#include <cstdio>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/volkit_app.h"
#include "os/sim/core.h"
#include "os/sim/machine.h"
#include "os/sim/replay.h"
#include "volkit_version.h"

namespace {

using Json = nlohmann::ordered_json;

// The runner's own exit codes lie outside VOLKIT's 0, 1 and 2, so a caller can tell a runner
// failure from a VOLKIT result.
constexpr int kExitUsage = 64;
constexpr int kExitBadMachine = 65;
constexpr int kExitStopped = 70;

constexpr const char* kUsage =
    "usage: volkit-sim [--machine DIR] [--root DIR] [--keep] [--log] [--json] [-- STEPS]\n"
    "       volkit-sim --help | --version\n";

// The usage text goes to standard error and ends with 64, so a malformed command line never passes
// for a VOLKIT exit code.
int Usage() {
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Help goes to standard output and ends with 0, because asking for help is not an error.
int Help() {
    std::fputs(kUsage, stdout);
    std::fputs(
        "Runs VOLKIT on a simulated PC and prints every effect, what changed and whether Windows\n"
        "would still start.\n"
        "  --machine DIR  the machine folder (machine.json): an example or a volkit-capture\n"
        "                 folder; default: examples/default\n"
        "  --root DIR     where the machine's drives live (kept); default: a temporary folder,\n"
        "                 removed at the end\n"
        "  --keep         keeps the temporary folder\n"
        "  --log          prints each step's lines of volkit.log after its journal\n"
        "  --json         prints one JSON document (examples/README.md describes its keys)\n"
        "  STEPS          VOLKIT command lines separated by \"--\"; \"--restart\" between two\n"
        "                 restarts the PC: -- -func3 --restart -- -func0 (default: -func0)\n"
        "Exit code: that of the first step that did not end with 0, else 0; 64 usage, 65 a\n"
        "machine that cannot be used, 70 a run the simulator had to stop.\n",
        stdout);
    return 0;
}

// Removes a temporary root when the runner ends, unless it is to be kept.
struct TemporaryRoot {
    // Stays empty until --root sets it; otherwise main fills it with a fresh temporary folder
    // before the machine is loaded.
    std::string path;
    // Set only by main for a temporary folder without --keep, so a folder named by --root is never
    // removed.
    bool remove = false;
    // Runs on every return from main after root exists, including the 65 and 70 error paths, so a
    // temporary folder is removed even when loading or replaying fails.
    ~TemporaryRoot() {
        if (remove) sim::RemoveTree(path);
    }
};

struct Options {
    // The default comes from the build's VOLKIT_DEFAULT_MACHINE setting.
    std::string machineDir = VOLKIT_DEFAULT_MACHINE;
    bool keep = false;
    bool log = false;
    bool json = false;
    // Every argument after the first "--", kept unparsed for sim::ReplaySteps.
    std::vector<std::string> stepWords;
};

// ---------------------------------------------------------------------------------------------
// Text.

bool IsLogAppend(const sim::JournalEntry& e, const std::string& logPath) {
    // A journal entry counts as a line added to the log when it is a "file.append" with no "by"
    // and its detail starts with the log's path followed by " (". rfind(..., 0) == 0 is a prefix
    // test, and upper-casing both sides makes the path match without regard to case.
    return e.kind == "file.append" && e.by.empty() &&
           sim::UpperText(e.detail).rfind(sim::UpperText(logPath) + " (", 0) == 0;
}

void PrintList(const char* title, const std::vector<std::string>& items) {
    // An empty list prints nothing, not even its title, so the summary shows only the kinds of
    // change that happened.
    if (items.empty()) return;
    std::printf("%s:\n", title);
    for (const std::string& item : items) std::printf("  %s\n", item.c_str());
}

std::string Shown(const std::optional<std::string>& value) {
    // An absent value prints as "(none)", so a newly created value reads "(none) -> 1".
    return value ? *value : "(none)";
}

void PrintSummary(const sim::StepOutcome& o) {
    const sim::StepEffects& e = o.effects;
    std::printf("== summary\n");
    // The firmware line is printed in both cases, so every summary states the saved SATA mode.
    if (e.firmwareBefore != e.firmwareAfter) {
        std::printf("firmware's saved SATA mode: %s -> %s\n", e.firmwareBefore.c_str(),
                    e.firmwareAfter.c_str());
    } else {
        std::printf("firmware's saved SATA mode: %s (unchanged)\n", e.firmwareAfter.c_str());
    }
    if (!e.values.empty()) {
        std::printf("registry values:\n");
        for (const sim::ValueChange& v : e.values) {
            // The view tag appears only when the change names a registry view.
            const std::string view = v.view.empty() ? "" : " [" + v.view + " view]";
            // Equal before and after means the value was written with the data it already had. It
            // is still listed, so a rewrite stays visible.
            if (v.before == v.after) {
                std::printf("  %s%s %s: %s (written again, unchanged)\n", v.key.c_str(),
                            view.c_str(), v.name.c_str(), Shown(v.after).c_str());
            } else {
                std::printf("  %s%s %s: %s -> %s\n", v.key.c_str(), view.c_str(), v.name.c_str(),
                            Shown(v.before).c_str(), Shown(v.after).c_str());
            }
        }
    }
    PrintList("registry keys created", e.keysCreated);
    PrintList("registry keys deleted", e.keysDeleted);
    PrintList("files written", e.filesWritten);
    PrintList("files replaced", e.filesReplaced);
    PrintList("files deleted", e.filesDeleted);
    if (!e.programs.empty()) {
        std::printf("programs started:\n");
        for (const sim::ProgramRun& p : e.programs) {
            std::printf(
                "  %s: %s\n", p.commandLine.c_str(),
                p.ended ? ("exit code " + std::to_string(p.exitCode)).c_str() : "still running");
        }
    }
    PrintList("disks wiped", e.disksWiped);
    PrintList("services stopped", e.servicesStopped);
    PrintList("products removed", e.productsRemoved);
    PrintList("restarts asked for", e.restartsAsked);
    // "nothing changed" depends only on the effects. Judged problems and notes still print after
    // it.
    if (e.Empty()) std::printf("nothing changed\n");
    PrintList("judged", o.problems);
    PrintList("note", o.notes);
    std::printf("== would Windows start: %s\n", sim::StartSentence(o).c_str());
}

void PrintStep(sim::Machine& machine, const sim::StepOutcome& o, std::size_t number, bool log) {
    const std::vector<sim::JournalEntry>& journal = machine.Journal();
    // The log appends in the step's slice [journalBegin, journalEnd) are counted first, so the
    // journal header can say how many lines it leaves out before any entry is printed.
    std::size_t logAppends = 0;
    for (std::size_t i = o.journalBegin; i < o.journalEnd; ++i)
        logAppends += IsLogAppend(journal[i], o.logPath) ? 1 : 0;
    // A restart step has no command line, so its header names only the restart.
    if (o.step.restart) {
        std::printf("== step %zu: restart\n", number);
    } else {
        std::printf("== step %zu: VOLKIT.exe %s\n", number, o.step.commandLine.c_str());
    }
    std::printf("== journal");
    if (logAppends != 0)
        std::printf(" (the %zu lines added to the log are left out; --log prints them)",
                    logAppends);
    std::printf("\n");
    // The log appends are left out here; their text reaches the output only through
    // effects.logLines with --log.
    for (std::size_t i = o.journalBegin; i < o.journalEnd; ++i) {
        if (!IsLogAppend(journal[i], o.logPath))
            std::fputs(sim::JournalLines(journal[i]).c_str(), stdout);
    }
    if (log && !o.effects.logLines.empty()) {
        std::printf("== the log's lines: %s\n", o.logPath.c_str());
        for (const std::string& line : o.effects.logLines) std::printf("%s\n", line.c_str());
    }
    PrintSummary(o);
    // Only a run step has an exit code; a restart step prints none.
    if (!o.step.restart)
        std::printf("== exit code %d: %s\n", o.exitCode, sim::ExitMeaning(o.exitCode).c_str());
    if (o.report) {
        std::printf("== %s\n%s", o.reportPath.c_str(), o.report->c_str());
        // The report is printed as written. A newline is added only when its last character is not
        // one, so the next "==" header starts on its own line.
        if (!o.report->empty() && o.report->back() != '\n') std::printf("\n");
    }
}

// ---------------------------------------------------------------------------------------------
// JSON.

Json Optional(const std::optional<std::string>& value) {
    // Null marks a value that did not exist, which keeps it apart from an empty string.
    return value ? Json(*value) : Json(nullptr);
}

Json BootJson(const sim::BootVerdict& boot) {
    // Any verdict other than Starts or DoesNotStart is written as "unknown".
    const char* kind = boot.kind == sim::BootVerdict::Kind::Starts         ? "starts"
                       : boot.kind == sim::BootVerdict::Kind::DoesNotStart ? "does not start"
                                                                           : "unknown";
    return Json{
        {"verdict", kind}, {"mode", boot.mode}, {"release", boot.release}, {"detail", boot.detail}};
}

Json StepJson(sim::Machine& machine, const sim::StepOutcome& o) {
    const sim::StepEffects& e = o.effects;
    Json step;
    // exitCode and exitMeaning appear only for run steps, matching the text output.
    step["kind"] = o.step.restart ? "restart" : "run";
    if (!o.step.restart) {
        step["commandLine"] = o.step.commandLine;
        step["exitCode"] = o.exitCode;
        step["exitMeaning"] = sim::ExitMeaning(o.exitCode);
    }
    Json journal = Json::array();
    const std::vector<sim::JournalEntry>& entries = machine.Journal();
    for (std::size_t i = o.journalBegin; i < o.journalEnd; ++i) {
        const sim::JournalEntry& j = entries[i];
        // This is the same filter as the text journal; the log's lines appear under summary.log
        // instead.
        if (IsLogAppend(j, o.logPath)) continue;
        journal.push_back(
            Json{{"t", j.timeMs}, {"kind", j.kind}, {"detail", j.detail}, {"by", j.by}});
    }
    step["journal"] = journal;
    Json values = Json::array();
    for (const sim::ValueChange& v : e.values) {
        values.push_back(Json{{"key", v.key},
                              {"view", v.view},
                              {"name", v.name},
                              {"before", Optional(v.before)},
                              {"after", Optional(v.after)}});
    }
    Json programs = Json::array();
    for (const sim::ProgramRun& p : e.programs) {
        programs.push_back(Json{{"commandLine", p.commandLine},
                                {"exitCode", p.ended ? Json(p.exitCode) : Json(nullptr)}});
    }
    step["summary"] = Json{{"firmware", {{"before", e.firmwareBefore}, {"after", e.firmwareAfter}}},
                           {"registryValues", values},
                           {"keysCreated", e.keysCreated},
                           {"keysDeleted", e.keysDeleted},
                           {"filesWritten", e.filesWritten},
                           {"filesReplaced", e.filesReplaced},
                           {"filesDeleted", e.filesDeleted},
                           {"programs", programs},
                           {"disksWiped", e.disksWiped},
                           {"servicesStopped", e.servicesStopped},
                           {"productsRemoved", e.productsRemoved},
                           {"restartsAsked", e.restartsAsked},
                           {"log", e.logLines},
                           {"judged", o.problems},
                           {"notes", o.notes}};
    step["start"] = BootJson(o.boot);
    // The "start" object holds the verdict after the step, the printed sentence, and under
    // "before" the verdict from before the step.
    step["start"]["sentence"] = sim::StartSentence(o);
    step["start"]["before"] = BootJson(o.bootBefore);
    step["report"] = Optional(o.report);
    return step;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    TemporaryRoot root;
    // Arguments are read left to right. The first "--" ends the options, and every word after it
    // is a step word, even one that looks like an option.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            options.stepWords.assign(argv + i + 1, argv + argc);
            break;
        }
        // --help and --version return at once, before any folder is created, and the arguments
        // after them are ignored.
        if (arg == "--help" || arg == "-h") return Help();
        if (arg == "--version") {
            std::printf("volkit-sim %s\n", VOLKIT_VERSION_TEXT);
            return 0;
        }
        if (arg == "--keep") {
            options.keep = true;
        } else if (arg == "--log") {
            options.log = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if ((arg == "--machine" || arg == "--root") && i + 1 < argc) {
            (arg == "--machine" ? options.machineDir : root.path) = argv[++i];
        } else {
            return Usage();
        }
    }
    // The steps are parsed before the root folder is created or the machine is loaded.
    const std::vector<sim::ReplayStep> steps = sim::ReplaySteps(options.stepWords);

    std::unique_ptr<sim::Machine> machine;
    try {
        // A temporary folder is made only when --root was not given. remove is set before Load, so
        // the destructor still removes the folder when Load throws.
        if (root.path.empty()) {
            root.path = sim::MakeTemporaryRoot();
            root.remove = !options.keep;
        }
        // A failure to create the folder or to load the machine description ends with 65.
        machine = sim::Machine::Load(options.machineDir, root.path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "volkit-sim: %s\n", e.what());
        return kExitBadMachine;
    }

    // A captured machine says what captured it, when, and what it could not capture as it was.
    const std::optional<sim::CaptureRecord>& capture = machine->GetCore().Described().capture;
    // The document is built in both modes but printed only with --json. In text mode its machine
    // and capture facts are printed as lines instead.
    Json document;
    document["machine"] = options.machineDir;
    document["root"] = root.path;
    document["rootRemoved"] = root.remove;
    if (capture) {
        document["capture"] = Json{{"program", capture->program},
                                   {"version", capture->version},
                                   {"time", capture->time},
                                   {"serialsMasked", capture->serialsMasked},
                                   {"notes", capture->notes}};
    }
    if (!options.json) {
        std::printf("== machine %s, root %s%s\n", options.machineDir.c_str(), root.path.c_str(),
                    root.remove ? " (removed at the end; --keep keeps it)" : "");
        if (capture) {
            std::printf("== captured by %s %s at %s%s\n", capture->program.c_str(),
                        capture->version.c_str(), capture->time.c_str(),
                        capture->serialsMasked ? ", serial numbers masked" : "");
            for (const std::string& note : capture->notes)
                std::printf("== capture note: %s\n", note.c_str());
        }
    }

    // exitCode keeps the first nonzero step result. For steps that exit 0, 2, 1, the runner
    // returns 2.
    int exitCode = 0;
    // Becomes true only after a restart step whose verdict is DoesNotStart. That ends the loop,
    // and the remaining steps are skipped.
    bool stopped = false;
    Json jsonSteps = Json::array();
    try {
        sim::Replay replay(*machine, app::VolkitMain);
        for (std::size_t i = 0; i < steps.size() && !stopped; ++i) {
            const sim::StepOutcome outcome = replay.Run(steps[i]);
            if (exitCode == 0) exitCode = outcome.exitCode;
            // A run step never stops the replay, and neither does an "unknown" boot verdict.
            stopped =
                outcome.step.restart && outcome.boot.kind == sim::BootVerdict::Kind::DoesNotStart;
            if (options.json) {
                jsonSteps.push_back(StepJson(*machine, outcome));
            } else {
                PrintStep(*machine, outcome, i + 1, options.log);
            }
            // The message is printed only when steps remain to be skipped, and only in text mode.
            // JSON reports the same fact as stoppedAtRestart.
            if (stopped && i + 1 < steps.size() && !options.json)
                std::printf("== the replay stops here: Windows would not start\n");
        }
    } catch (const std::exception& e) {
        // Standard output is flushed first, so the steps already printed appear before the error
        // message when both streams share a terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "volkit-sim: %s\n", e.what());
        return kExitStopped;
    }
    if (options.json) {
        document["steps"] = jsonSteps;
        document["stoppedAtRestart"] = stopped;
        document["exitCode"] = exitCode;
        // Texts that are not UTF-8 (bytes a captured PC gave) show U+FFFD where they do not fit.
        std::printf("%s\n", document.dump(2, ' ', false, Json::error_handler_t::replace).c_str());
    } else {
        // The path is in Windows form on the simulated machine. The host path is added only when
        // the root is kept, since a removed root leaves nothing to open.
        const std::string log = machine->GetCore().ProgramDirectory() + "\\volkit.log";
        if (machine->ReadFile(log)) {
            std::printf("== the log: %s", log.c_str());
            if (!root.remove) std::printf(" (%s)", machine->HostPath(log).c_str());
            std::printf("\n");
        }
        // The replay's exit code is printed only for two or more steps; a single step has already
        // shown its own.
        if (steps.size() > 1) std::printf("== exit code of the replay %d\n", exitCode);
    }
    // The process exit code is the same in text and JSON modes.
    return exitCode;
}
