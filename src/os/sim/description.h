// The machine description as typed records: machine.json is checked against its schema
// (description_schema.h) and read here once, so that every part of the simulated PC reads the
// values it needs by name and type, with their defaults in one place. examples/README.md
// describes every key.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "os/os.h"

namespace sim {

// One value in the registry.
struct RegValue {
    std::string name;  // as first written
    std::uint32_t type = os::kRegNone;
    std::string bytes;
    bool operator==(const RegValue&) const = default;
};

// What a driver answered to one request, as a capture recorded it: the output buffer as the driver
// left it, the byte count it reported, and the error of a failed request.
struct RawAnswer {
    std::optional<std::uint32_t> error;
    std::string data;
    std::uint32_t returned = 0;
};
using RawAnswers = std::map<std::uint32_t, RawAnswer>;  // by request code

// One physical drive, with the IDENTIFY words its fields make.
struct DriveRecord {
    int number = 0;
    bool opens = true;
    bool opensForWrite = true;  // false: opening with GENERIC_WRITE is refused
    std::optional<RawAnswers> answers;
    bool identify = true;  // answers SMART_RCV_DRIVE_DATA with IDENTIFY DEVICE
    bool smart = true;     // answers SMART_GET_VERSION
    bool descriptor = true;
    bool geometry = true;
    std::array<std::uint16_t, 256> words{};
    std::string productId;
    std::optional<std::string> descriptorSerial;  // nullopt: serial number offset 0
    std::int64_t diskSize = 0;
};

// What IOCTL_STORAGE_GET_DEVICE_NUMBER answers on a volume "\\.\X:".
struct VolumeRecord {
    std::uint32_t disk = 0;
    std::uint32_t partition = 1;
    std::uint32_t deviceType = os::kFileDeviceDisk;
    bool opens = true;
    std::size_t answerBytes = 12;
    std::optional<RawAnswers> answers;
};

struct WindowsRecord {
    os::VersionRecord version;
    bool is64Bit = true;
    bool sysWow64 = true;
    bool hasIsWow64Process = true;
    bool wow64 = true;  // what IsWow64Process answers
};

struct PathsRecord {
    std::string program = "C:\\VOLKIT\\VOLKIT.exe";
    std::string windows = "C:\\Windows";
    std::string system;  // default: <windows>\system32
    std::optional<std::string> currentDirectory;
    std::string programFiles;  // default: by bitness
    std::string startup =
        "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    std::string temp = "C:\\Users\\User\\AppData\\Local\\Temp";
};

struct ClockRecord {
    std::int64_t startSeconds = 0;  // local time at virtual time 0, seconds since 1970
    std::uint64_t limitMs = 7ull * 24 * 3600 * 1000;
    std::uint32_t tickCount = 0;
};

struct FileRecord {
    std::string path;
    std::string content;
    bool readOnly = false;
};

struct LibraryRecord {
    std::string name;
    bool inSystemFolder = false;
    std::vector<std::string> missing;  // entry points taken out
};

struct RunningProcess {
    std::string name;
    std::uint32_t pid = 0;  // 0: one is given
};

struct ServiceRecord {
    std::string name;
    std::uint32_t state = os::kServiceRunning;
    std::uint64_t stopMs = 0;
    bool neverStops = false;
    bool canStop = true;
};

struct IrstSoftwareRecord {
    std::uint64_t uninstallMs = 5000;
    bool uninstallNeverEnds = false;
    std::uint32_t uninstallExitCode = 0;  // not 0: the uninstall fails and removes nothing
    std::optional<std::vector<std::string>> products;  // nullopt: every code is installed
    std::optional<std::uint64_t> uiRemovedAfterMs;
};

// A resource of the program: a text file of the machine folder, a text, or a program of a size
// whose content is not kept.
struct ResourceRecord {
    enum class Kind { File, Text, Size } kind = Kind::Text;
    std::string text;  // the file name, or the text
    std::uint64_t size = 0;
};

struct WindowRecord {
    std::string caption;
    bool hung = false;
    std::uint64_t busyMs = 0;
};

// Duration of a program's run: milliseconds, or a run that never ends.
struct Duration {
    std::uint64_t ms = 0;
    bool never = false;
};

struct RstcliRecord {
    std::optional<std::string>
        reportFile;                     // "report" or "outputFile": a file of the machine folder
    std::optional<std::string> output;  // the report's text itself
    Duration duration{500, false};
    std::vector<std::uint32_t> exitCodes;
    std::uint64_t failFirstRuns = 0;
};

struct DiskpartRecord {
    bool missing = false;  // a Windows without diskpart
    std::optional<std::string> banner;
    std::optional<std::string> listingFile;
    std::string listingText;
    std::uint64_t failFirstRuns = 0;
    std::uint64_t durationMs = 1500;
};

// A program without a model of its own.
struct DescribedProgram {
    std::string name;  // as the description spells it
    Duration duration;
    std::uint32_t exitCode = 0;
    std::optional<std::string> output;
    std::optional<std::string> outputFile;
    bool systemProgram = false;
    std::vector<std::pair<std::string, std::string>> writes;  // path, content
    std::string exeName;
};

struct PchRecord {
    int initial = 0;
    std::string modes = "IDE:AHCI:RAID";
    std::string current = "AHCI";
};

struct PciFunctionRecord {
    std::uint64_t bus = 0, device = 0, function = 0;
    std::uint32_t id = 0;
    std::uint32_t classCode = 0;
    std::uint32_t revision = 0x04;
};

struct FaultRecord {
    std::string call;
    std::string argument;
    std::uint64_t occurrence = 0;
    std::optional<std::uint32_t> error;
};

struct CaptureRecord {
    std::string program = "?";
    std::string version = "?";
    std::string time = "?";
    bool serialsMasked = false;
    std::vector<std::string> notes;
};

struct Description {
    WindowsRecord windows;
    std::map<std::uint32_t, os::CpuidRegisters> cpuid;
    unsigned processors = 4;
    std::optional<std::uintptr_t> threadAffinity;
    ClockRecord clock;
    PathsRecord paths;
    std::vector<char> logicalDrives;                                      // upper-case letters
    std::map<std::string, VolumeRecord> volumes;                          // by upper-case letter
    std::vector<std::pair<std::string, std::vector<RegValue>>> registry;  // key path, values
    std::vector<std::string> folders;
    std::vector<FileRecord> files;
    std::map<std::string, std::uint64_t> heldAfterWrite;  // Windows path -> milliseconds
    std::vector<LibraryRecord> libraries;
    std::vector<RunningProcess> processes;
    std::vector<ServiceRecord> services;
    IrstSoftwareRecord irstSoftware;
    std::map<std::string, std::map<unsigned, ResourceRecord>> resources;  // by upper-case type
    std::map<unsigned, std::string> strings;
    std::map<unsigned, std::optional<std::string>> dialogs;  // nullopt: no such template
    std::vector<WindowRecord> topLevelWindows;
    std::map<std::string, bool> privileges;
    std::optional<RstcliRecord> rstcli;
    std::optional<DiskpartRecord> diskpart;
    std::map<std::string, DescribedProgram> programs;  // by ModelRegistry::Key of the name
    std::vector<DriveRecord> drives;
    std::vector<PciFunctionRecord> pci;
    std::optional<PchRecord> pch;
    std::vector<std::string> journalCalls;
    std::vector<FaultRecord> faults;
    std::optional<CaptureRecord> capture;
};

// Checks a description against the schema and reads it. Files the description names for the
// registry of placed files are read from machineDir. Throws DescriptionError (a key or value that
// does not fit) or std::runtime_error (a named file that cannot be read, a value out of range).
Description ReadDescription(const nlohmann::json& description, const std::string& machineDir);

// The content of a text file of a machine folder; throws std::runtime_error when it cannot be read.
std::string ReadMachineFile(const std::string& machineDir, const std::string& name);

}  // namespace sim
