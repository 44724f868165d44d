// Stand-in for Intel's RST command-line tool "rstcli.exe".
//   rstcli.exe -I             prints the file "rstcli_report.txt" beside the program, byte for
//                             byte, to standard output; without one there, the one in the
//                             Windows directory (the machine's own report, wherever the tool
//                             was written to); nothing when neither is there
//   any other command line    prints nothing
// Every call appends its arguments (the command line after the program's name, without the blanks
// around them) as one line to "rstcli_calls.log" beside the program, and the time it was started
// (its process's creation time in milliseconds of the system clock, as a decimal number) as one
// line to "rstcli_starts.log".
// The exit code is 0, unless "rstcli_exit_codes.txt" beside the program says otherwise: it holds
// one exit code a line, and the n-th run (counted by the lines of rstcli_calls.log) ends with the
// n-th of them; runs past its last line end with 0. A run that ends with another exit code than 0
// prints nothing.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "standin.h"

namespace {

std::string BesideProgram(const char* name) {
    return standin::BesideModule(nullptr, name);
}

// The command line after the program's name (quoted or not), without the blanks around it.
std::string Arguments() {
    const std::string line = GetCommandLineA();
    std::size_t pos = 0;
    if (!line.empty() && line[0] == '"') {
        pos = line.find('"', 1);
        pos = pos == std::string::npos ? line.size() : pos + 1;
    } else {
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::size_t end = line.size();
    while (end > pos && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    return line.substr(pos, end - pos);
}

bool AsksForInformation(const std::string& arguments) {
    std::size_t pos = 0;
    while (pos < arguments.size()) {
        while (pos < arguments.size() && arguments[pos] == ' ') ++pos;
        std::size_t end = arguments.find(' ', pos);
        if (end == std::string::npos) end = arguments.size();
        const std::string word = arguments.substr(pos, end - pos);
        if (word == "-I" || word == "-i" || word == "--information") return true;
        pos = end;
    }
    return false;
}

std::string InWindowsDirectory(const char* name) {
    char folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::string();
    return std::string(folder, length) + "\\" + name;
}

// When this process was created, in milliseconds of the system clock (since 1601): the moment
// its starter started it, whatever the start-up took after that.
unsigned long long CreationMilliseconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        GetSystemTimeAsFileTime(&created);
    }
    const unsigned long long ticks =
        (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return ticks / 10000u;
}

// The number of lines of a text file (0 when it cannot be read).
unsigned CountLines(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    unsigned lines = 0;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) lines += c == '\n' ? 1u : 0u;
    std::fclose(file);
    return lines;
}

// The exit code of the run with the given number (from 1): that line of rstcli_exit_codes.txt.
int ExitCodeOfRun(unsigned run) {
    FILE* file = std::fopen(BesideProgram("rstcli_exit_codes.txt").c_str(), "r");
    if (file == nullptr) return 0;
    int code = 0;
    char line[64];
    for (unsigned n = 1; std::fgets(line, sizeof line, file) != nullptr; ++n) {
        if (n == run) {
            code = std::atoi(line);
            break;
        }
    }
    std::fclose(file);
    return code;
}

void PrintReport() {
    FILE* report = std::fopen(BesideProgram("rstcli_report.txt").c_str(), "rb");
    if (report == nullptr) {
        const std::string machineReport = InWindowsDirectory("rstcli_report.txt");
        if (!machineReport.empty()) report = std::fopen(machineReport.c_str(), "rb");
    }
    if (report == nullptr) return;
    _setmode(_fileno(stdout), _O_BINARY);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, report)) > 0) {
        std::fwrite(buffer, 1, got, stdout);
    }
    std::fclose(report);
    std::fflush(stdout);
}

}  // namespace

int main() {
    const unsigned long long started = CreationMilliseconds();
    const std::string arguments = Arguments();
    const std::string calls = BesideProgram("rstcli_calls.log");
    standin::AppendLine(calls, arguments);
    standin::AppendLine(BesideProgram("rstcli_starts.log"), std::to_string(started));
    const int exitCode = ExitCodeOfRun(CountLines(calls));
    if (exitCode == 0 && AsksForInformation(arguments)) PrintReport();
    return exitCode;
}
