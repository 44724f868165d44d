// Processes: programs started by command line are matched to program models; batch files and
// "cmd /c" go to the command interpreter (outside/cmd.cpp), which starts its commands here.
#include <algorithm>
#include <map>

#include "common/text.h"
#include "os/sim/core.h"
#include "os/sim/models.h"
#include "os/sim/outside/cmd.h"
#include "os/sim/parts.h"

namespace sim {

namespace {

// The INFINITE bound of a wait: Wait journals it as "INFINITE", and WaitFor treats it as no time
// limit at all.
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

using namespace commandline;

// Serves the os::Processes calls and is also the ProgramLauncher through which the command
// interpreter finds and launches its commands; handles_ maps each handle this object hands out to
// a pid in core_.processes, which other parts of the machine see too.
class SimProcesses : public os::Processes, public ProgramLauncher {
  public:
    // interpreter_ gets this object as its launcher; core_ is declared before interpreter_, so it
    // is bound first.
    explicit SimProcesses(Core& core) : core_(core), interpreter_(core, *this) {}

    os::Status StartHidden(const std::string& commandLine, os::ProcessHandle* process) override {
        // A fault on CreateProcessA fails the start before the command line is parsed, with the
        // fault's error as the status.
        if (const auto error = core_.Fault("CreateProcessA", commandLine)) {
            core_.Record("process.start-failed", commandLine);
            return os::Status(*error);
        }
        const std::string line = Trim(commandLine);
        std::string program, rest;
        bool unquotedBlank = false;
        std::string path;
        // A quoted program runs to the closing quote; with no closing quote the whole remainder is
        // the program and rest is empty, e.g. "\"C:\\a b\\x.exe\" /q" gives program C:\a b\x.exe
        // and rest " /q".
        if (!line.empty() && line[0] == '"') {
            const std::size_t close = line.find('"', 1);
            program = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            rest = close == std::string::npos ? "" : line.substr(close + 1);
            path = FindForCreateProcess(program);
        } else {
            // An unquoted path with blanks: Windows tries each blank as the program's end in turn.
            std::size_t end = line.find(' ');
            // E.g. C:\Program Files\x.exe /s first tries C:\Program, then C:\Program Files\x.exe;
            // unquotedBlank is set only once a later blank has been tried, so a program found at
            // the first blank is not flagged.
            while (true) {
                program = line.substr(0, end);
                rest = end == std::string::npos ? "" : line.substr(end);
                path = FindForCreateProcess(program);
                if (!path.empty() || end == std::string::npos) break;
                end = line.find(' ', end + 1);
                unquotedBlank = true;
            }
            // With no file found, the program falls back to the first word, so that Launch can
            // still match a system program's model by name with an empty path.
            if (path.empty()) {
                const std::size_t first = line.find(' ');
                program = line.substr(0, first);
                rest = first == std::string::npos ? "" : line.substr(first);
            }
        }
        // Journaled loudly because the program was found only by reading past a blank, which is
        // how an unquoted path with blanks runs on Windows.
        if (unquotedBlank && !path.empty())
            core_.RecordLoud("process.unquoted-path", "\"" + program + "\" in: " + commandLine);

        // The announce callback journals "process.start" with the full command line plus any note
        // Launch adds, just before the model's own entries.
        Launched outcome = Launch(
            program, path, rest, commandLine, core_.currentDirectory,
            [&](const std::string& note) { core_.Record("process.start", commandLine + note); },
            core_.Now());
        // Not started means neither a model nor a file matched; the caller sees file-not-found.
        if (!outcome.started) {
            core_.Record("process.start-failed", commandLine);
            return os::Status(os::kErrorFileNotFound);
        }
        *process = Track(commandLine, outcome.result);
        return os::Status();
    }

    void WaitForInputIdle(os::ProcessHandle process, std::uint32_t milliseconds) override {
        core_.RecordCall("WaitForInputIdle",
                         HandleName(process) + " " + std::to_string(milliseconds) + " ms");
    }

    // WaitFor may move the simulated clock forward; the journal entry is written only when
    // WaitForSingleObject calls are journaled, and on WAIT_FAILED *ended is left untouched.
    os::Status Wait(os::ProcessHandle process, std::uint32_t milliseconds, bool* ended) override {
        const std::string name = HandleName(process);
        const std::uint32_t result = WaitFor(process, milliseconds);
        if (core_.JournalsCall("WaitForSingleObject")) {
            const char* shown = result == os::kWaitObject0   ? "WAIT_OBJECT_0"
                                : result == os::kWaitTimeout ? "WAIT_TIMEOUT"
                                                             : "WAIT_FAILED";
            const std::string bound =
                milliseconds == kInfinite ? "INFINITE" : std::to_string(milliseconds) + " ms";
            core_.RecordCall("WaitForSingleObject", name + " " + bound + " = " + shown);
        }
        if (result == os::kWaitFailed) return os::Status(os::kErrorInvalidHandle);
        *ended = result == os::kWaitObject0;
        return os::Status();
    }

