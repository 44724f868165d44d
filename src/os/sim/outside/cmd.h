// cmd.exe on the simulated PC: the command interpreter that runs batch files, "cmd /c" lines and
// the run-time library's system(). Its lines run through the same program models as any started
// program, with ">" and ">>" redirection (the file is emptied when the command starts and
// receives its output when it ends), "cd", "del", "echo", "rem", "call" and "exit [/b] N".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/sim/models.h"

namespace sim {

// How the interpreter starts a program: the process table's launcher (processes.cpp).
struct Launched {
    bool started = false;
    ProgramResult result;
};

class ProgramLauncher {
  public:
    virtual ~ProgramLauncher() = default;
    // Journals the start (with a note) just before the program's model runs.
    using Announce = std::function<void(const std::string& note)>;
    // Where the interpreter finds a command: the current directory, then the system and Windows
    // directories, trying .com, .exe, .bat and .cmd when no extension is given; "" when nowhere.
    virtual std::string FindForShell(const std::string& program, const std::string& cwd) const = 0;
    // Runs a program (model, batch file or plain file) at the given time; its atEnd is left to
    // the caller.
    virtual Launched Launch(const std::string& program, const std::string& path,
                            const std::string& rest, const std::string& commandLine,
                            const std::string& cwd, const Announce& announce, std::uint64_t at) = 0;
};

class CommandInterpreter {
  public:
    CommandInterpreter(Core& core, ProgramLauncher& launcher) : core_(core), launcher_(launcher) {}

    // One command with its redirection, starting at the given time. Its effects are scheduled;
    // the result says how long it runs.
    ProgramResult RunLine(const std::string& rawLine, const std::string& cwd, std::uint64_t at);
    // A batch file: its lines run one after another; the batch ends with its last command.
    ProgramResult RunBatch(const std::string& script, const std::string& startCwd,
                           std::uint64_t start);

  private:
    void RunAsActor(const std::string& actor, const std::function<void()>& fn);

    Core& core_;
    ProgramLauncher& launcher_;
};

// Command-line words as Windows and the interpreter read them.
namespace commandline {
std::string Trim(const std::string& s);
// Splits at blanks outside quotes; quotes are removed.
std::vector<std::string> SplitArguments(const std::string& s);
bool HasExtension(const std::string& name);
std::string Extension(const std::string& name);  // ".exe", lower case; "" without one
std::string BaseName(const std::string& path);
// A path against a current directory, unless it is absolute.
std::string Relative(const std::string& path, const std::string& cwd);
}  // namespace commandline

}  // namespace sim
