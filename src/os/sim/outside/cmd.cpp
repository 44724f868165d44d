/*
 * Implements the command-line word helpers and the simulated cmd.exe interpreter. RunLine takes
 * ">" redirections out of a line, runs the built-in commands itself (call, exit, echo, rem, cls,
 * pause, del) and hands every other command to the ProgramLauncher. Nothing changes right away:
 * effects are scheduled on the core with At, either at the command's start time or at start plus
 * its duration. RunBatch feeds a script's lines to RunLine one after another, keeps track of "cd"
 * and adds up durations so that each line starts when the one before it ends. RunAsActor sets
 * core_.actor around a callback so that the journal credits each effect to the program that caused
 * it.
 */
#include "os/sim/outside/cmd.h"

#include "common/text.h"
#include "os/sim/core.h"

namespace sim {

namespace commandline {

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && text::IsSpace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && text::IsSpace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Splits at blanks outside quotes; quotes are removed.
std::vector<std::string> SplitArguments(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    // The flag "any" lets a quoted empty word count as an argument: `a "" b` gives three words,
    // while a run of blanks gives none. `x"y z"` gives the single word `xy z`.
    bool quoted = false, any = false;
    for (char c : s) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

bool HasExtension(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of("\\/");
    // A dot counts only after the last separator: "a.b\c" has no extension, and "a.b\c.TXT" has
    // one.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

std::string Extension(const std::string& name) {
    return HasExtension(name) ? text::Lower(name.substr(name.find_last_of('.'))) : "";
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A second character ':' or a leading backslash makes a path absolute. Anything else, including
// "..\x", is joined to cwd.
std::string Relative(const std::string& path, const std::string& cwd) {
    const bool absolute =
        (path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '\\');
    return absolute ? path : text::JoinPath(cwd, path);
}

}  // namespace commandline

namespace {

using namespace commandline;

constexpr std::uint32_t kNotRecognised = 9009;  // cmd's exit code for an unknown command

// The number of an "exit" command's rest ("3", "/b 3"), or fallback without one.
std::uint32_t ExitNumber(const std::string& rest, std::uint32_t fallback) {
    std::string word;
    // The first word that is not "/b" is taken. Digits only, at most 9 of them, so stoul's value
    // (at most 999999999) fits in 32 bits. "/b 3" gives 3, while "-1" or "abc" give the fallback.
    for (const std::string& part : SplitArguments(rest)) {
        if (text::EqualsNoCase(part, "/b")) continue;
        word = part;
        break;
    }
    if (word.empty() || word.size() > 9 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    return static_cast<std::uint32_t>(std::stoul(word));
}

// The name the journal gives a program's own effects: its file name, ".exe" added.
std::string ActorOf(const std::string& program) {
    // For example, "C:\Tools\RstCli" becomes "rstcli.exe", and "Setup.BAT" becomes "setup.bat".
    std::string name = text::Lower(BaseName(program));
    if (!HasExtension(name)) name += ".exe";
    return name;
}

}  // namespace

void CommandInterpreter::RunAsActor(const std::string& actor, const std::function<void()>& fn) {
    // An empty callback is a no-op, so a missing atEnd can be passed straight in.
    if (!fn) return;
    const std::string saved = core_.actor;
    core_.actor = text::Lower(actor);
    fn();
    core_.actor = saved;
}

ProgramResult CommandInterpreter::RunLine(const std::string& rawLine, const std::string& cwd,
                                          std::uint64_t at) {
    // Cut out redirections outside quotes: ">file", ">>file", "1>file"; "2>..." is dropped.
    std::string command, target;
    bool append = false, quoted = false;
    for (std::size_t i = 0; i < rawLine.size(); ++i) {
        const char c = rawLine[i];
        // The quote state flips before the test, so a '>' inside quotes stays part of the command.
        if (c == '"') quoted = !quoted;
        if (quoted || c != '>') {
            command += c;
            continue;
        }
        int stream = 1;
        // A lone '1' or '2' just before '>' names the stream: "prog 2>err" gives stream 2 and the
        // command "prog ". In "echo a1>f" the digit belongs to "a1".
        if (!command.empty() && (command.back() == '1' || command.back() == '2') &&
            (command.size() == 1 || command[command.size() - 2] == ' ')) {
            stream = command.back() - '0';
            command.pop_back();
        }
        bool twice = i + 1 < rawLine.size() && rawLine[i + 1] == '>';
        if (twice) ++i;
        std::size_t j = i + 1;
        while (j < rawLine.size() && rawLine[j] == ' ') ++j;
        std::string file;
        bool fq = false;
        // The file name runs up to a blank or the next '>' outside its own quotes, and its quotes
        // are dropped.
        while (j < rawLine.size() && (fq || (rawLine[j] != ' ' && rawLine[j] != '>'))) {
            if (rawLine[j] == '"')
                fq = !fq;
            else
                file += rawLine[j];
            ++j;
        }
        // Moves i back one so the loop's ++i goes on just after the file name.
        i = j - 1;
        // Only stdout redirections to a file are kept, so "2>err" and ">&2" are dropped. The last
        // kept one wins.
        if (stream == 1 && file.rfind("&", 0) != 0) {
            target = file;
            append = twice;
        }
    }
    command = Trim(command);
    ProgramResult result;
    const std::string redirect = target.empty() ? "" : Relative(target, cwd);
    if (!redirect.empty()) {
        // The target is emptied, or created, at the start time. With ">>" an existing file is
        // kept.
        core_.At(at, [this, redirect, append] {
            RunAsActor("cmd.exe", [&] {
                if (!append || !core_.FileExists(redirect)) core_.WriteFile(redirect, "", false);
            });
        });
    }
    // A line that holds only a redirection still empties its file.
    if (command.empty()) return result;

    const std::vector<std::string> words = SplitArguments(command);
    const std::string program = words.empty() ? "" : words[0];
    std::string rest;
    // The rest is taken from the raw text, not from the split words, so the launcher gets the
    // arguments with their quotes as written.
    if (command[0] == '"') {
        const std::size_t close = command.find('"', 1);
        rest = close == std::string::npos ? "" : command.substr(close + 1);
    } else {
        const std::size_t space = command.find_first_of(" \t");
        rest = space == std::string::npos ? "" : command.substr(space);
    }
    const std::string lowered = text::Lower(program);
    if (lowered == "call") {
        // "call" runs its command at the same time and in the same directory.
        ProgramResult called = RunLine(Trim(rest), cwd, at);
        if (!redirect.empty() && !called.output.empty()) {
            // The called command's own redirection took its output; what is left goes here.
            const std::uint64_t end = at + called.durationMs;
            const std::string output = called.output;
            core_.At(end, [this, redirect, output] {
                RunAsActor("cmd.exe", [&] { core_.WriteFile(redirect, output, true); });
            });
            called.output.clear();
        }
        return called;
    }
    if (lowered == "exit") {
        // "exit [/b] [N]": cmd ends with N (with the last command's code without one).
        result.exitCode = ExitNumber(rest, result.exitCode);
        return result;
    }
    if (lowered == "echo" || lowered == "rem" || lowered == "cls" || lowered == "pause") {
        // A bare "echo" prints only "\r\n".
        if (lowered == "echo") result.output = Trim(rest) + "\r\n";
    } else if (lowered == "del" || lowered == "erase") {
        for (const std::string& name : SplitArguments(rest)) {
            if (name.rfind("/", 0) == 0) continue;
            const std::string full = Relative(name, cwd);
            // Each file that is not a switch is deleted through the OS seam at the start time.
            core_.At(at, [this, full] { core_.Os().files.DeleteFile(full); });
        }
    } else {
        const std::string path = launcher_.FindForShell(program, cwd);
        // The launcher calls this to journal "process.start", credited to cmd.exe, at the start
        // time.
        auto announce = [&](const std::string& note) {
            core_.At(at, [this, command, note] {
                RunAsActor("cmd.exe", [&] { core_.Record("process.start", command + note); });
            });
        };
        Launched outcome = launcher_.Launch(program, path, rest, command, cwd, announce, at);
        const bool started = outcome.started;
        if (!started) {
            core_.At(at, [this, command] {
                RunAsActor("cmd.exe", [&] {
                    core_.Record("process.start-failed", command + " (not recognised)");
                });
            });
        }
        // A command found nowhere ends with 9009 and is journaled as "process.start-failed".
        if (!started)
            result.exitCode = kNotRecognised;
        else
            result = outcome.result;
    }
    // A process that never ends gets nothing at its end. Its output and atEnd go back to the
    // caller unchanged.
    if (result.neverEnds) return result;
    const std::uint64_t end = at + result.durationMs;
    const std::string output = result.output;
    auto atEnd = result.atEnd;
    const std::string actor = ActorOf(program);
    // At the end, the output is appended to the redirection first. Then atEnd runs, credited to
    // the program itself.
    core_.At(end, [this, redirect, output, atEnd, actor] {
        if (!redirect.empty() && !output.empty())
            RunAsActor("cmd.exe", [&] { core_.WriteFile(redirect, output, true); });
        RunAsActor(actor, atEnd);
    });
    // Cleared because atEnd is already scheduled here; left set, the caller could run it a second
    // time.
    result.atEnd = nullptr;
    if (!redirect.empty()) result.output.clear();  // it went to the file
    return result;
}

ProgramResult CommandInterpreter::RunBatch(const std::string& script, const std::string& startCwd,
                                           std::uint64_t start) {
    ProgramResult total;
    std::string cwd = startCwd;
    std::uint64_t offset = 0;
    std::size_t pos = 0;
    while (pos < script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string::npos) end = script.size();
        std::string line = Trim(script.substr(pos, end - pos));
        pos = end + 1;
        // A leading '@' is stripped, so "@echo off" is skipped like "echo off".
        if (!line.empty() && line[0] == '@') line = Trim(line.substr(1));
        const std::string lower = text::Lower(line);
        if (line.empty() || lower.rfind("rem", 0) == 0 || lower.rfind("::", 0) == 0 ||
            lower == "echo off" || lower == "echo on")
            continue;
        // Handles "cd dir" and "cd\dir", with an optional "/d". The cwd changes only when
        // core_.FullPath resolves the path. A bare "cd" goes on to RunLine.
        if (lower.rfind("cd ", 0) == 0 || lower.rfind("cd\\", 0) == 0) {
            std::string dir = Trim(line.substr(2));
            if (text::Lower(dir).rfind("/d", 0) == 0) dir = Trim(dir.substr(2));
            if (auto full = core_.FullPath(Relative(dir, cwd))) cwd = *full;
            continue;
        }
        if (lower == "exit" || lower.rfind("exit ", 0) == 0) {
            // line.substr(4) is the text after "exit". So "exit /b 2" gives 2, and a plain "exit"
            // keeps the last command's code.
            total.exitCode = ExitNumber(line.substr(4), total.exitCode);
            break;
        }
        // Each line starts where the previous one ended. With lines of 5000 ms and 2000 ms and a
        // start of 100, they start at 100 and 5100, and the batch's durationMs is 7000.
        ProgramResult r = RunLine(line, cwd, start + offset);
        total.exitCode = r.exitCode;
        total.output += r.output;
        if (r.neverEnds) {
            // A command that never ends makes the batch never end too. The lines after it never
            // run, and durationMs stays 0.
            total.neverEnds = true;
            return total;
        }
        offset += r.durationMs;
    }
    total.durationMs = offset;
    return total;
}

}  // namespace sim