    os::Status ExitCode(os::ProcessHandle process, std::uint32_t* code) override {
        auto h = handles_.find(process);
        if (h == handles_.end()) return os::Status(os::kErrorInvalidHandle);
        // A process counts as running by comparing its end time with the current simulated time,
        // so the exit code changes from STILL_ACTIVE once the clock passes that time.
        const ProcessRecord& p = core_.processes.at(h->second);
        *code = p.Running(core_.Now()) ? os::kStillActive : p.exitCode;
        return os::Status();
    }

    // Closing only forgets the handle; the process record stays and its scheduled end still runs.
    void CloseProcess(os::ProcessHandle process) override {
        core_.RecordCall("CloseHandle", HandleName(process));
        handles_.erase(process);
    }

    // The command runs to completion inside this call: the interpreter returns the result, the
    // clock jumps by its duration and the exit code is returned as an int.
    int RunShell(const std::string& commandText) override {
        // system() that cannot start the command interpreter returns -1.
        if (core_.Fault("system", commandText)) return -1;
        core_.Record("shell.run", commandText);
        const std::uint64_t start = core_.Now();
        ProgramResult r = interpreter_.RunLine(commandText, core_.currentDirectory, start);
        // A command that never ends cannot return, so it is journaled loudly and -1 is returned
        // with the clock left unmoved.
        if (r.neverEnds) {
            core_.RecordLoud("shell.hang", commandText + " never ends");
            return -1;
        }
        core_.AdvanceTo(start + r.durationMs);
        return static_cast<int>(r.exitCode);
    }

    // Lists every process still running at the current time, whoever started it, because the
    // records live in core_.processes.
    std::vector<os::ProcessEntry> Snapshot() override {
        std::vector<os::ProcessEntry> out;
        for (const auto& [pid, p] : core_.processes)
            if (p.Running(core_.Now())) out.push_back(os::ProcessEntry{pid, p.exeName});
        return out;
    }

    os::Status OpenProcess(std::uint32_t pid, os::ProcessHandle* process) override {
        auto it = core_.processes.find(pid);
        // A pid that names no running process is refused as OpenProcess refuses it.
        if (it == core_.processes.end() || !it->second.Running(core_.Now()))
            return os::Status(os::kErrorInvalidParameter);
        // OpenProcess and Track share the counter, so handles from both never collide; each new
        // handle is 4 above the last.
        next_ += 4;
        handles_[next_] = pid;
        *process = next_;
        return os::Status();
    }

    os::Status Terminate(os::ProcessHandle process, std::uint32_t exitCode) override {
        auto h = handles_.find(process);
        if (h == handles_.end()) return os::Status(os::kErrorInvalidHandle);
        ProcessRecord& p = core_.processes.at(h->second);
        // A process that has already ended cannot be terminated and gets access-denied.
        if (!p.Running(core_.Now())) return os::Status(os::kErrorAccessDenied);
        // Moving endMs to now also makes the end event scheduled in Track see a changed end time
        // and skip atEnd and "process.end".
        p.endMs = core_.Now();
        p.exitCode = exitCode;
        core_.Record("process.terminate", p.exeName + " (pid " + std::to_string(p.pid) + ")");
        return os::Status();
    }

    [[noreturn]] void ExitProcess(int exitCode) override {
        core_.Record("exit", std::to_string(exitCode));
        // Unwinds by throwing ProcessExit instead of returning, hence [[noreturn]].
        throw ProcessExit{exitCode};
    }

  private:
    // The process a handle stands for, as the call journal names it.
    std::string HandleName(os::ProcessHandle process) const {
        auto h = handles_.find(process);
        // Unknown handles still get a name, so journal entries for bad handles stay readable.
        if (h == handles_.end()) return "handle " + std::to_string(process) + " (not open)";
        const ProcessRecord& p = core_.processes.at(h->second);
        return p.exeName + " (pid " + std::to_string(p.pid) + ")";
    }

