/*
 * Replays a list of steps on the simulated machine: each step either runs VOLKIT with a command
 * line or restarts the PC, and each yields a StepOutcome saying what changed. Every step captures
 * the machine state, notes where the journal stands, acts, and then Summarise compares the
 * registry and files with the capture. Summarise also reads the journal entries the step added for
 * disk wipes, service stops, product removals, restart requests, log lines and report writes. A
 * restart first lets the clock run for a minute and then picks the firmware mode and boot verdict.
 * If Windows starts, it ends the old session's programs, starts services again and runs the Run
 * and RunOnce values. ReplaySteps builds the steps from command-line words, and OperationOf and
 * ExitMeaning read the command lines and exit codes.
 */
#include "os/sim/replay.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/text.h"
#include "os/sim/core.h"
#include "os/sim/models.h"

namespace sim {

namespace {

// How long the PC runs on after the last step before it restarts: what the programs that step
// started do within it happens before the restart.
constexpr std::uint64_t kBeforeRestartMs = 60 * 1000;

// Both paths are relative to HKLM\SOFTWARE.
constexpr const char* kRunOncePath = "Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kRunPath = "Microsoft\\Windows\\CurrentVersion\\Run";

// A stored key path as a program sees it, with the view it is seen through.
std::pair<std::string, std::string> Viewed(const Core& core, const std::string& stored) {
    // Off a 64-bit machine, or outside HKLM\SOFTWARE, the path is returned with no view. The 13 is
    // the length of "HKLM\SOFTWARE", and the size checks stop "HKLM\SOFTWAREX" from matching.
    // "HKLM\SOFTWARE\WOW6432Node\Intel" becomes {"HKLM\SOFTWARE\Intel", "32-bit"}, and other
    // SOFTWARE paths become the 64-bit view.
    const std::string upper = UpperText(stored);
    const std::string wow = "HKLM\\SOFTWARE\\WOW6432NODE";
    const bool software =
        text::StartsWith(upper, "HKLM\\SOFTWARE") && (upper.size() == 13 || upper[13] == '\\');
    if (!core.is64Bit || !software) return {stored, ""};
    if (text::StartsWith(upper, wow) && (upper.size() == wow.size() || upper[wow.size()] == '\\'))
        return {stored.substr(0, 13) + stored.substr(wow.size()), "32-bit"};
    return {stored, "64-bit"};
}

std::string WithView(const std::pair<std::string, std::string>& viewed) {
    // For example "HKLM\SOFTWARE\Intel [32-bit view]".
    return viewed.second.empty() ? viewed.first : viewed.first + " [" + viewed.second + " view]";
}

// "C/VOLKIT/Diskmode.xml" below the machine's root as the Windows path "C:\VOLKIT\Diskmode.xml".
std::string WindowsPath(const std::string& relative) {
    std::string path = relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    const std::size_t slash = path.find('\\');
    // A drive alone, such as "C", becomes "C:\".
    if (slash == std::string::npos) return path + ":\\";
    return path.substr(0, slash) + ":" + path.substr(slash);
}

// Walks the union of the upper-cased key paths in both snapshots, and a side that lacks a key
// stands in as an empty key. Every value of a created key therefore shows with no before, and
// every value of a deleted key with no after. The path shown comes from the after snapshot when
// the key still exists. Values are compared as whole RegValues, and the name shown prefers the
// after side.
void DiffRegistry(const Core& core, const std::map<std::string, RegKey>& before,
                  const std::map<std::string, RegKey>& after, StepEffects& effects) {
    static const RegKey kNone;
    std::set<std::string> keys;
    for (const auto& [path, key] : before) keys.insert(path);
    for (const auto& [path, key] : after) keys.insert(path);
    for (const std::string& path : keys) {
        const auto b = before.find(path);
        const auto a = after.find(path);
        const RegKey& was = b == before.end() ? kNone : b->second;
        const RegKey& is = a == after.end() ? kNone : a->second;
        const auto viewed = Viewed(core, a == after.end() ? was.path : is.path);
        if (b == before.end()) effects.keysCreated.push_back(WithView(viewed));
        if (a == after.end()) effects.keysDeleted.push_back(WithView(viewed));
        if (was.values == is.values) continue;
        std::set<std::string> names;
        for (const auto& [name, value] : was.values) names.insert(name);
        for (const auto& [name, value] : is.values) names.insert(name);
        for (const std::string& name : names) {
            const auto vb = was.values.find(name);
            const auto va = is.values.find(name);
            if (vb != was.values.end() && va != is.values.end() && vb->second == va->second)
                continue;
            ValueChange change;
            change.key = viewed.first;
            change.view = viewed.second;
            const RegValue& any = va != is.values.end() ? va->second : vb->second;
            change.name = any.name.empty() ? "(default)" : any.name;
            if (vb != was.values.end()) change.before = DescribeValue(vb->second);
            if (va != is.values.end()) change.after = DescribeValue(va->second);
            effects.values.push_back(change);
        }
    }
}

// Values the step wrote with the value they already held: shown too, as written again.
void RewrittenValues(const Core& core, std::size_t begin, std::size_t end, StepEffects& effects) {
    // Seeded with the changes already reported, compared upper-cased by key, view and name, so no
    // value is listed twice.
    std::set<std::pair<std::string, std::string>> shown;
    for (const ValueChange& v : effects.values)
        shown.insert({UpperText(v.key + "|" + v.view), UpperText(v.name)});
    for (std::size_t i = begin; i < end; ++i) {
        const JournalEntry& e = core.journal[i];
        if (e.kind != "registry.set") continue;
        // "<key path> <name> = <value>[ [NN-bit view]]": the key is the longest known key path
        // that the text begins with.
        const std::size_t equals = e.detail.find(" = ");
        if (equals == std::string::npos) continue;
        const std::string left = e.detail.substr(0, equals);
        const std::string upper = UpperText(left);
        // Tries split points from the rightmost space leftwards, so the longest existing key wins.
        // For "HKLM\SOFTWARE\A B Start" it tries key "...\A B" with name "Start", then key "...\A"
        // with name "B Start". The lookup uses the registry as it is after the step.
        for (std::size_t space = left.rfind(' '); space != std::string::npos && space > 0;
             space = left.rfind(' ', space - 1)) {
            const auto key = core.registry.find(upper.substr(0, space));
            if (key == core.registry.end()) continue;
            std::string name = left.substr(space + 1);
            const auto value = key->second.values.find(UpperText(name == "(default)" ? "" : name));
            // The first key found decides: if the value is gone by now, for example deleted later
            // in the step, the entry is skipped.
            if (value == key->second.values.end()) break;
            const auto viewed = Viewed(core, key->second.path);
            if (!shown.insert({UpperText(viewed.first + "|" + viewed.second), UpperText(name)})
                     .second)
                break;
            ValueChange change;
            change.key = viewed.first;
            change.view = viewed.second;
            change.name = name;
            // Before and after are the same current value, which marks the value as written again.
            change.before = change.after = DescribeValue(value->second);
            effects.values.push_back(change);
            break;
        }
    }
}

void DiffFiles(const std::map<std::string, std::string>& before,
               const std::map<std::string, std::string>& after, StepEffects& effects) {
    const auto shown = [](const std::string& relative, const std::string& content) {
        return WindowsPath(relative) + (content == "<folder>" ? "\\ (folder)" : "");
    };
    for (const auto& [path, content] : after) {
        const auto b = before.find(path);
        if (b == before.end()) {
            effects.filesWritten.push_back(shown(path, content));
        } else if (b->second != content) {
            effects.filesReplaced.push_back(shown(path, content));
        }
    }
    for (const auto& [path, content] : before) {
        if (after.count(path) == 0) effects.filesDeleted.push_back(shown(path, content));
    }
}

// The lines of the texts appended to the log within the entries.
std::vector<std::string> LogLines(const std::vector<JournalEntry>& journal, std::size_t begin,
                                  std::size_t end, const std::string& logPath) {
    // Takes only "file.append" entries with an empty by whose detail begins, ignoring case, with
    // "<logPath> (". The text after the first "):" is split at newlines, with one leading space or
    // newline skipped and a trailing CR removed. "...volkit.log (5 bytes): a\r\nb" gives "a" and
    // "b", and a final newline adds no empty line.
    std::vector<std::string> lines;
    const std::string prefix = logPath + " (";
    for (std::size_t i = begin; i < end; ++i) {
        const JournalEntry& e = journal[i];
        if (e.kind != "file.append" || !e.by.empty() ||
            !text::StartsWith(UpperText(e.detail), UpperText(prefix)))
            continue;
        const std::size_t colon = e.detail.find("):");
        if (colon == std::string::npos) continue;
        std::size_t p = colon + 2;
        if (p < e.detail.size() && (e.detail[p] == ' ' || e.detail[p] == '\n')) ++p;
        while (p < e.detail.size()) {
            std::size_t q = e.detail.find('\n', p);
            if (q == std::string::npos) q = e.detail.size();
            std::string line = e.detail.substr(p, q - p);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            p = q + 1;
        }
    }
    return lines;
}

// The file name of a command line's program: "C:\\VOLKIT\\tidalpretray.exe" -> "tidalpretray.exe".
std::string ProgramName(const std::string& commandLine) {
    std::string program = commandLine;
    // A quoted program ends at the closing quote, or runs to the end if there is none. An unquoted
    // one ends at the first space.
    if (!program.empty() && program[0] == '"') {
        program = program.substr(1, program.find('"', 1) - 1);
    } else {
        program = program.substr(0, program.find(' '));
    }
    return program.substr(program.find_last_of('\\') + 1);
}

bool SameStart(const BootVerdict& a, const BootVerdict& b) {
    // The release is not compared.
    return a.kind == b.kind && a.mode == b.mode && a.detail == b.detail;
}

}  // namespace

bool StepEffects::Empty() const {
    // A firmware mode counts as an effect only when it changed. Log lines alone do not make a step
    // non-empty.
    return firmwareBefore == firmwareAfter && values.empty() && keysCreated.empty() &&
           keysDeleted.empty() && filesWritten.empty() && filesReplaced.empty() &&
           filesDeleted.empty() && programs.empty() && disksWiped.empty() &&
           servicesStopped.empty() && productsRemoved.empty() && restartsAsked.empty();
}

// "--" ends a run and "--restart" ends a run and adds a restart step. Words are joined by single
// spaces, and runs with no words are dropped. {"-func3", "x", "--restart", "-func4"} gives the run
// "-func3 x", a restart and the run "-func4". Only when no step results at all is the default run
// "-func0" used.
std::vector<ReplayStep> ReplaySteps(const std::vector<std::string>& words) {
    std::vector<ReplayStep> steps;
    std::string line;
    bool any = false;
    const auto endRun = [&] {
        if (any) steps.push_back(ReplayStep{false, line});
        line.clear();
        any = false;
    };
    for (const std::string& word : words) {
        if (word == "--") {
            endRun();
        } else if (word == "--restart") {
            endRun();
            steps.push_back(ReplayStep{true, ""});
        } else {
            line += (any ? " " : "") + word;
            any = true;
        }
    }
    endRun();
    if (steps.empty()) steps.push_back(ReplayStep{false, "-func0"});
    return steps;
}

int OperationOf(const std::string& commandLine) {
    const std::string word = commandLine.substr(0, commandLine.find(' '));
    // The first word must be "-func" followed by one or two digits, with a value up to 15.
    // "-func07" gives 7, while "-func16", "-func" and "-func123" give -1.
    if (word.size() < 6 || word.size() > 7 || word.compare(0, 5, "-func") != 0) return -1;
    int n = 0;
    for (std::size_t i = 5; i < word.size(); ++i) {
        if (!text::IsDigit(static_cast<unsigned char>(word[i]))) return -1;
        n = n * 10 + (word[i] - '0');
    }
    return n <= 15 ? n : -1;
}

std::string ExitMeaning(int exitCode) {
    switch (exitCode) {
        case 0:
            return "the operation ran and did all it does";
        case 1:
            return "the operation failed: this PC cannot do it, or a step failed (the log says "
                   "what changed)";
        case 2:
            return "refused: nothing was started or changed";
        default:
            return "not an exit code of VOLKIT's";
    }
}

std::string StartSentence(const StepOutcome& outcome) {
    const BootVerdict& boot = outcome.boot;
    // The "as before" sentence is used only when Windows starts and its kind, mode and detail
    // match the verdict from before the step. Otherwise the verdict's own text is used.
    if (boot.kind == BootVerdict::Kind::Starts && SameStart(outcome.bootBefore, boot))
        return "Windows starts as before, with " + boot.detail + " (" + boot.release +
               ", firmware in " + boot.mode + " mode)";
    return boot.Text();
}

StepOutcome Replay::Run(const ReplayStep& step) {
    return step.restart ? Restart(step) : RunVolkit(step);
}

StepOutcome Replay::RunVolkit(const ReplayStep& step) {
    Core& core = machine_.GetCore();
    // The state is captured and the journal position noted before the program runs, so the verdict
    // and the summary see exactly what this run did.
    const MachineState before = CaptureState(core);
    StepOutcome outcome;
    outcome.step = step;
    outcome.operation = OperationOf(step.commandLine);
    outcome.journalBegin = core.journal.size();
    outcome.exitCode = RunProgram(machine_, step.commandLine, program_);
    outcome.journalEnd = core.journal.size();
    const Verdict verdict = JudgeRun(core, before, outcome.operation, outcome.exitCode);
    outcome.problems = verdict.problems;
    outcome.bootBefore = verdict.bootBefore;
    outcome.boot = verdict.boot;
    Summarise(before, outcome);
    return outcome;
}

StepOutcome Replay::Restart(const ReplayStep& step) {
    Core& core = machine_.GetCore();
    // What the last programs do within the minute before the restart belongs to this step.
    const std::size_t begin = core.journal.size();
    core.Advance(kBeforeRestartMs);
    MachineState before = CaptureState(core);
    before.journalSize = begin;
    StepOutcome outcome;
    outcome.step = step;
    outcome.journalBegin = begin;
    outcome.bootBefore = JudgeBoot(core, before.registry, before.firmwareMode);

    const std::string saved = core.actor;
    // Entries written during the restart are attributed to "Windows". The previous actor is
    // restored before returning.
    core.actor = "Windows";
    const std::string mode = RestartFirmware(core);
    core.Record("restart", "the PC starts again; the firmware starts in " +
                               (mode.empty() ? std::string("an unknown") : mode) + " mode");
    SetSataControllerClass(core, mode);
    outcome.boot = JudgeBoot(core, core.registry, mode);

    // When Windows does not start, nothing of a new session happens: only the restart record and
    // the firmware change remain.
    if (outcome.boot.kind != BootVerdict::Kind::DoesNotStart) {
        // Programs end with the old session; what was described as running runs again.
        for (auto& [pid, p] : core.processes) {
            // Processes without a command line are left as they are.
            if (!p.commandLine.empty() && p.Running(core.Now())) {
                p.endMs = core.Now();
                p.exitCode = 0;
            }
        }
        // Services run again, unless a product was removed (the services were its own).
        bool removed = false;
        // Searches the whole journal, so a removal in any earlier step keeps every stopped service
        // stopped.
        for (const JournalEntry& e : core.journal) removed = removed || e.kind == "product.removed";
        for (auto& [name, service] : core.services) {
            if (service.state == os::kServiceRunning) continue;
            if (removed) {
                outcome.notes.push_back("the service " + service.name +
                                        " stays stopped: its product was removed");
                continue;
            }
            service.state = os::kServiceRunning;
            core.Record("service.start", service.name);
        }
        // At logon Windows runs the Run and RunOnce values, and deletes each RunOnce value
        // before it runs its program.
        for (const bool view64 : {true, false}) {
            if (!view64 && !core.is64Bit) continue;
            for (const char* keyName : {kRunOncePath, kRunPath}) {
                const std::string stored =
                    core.StoredKeyPath(std::string("HKLM\\SOFTWARE\\") + keyName, view64);
                auto key = core.registry.find(UpperText(stored));
                if (key == core.registry.end()) continue;
                const bool once = keyName == kRunOncePath;
                std::vector<RegValue> values;
                for (const auto& [upper, value] : key->second.values) values.push_back(value);
                for (const RegValue& value : values) {
                    if (value.type != os::kRegSz && value.type != os::kRegExpandSz) continue;
                    std::string command = value.bytes;
                    while (!command.empty() && command.back() == '\0') command.pop_back();
                    if (once) {
                        core.Record("registry.delete-value",
                                    key->second.path + " " +
                                        (value.name.empty() ? "(default)" : value.name));
                        key->second.values.erase(UpperText(value.name));
                    }
                    // The new process starts now and has no end yet.
                    ProcessRecord p;
                    p.pid = core.NextPid();
                    p.commandLine = command;
                    p.exeName = ProgramName(command);
                    p.startMs = core.Now();
                    core.processes[p.pid] = p;
                    core.Record("process.start", command);
                }
            }
        }
        outcome.notes.push_back(
            "the drives and what rstcli reports stay as described: the replay cannot know what "
            "the operations did to them");
    }
    core.actor = saved;
    outcome.journalEnd = core.journal.size();
    Summarise(before, outcome);
    return outcome;
}

// The registry is compared with core.registry directly, and the files with a fresh capture. New
// programs are those whose pid was not in the capture and that have a command line.
void Replay::Summarise(const MachineState& before, StepOutcome& outcome) {
    Core& core = machine_.GetCore();
    StepEffects& effects = outcome.effects;
    effects.firmwareBefore = before.firmwareMode;
    effects.firmwareAfter = FirmwareMode(core);
    DiffRegistry(core, before.registry, core.registry, effects);
    RewrittenValues(core, outcome.journalBegin, outcome.journalEnd, effects);
    const MachineState after = CaptureState(core);
    DiffFiles(before.files, after.files, effects);
    for (const auto& [pid, p] : core.processes) {
        if (before.pids.count(pid) != 0 || p.commandLine.empty()) continue;
        ProgramRun run;
        run.commandLine = p.commandLine;
        // A program counts as ended if it is no longer running at the current time.
        run.ended = !p.Running(core.Now());
        run.exitCode = p.exitCode;
        effects.programs.push_back(run);
    }
    for (std::size_t i = outcome.journalBegin; i < outcome.journalEnd; ++i) {
        const JournalEntry& e = core.journal[i];
        if (e.kind == "disk.wipe") effects.disksWiped.push_back(e.detail);
        if (e.kind == "service.stop") effects.servicesStopped.push_back(e.detail);
        if (e.kind == "product.removed") effects.productsRemoved.push_back(e.detail);
        if (e.kind == "system.restart") effects.restartsAsked.push_back(e.detail);
    }
    // The log and report paths are built under the program's directory.
    const std::string folder = core.ProgramDirectory();
    outcome.logPath = folder + "\\volkit.log";
    effects.logLines =
        LogLines(core.journal, outcome.journalBegin, outcome.journalEnd, outcome.logPath);
    // The report, when the step wrote it (a scan may write the same bytes again).
    outcome.reportPath = folder + "\\Diskmode.xml";
    const std::string& report = outcome.reportPath;
    const std::string upperReport = UpperText(report);
    // The report counts as written by a "file.write" whose detail begins with its path and " (",
    // or by a "file.move" whose detail ends with its path. Its content is read as it is now, and
    // it stays empty if this step did not write it or it cannot be read.
    bool written = false;
    for (std::size_t i = outcome.journalBegin; i < outcome.journalEnd; ++i) {
        const JournalEntry& e = core.journal[i];
        const std::string detail = UpperText(e.detail);
        written = written ||
                  (e.kind == "file.write" && text::StartsWith(detail, upperReport + " (")) ||
                  (e.kind == "file.move" && detail.size() >= upperReport.size() &&
                   detail.compare(detail.size() - upperReport.size(), std::string::npos,
                                  upperReport) == 0);
    }
    std::string content;
    if (written && core.ReadFile(report, &content)) outcome.report = content;
}

}  // namespace sim