    // Resolves a wait by moving the simulated clock: e.g. now 1000 and end 1800, a 500 ms wait
    // advances to 1500 and times out; a 1000 ms wait advances to 1800 and journals "ended after
    // 800 ms".
    std::uint32_t WaitFor(os::ProcessHandle process, std::uint32_t milliseconds) {
        auto h = handles_.find(process);
        if (h == handles_.end()) return os::kWaitFailed;
        ProcessRecord& p = core_.processes.at(h->second);
        // Marks the process as waited for, before any result is decided, even when it has already
        // ended.
        p.awaited = true;
        const std::uint64_t now = core_.Now();
        if (!p.Running(now)) return os::kWaitObject0;
        // An infinite wait on a process that never ends would block forever, so it is journaled
        // loudly and fails instead.
        if (milliseconds == kInfinite && p.endMs == kNever) {
            core_.RecordLoud("process.wait-forever", p.exeName + " never ends");
            return os::kWaitFailed;
        }
        const std::uint64_t bound =
            milliseconds == kInfinite ? kNever : now + static_cast<std::uint64_t>(milliseconds);
        if (p.endMs <= bound) {
            core_.AdvanceTo(p.endMs);
            core_.Record("process.wait",
                         p.exeName + " ended after " + std::to_string(core_.Now() - now) + " ms");
            return os::kWaitObject0;
        }
        core_.AdvanceTo(bound);
        core_.Record("process.wait",
                     p.exeName + " still running after " + std::to_string(milliseconds) + " ms");
        return os::kWaitTimeout;
    }

    // Where CreateProcess finds a program: a path as given (".exe" added when it has no
    // extension), a bare name in the program's directory, the current directory, the system
    // directory, then the Windows directory. "" when there is no such file.
    std::string FindForCreateProcess(const std::string& program) const {
        if (program.empty()) return "";
        // E.g. "setup" is looked for as "setup.exe"; a name with a separator or drive colon is
        // checked only as given, without the directory search.
        const std::string name = HasExtension(program) ? program : program + ".exe";
        if (name.find_first_of("\\/:") != std::string::npos)
            return core_.FileExists(name) ? core_.FullPath(name).value_or("") : "";
        for (const std::string& dir : {core_.ProgramDirectory(), core_.currentDirectory,
                                       core_.systemDirectory, core_.windowsDirectory}) {
            const std::string candidate = text::JoinPath(dir, name);
            if (core_.FileExists(candidate)) return *core_.FullPath(candidate);
        }
        return "";
    }

    // Where the command interpreter finds a command: the current directory, then the system and
    // Windows directories, trying .com, .exe, .bat and .cmd when no extension is given.
    std::string FindForShell(const std::string& program, const std::string& cwd) const override {
        // Names are the outer loop and directories the inner one, so x.com in the Windows
        // directory wins over x.exe in the current directory.
        if (program.empty()) return "";
        std::vector<std::string> names;
        if (HasExtension(program)) {
            names.push_back(program);
        } else {
            for (const char* ext : {".com", ".exe", ".bat", ".cmd"}) names.push_back(program + ext);
        }
        const bool hasPath = program.find_first_of("\\/:") != std::string::npos;
        std::vector<std::string> dirs;
        if (!hasPath) dirs = {cwd, core_.systemDirectory, core_.windowsDirectory};
        for (const std::string& name : names) {
            if (hasPath) {
                // A command with a path is resolved against the interpreter's current directory,
                // not the process's.
                if (core_.FileExists(Relative(name, cwd)))
                    return *core_.FullPath(Relative(name, cwd));
                continue;
            }
            for (const std::string& dir : dirs) {
                const std::string candidate = text::JoinPath(dir, name);
                if (core_.FileExists(candidate)) return *core_.FullPath(candidate);
            }
        }
        return "";
    }

    // Runs a program (model, batch file or plain file) at the current time. The model is asked
    // now; its atEnd is left to the caller.
    // announce journals the start (with a note) just before the program's model runs, so that
    // the model's own entries follow it.
    Launched Launch(const std::string& program, const std::string& path, const std::string& rest,
                    const std::string& commandLine, const std::string& cwd,
                    const Announce& announce, std::uint64_t at) override {
        // Tries in turn: a batch file by its extension, cmd itself, a registered model, a model
        // from the description, then a plain file with no model.
        Launched outcome;
        const std::string ext = Extension(path.empty() ? program : path);
        const std::string key = ModelRegistry::Key(program);
        // A batch file runs only when it was found on disk; its result is reported as cmd.exe.
        if (!path.empty() && (ext == ".bat" || ext == ".cmd")) {
            announce("");
            std::string script;
            core_.ReadFile(path, &script);
            outcome.started = true;
            outcome.result = interpreter_.RunBatch(script, cwd, at);
            outcome.result.exeName = "cmd.exe";
            return outcome;
        }
        if (key == "cmd") {
            announce("");
            std::string body = Trim(rest);
            const std::string lower = text::Lower(body);
            // Strips /c or /k; /k keeps the interpreter open, so its result is marked as never
            // ending.
            if (lower.rfind("/c", 0) == 0 || lower.rfind("/k", 0) == 0) body = Trim(body.substr(2));
            // Outer quotes around the whole command are dropped, as cmd /c "..." does.
            if (body.size() >= 2 && body.front() == '"' && body.back() == '"')
                body = body.substr(1, body.size() - 2);
            outcome.started = true;
            outcome.result = interpreter_.RunLine(body, cwd, at);
            if (lower.rfind("/k", 0) == 0) outcome.result.neverEnds = true;
            outcome.result.exeName = "cmd.exe";
            return outcome;
        }
        const ModelRegistry::Program* registered = ModelRegistry::All().FindProgram(program);
        ModelRegistry::Program described;
        const ModelRegistry::Program* model = registered;
        if (!model && DescribedProgramModel(core_, program, &described)) model = &described;
        // Only a system program that was not found as a file can be missing from this Windows.
        if (model && model->systemProgram && path.empty() && SystemProgramMissing(program))
            model = nullptr;  // a Windows without it
        // A non-system model needs its file on disk; a system model runs even with no file found.
        if (model && (model->systemProgram || !path.empty())) {
            announce("");
            ProgramCall call{core_,
                             commandLine,
                             program,
                             model->systemProgram && path.empty() ? "" : path,
                             SplitArguments(rest),
                             Trim(rest),
                             cwd};
            // The model runs under the program's lower-cased file name as actor, e.g. "Setup"
            // becomes "setup.exe", so its journal entries are attributed to it; the previous actor
            // is restored afterwards.
            const std::string saved = core_.actor;
            core_.actor = text::Lower(BaseName(program));
            if (!HasExtension(core_.actor)) core_.actor += ".exe";
            outcome.result = model->model(call);
            core_.actor = saved;
            if (outcome.result.exeName.empty())
                outcome.result.exeName = SnapshotName(program, path);
            outcome.started = true;
            return outcome;
        }
        // A file with no model still starts, and the note in the journal says it ends at once.
        if (!path.empty()) {
            announce(" (no model: ends at once)");
            outcome.started = true;
            outcome.result.exeName = SnapshotName(program, path);
        }
        return outcome;
    }

    // A process snapshot shows the program file's name as it is spelt on the disk, whatever the
    // command line said; Windows' own programs are spelt in lower case.
    std::string SnapshotName(const std::string& program, const std::string& path) const {
        // The name comes from the host file, so its spelling on disk wins over the command line's.
        if (!path.empty()) {
            if (const auto host = core_.Resolve(path)) return host->filename().string();
            return BaseName(path);
        }
        std::string name = text::Lower(BaseName(program));
        if (!HasExtension(name)) name += ".exe";
        return name;
    }

    // A program of Windows that this PC lacks: "programs": {"diskpart": {"missing": true}}.
    bool SystemProgramMissing(const std::string& program) const {
        // Only diskpart can be described as missing.
        const std::optional<DiskpartRecord>& diskpart = core_.Described().diskpart;
        return ModelRegistry::Key(program) == "diskpart" && diskpart && diskpart->missing;
    }

    // Records a started process and schedules its end.
    os::ProcessHandle Track(const std::string& commandLine, ProgramResult result) {
        ProcessRecord p;
        p.pid = core_.NextPid();
        p.exeName = result.exeName;
        p.commandLine = commandLine;
        p.startMs = core_.Now();
        // A never-ending result gets kNever as its end time, which WaitFor treats as unreachable.
        p.endMs = result.neverEnds ? kNever : p.startMs + result.durationMs;
        p.exitCode = result.exitCode;
        core_.processes[p.pid] = p;
        next_ += 4;
        handles_[next_] = p.pid;
        // Only a process that ends gets an end event; atEnd of a never-ending one is never run.
        if (!result.neverEnds) {
            const std::uint32_t pid = p.pid;
            const std::uint64_t end = p.endMs;
            auto atEnd = result.atEnd;
            core_.At(end, [this, pid, end, atEnd] {
                ProcessRecord& rec = core_.processes.at(pid);
                // A changed end time means Terminate ended the process early, so the normal end
                // must not run.
                if (rec.endMs != end) return;  // terminated before
                // atEnd runs under the process's own name, so its journal entries carry that
                // actor.
                RunAsActor(rec.exeName, atEnd);
                core_.Record("process.end",
                             rec.exeName + " exit code " + std::to_string(rec.exitCode));
            });
        }
        return next_;
    }

    void RunAsActor(const std::string& actor, const std::function<void()>& fn) {
        // An empty atEnd is allowed and skipped.
        if (!fn) return;
        const std::string saved = core_.actor;
        core_.actor = text::Lower(actor);
        fn();
        core_.actor = saved;
    }

    Core& core_;
    CommandInterpreter interpreter_;
    std::map<os::ProcessHandle, std::uint32_t> handles_;  // handle -> pid
    // Handles start at 0x2000 plus 4, so the first handed out is 0x2004.
    os::ProcessHandle next_ = 0x2000;
};

}  // namespace

std::unique_ptr<os::Processes> MakeProcesses(Core& core) {
    return std::make_unique<SimProcesses>(core);
}

}  // namespace sim
