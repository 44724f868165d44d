/*
 * Records a Windows machine's state as VOLKIT sees it into a MachineFolder: a machine.json
 * description, side files for longer texts, and notes on what a replay cannot reproduce.
 * CaptureMachine builds a Capturer, and its Run finds the program and Windows folders and then
 * calls the Capture steps in a fixed order. Each step adds to one JSON tree (root_) and to the
 * folder's files and notes, and later steps read members that earlier ones set, such as is64Bit_,
 * logicalDrives_ and the special folders. The rstcli and diskpart runs happen in a temporary work
 * folder that is removed before serials are optionally masked and the tree is dumped.
 * WriteMachineFolder then puts the result on disk, in a folder that FolderIsFree accepts.
 */
#include "capture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/text.h"
#include "config/driver_start.h"
#include "disks/diskpart_listing.h"
#include "disks/identify.h"
#include "irst/deploy.h"
#include "irst/information.h"
#include "irst/release.h"
#include "json_text.h"
#include "outside/pch_library.h"
#include "outside/port_io.h"
#include "platform/pci.h"
#include "platform/windows_release.h"
#include "run/disk_tables.h"
#include "run/run_context.h"
#include "run/work_folder.h"
#include "serial_mask.h"

namespace capture {

namespace {

// Joined to the program's own folder to form paths.program, whatever the capturing executable's
// own file is called.
constexpr const char* kProgramName = "VOLKIT.exe";
// Service whose state CaptureSoftwareState records, and only when the query succeeds with a
// nonzero state.
constexpr const char* kIrstServiceName = "IAStorDataMgrSvc";
// Appended to the Program Files path, so it begins with a backslash; CaptureFiles checks it as a
// folder and looks for IAStorUI.exe inside it.
constexpr const char* kIrstFolder = "\\Intel\\Intel(R) Rapid Storage Technology";
// Output size asked of IOCTL_STORAGE_GET_DEVICE_NUMBER: three 32-bit little-endian fields, read at
// offsets 0, 4 and 8 by CaptureVolumes only when exactly this many bytes came back.
constexpr std::size_t kDeviceNumberSize = 12;
// Files larger than this are recorded by their existence only.
constexpr std::int64_t kMaxKeptFileBytes = 1 << 20;
// Sub-keys of a StartOverride key are followed this deep.
constexpr int kMaxKeyDepth = 4;

// The registry keys VOLKIT reads or writes below HKEY_LOCAL_MACHINE\SOFTWARE (in both views on
// 64-bit Windows), with the values it reads or writes there.
struct SoftwareKey {
    const char* path;  // below SOFTWARE
    // Value names read one by one; a key given names never has its other values or sub-keys
    // enumerated, because CaptureKey does that only when it gets no names.
    std::vector<const char*> values;
};
// CaptureRegistry reads each entry once on 32-bit Windows and twice on 64-bit Windows, once per
// registry view.
const SoftwareKey kSoftwareKeys[] = {
    {"Microsoft\\Windows NT\\CurrentVersion", {"CurrentVersion", "ProductName"}},
    {"Intel\\IRST", {"LastKitInstalled", "Version"}},
    {"MORVANTE\\IRST_VER", {"version"}},
    {"Microsoft\\Windows\\CurrentVersion\\Run", {"TIDAL"}},
    {"Microsoft\\Windows\\CurrentVersion\\RunOnce", {"TIDAL"}},
};

// Files VOLKIT looks for or reads, and the work files it replaces or deletes, by folder.
const char* const kProgramFolderFiles[] = {
    "GUID.txt",     "setuprst157.exe", "marlinex.scf", "Diskmode.xml", "list_par1.txt", "o3.txt",
    "create_s.bat", "clrssd.txt",      "clr_ssd.bat",  "c1.txt",       "rstcli.exe"};
// CaptureFiles joins each name to windowsDirectory_ with a backslash; the .exe names among them
// are recorded by presence only.
const char* const kWindowsFolderFiles[] = {"rstcli.exe", "cli.bat", "Kcli.txt",
                                           "Kraid.txt",  "K.bat",   "Raidcfg32.exe"};

// Answer names in the order CaptureDrives sends the requests; they become JSON keys, and Run looks
// up two of them with Drive::Data for masking.
const char* const kRequestNames[] = {
    "SMART_RCV_DRIVE_DATA", "SMART_GET_VERSION", "IOCTL_STORAGE_QUERY_PROPERTY",
    "IOCTL_DISK_GET_DRIVE_GEOMETRY_EX", "IOCTL_STORAGE_GET_DEVICE_NUMBER"};

// One request as a driver answered it.
struct Answer {
    // Points at a string literal, so an Answer never owns its name.
    const char* name = "";
    // Mirrors the status of the control call; error carries that call's code only when this is
    // false and otherwise stays 0.
    bool ok = false;
    std::uint32_t error = 0;
    std::string data;  // the output buffer up to its last byte that is not zero (or returned)
    // Byte count the driver reported, clamped by Ask to the buffer size; AnswerJson writes it only
    // when it differs from data's length.
    std::uint32_t returned = 0;
};

// One physical drive that opened in at least one way, with its answers in the order they were
// asked.
struct Drive {
    int number = 0;
    bool opensForWrite = true;
    std::vector<Answer> answers;
    // Returns a pointer into answers, valid only while that vector is not resized. It is null when
    // the drive never got that request, as with the SMART requests on a drive that did not open
    // for writing.
    std::string* Data(const char* name) {
        for (Answer& a : answers)
            if (std::strcmp(a.name, name) == 0) return &a.data;
        return nullptr;
    }
};

// Writes only what departs from the common case: data as hex when non-empty, returned when it is
// not data's length, and error when the call failed. A successful call with no output becomes an
// empty object.
JsonValue AnswerJson(const Answer& a) {
    JsonValue j = JsonValue::Object();
    if (!a.data.empty()) j.Set("data", JsonValue::Text(HexBytes(a.data)));
    if (a.returned != a.data.size()) j.Set("returned", JsonValue::UInt(a.returned));
    if (!a.ok) j.Set("error", JsonValue::UInt(a.error));
    return j;
}

// Linear lookup in os::kRegTypeNames; an empty result makes ValueJson write the type as its
// number.
std::string TypeName(std::uint32_t type) {
    for (const os::RegTypeName& entry : os::kRegTypeNames) {
        if (entry.type == type) return entry.name;
    }
    return std::string();
}

// A registry value as the description writes it: a text, a number, or its bytes as they stand.
JsonValue ValueJson(std::uint32_t type, const std::string& bytes) {
    // A DWORD is assembled little-endian from its four bytes: 01 02 00 00 gives 0x0201, that is
    // 513. A DWORD value of any other length falls through to the object form.
    if (type == os::kRegDword && bytes.size() == 4) {
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = n << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
        return JsonValue::UInt(n);
    }
    // True only when there is exactly one NUL, it is the last byte, and UTF-8 comes before it.
    // "abc" followed by one NUL qualifies; a multi-string with several NULs, or data with no
    // terminator, does not.
    const bool oneText = !bytes.empty() && bytes.back() == '\0' &&
                         bytes.find('\0') == bytes.size() - 1 &&
                         IsUtf8(bytes.substr(0, bytes.size() - 1));
    // A REG_SZ that is one text is written as a bare JSON string; every other case becomes an
    // object that names its type.
    if (type == os::kRegSz && oneText) return JsonValue::Text(bytes.substr(0, bytes.size() - 1));
    JsonValue j = JsonValue::Object();
    const std::string name = TypeName(type);
    // Types without a known name keep their number, so nothing about the value is lost.
    j.Set("type", name.empty() ? JsonValue::UInt(type) : JsonValue::Text(name));
    if (type == os::kRegExpandSz && oneText) {
        j.Set("data", JsonValue::Text(bytes.substr(0, bytes.size() - 1)));
    } else {
        j.Set("hex", JsonValue::Text(HexBytes(bytes)));
    }
    return j;
}

// Case-insensitive suffix test; the size check keeps substr from starting before the text.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text::EqualsNoCase(std::string_view(text).substr(text.size() - end.size()), end);
}

// Whether bytes are a text the description can carry as it stands.
bool PlainText(const std::string& bytes) {
    // Rejects NUL, DEL and control characters other than CR, LF and tab, then requires valid
    // UTF-8. Only plain line-structured text passes.
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0 || c == 0x7F || (c < 0x20 && c != '\r' && c != '\n' && c != '\t')) return false;
    }
    return IsUtf8(bytes);
}

// Holds the description under construction and the state the capture steps hand on to one another;
// Run is its only public entry.
class Capturer {
  public:
    // folder must be non-null because it is bound as a reference and filled in place; options is
    // held by reference too, so both must outlive the Capturer.
    Capturer(os::Os& os, const Options& options, MachineFolder* folder)
        : os_(os), ctx_(os), options_(options), folder_(*folder) {}

    bool Run(std::string* why);

  private:
    void Note(const std::string& line) { folder_.notes.push_back(line); }
    std::string AddFile(const std::string& wanted, const std::string& content);

    void CaptureWindows();
    void CaptureProcessor();
    void CapturePaths();
    void CaptureVolumes();
    void CaptureRegistry();
    void CaptureKey(const std::string& logical, std::uint32_t view, const std::string& stored,
                    const std::vector<const char*>* values, int depth);
    std::optional<std::string> ReadValue(os::HKey key, const std::string& name,
                                         std::uint32_t* type);
    void CaptureFiles();
    void CaptureFile(const std::string& path);
    void CaptureFolder(const std::string& path);
    void CaptureLibraries();
    void CaptureSoftwareState();
    void CaptureDrives();
    Answer Ask(os::DeviceHandle device, std::uint32_t code, const char* name,
               const std::vector<std::uint8_t>& in, std::size_t outSize);
    void CaptureResources();
    void CaptureRstcli();
    bool RunDiskpart(const std::string& name, const std::string& text, std::string* output,
                     std::uint64_t* milliseconds, int* exitCode);
    void CaptureDiskpart();

    os::Os& os_;
    // Run context on the same os, used by the platform and irst helpers; Run sets its
    // programDirectory and CaptureRstcli sets its osCode.
    run::RunContext ctx_;
    const Options& options_;
    MachineFolder& folder_;
    // The tree that machine.json is dumped from; every step adds its members here with Member or
    // Set.
    JsonValue root_ = JsonValue::Object();

    std::string programDirectory_;  // ending in a backslash
    // Restored as the current directory after RunDiskpart has switched to the program folder.
    std::string startDirectory_;
    std::string windowsDirectory_;
    // Set by CaptureWindows and read by CaptureRegistry to choose the registry views, so their
    // order in Run matters.
    bool is64Bit_ = false;
    // Bit 0 is A and bit 25 is Z; filled by CapturePaths and read by CaptureVolumes and
    // CaptureFiles.
    std::uint32_t logicalDrives_ = 0;
    // Stays empty when the special folder cannot be found, and CaptureFiles then skips the checks
    // under it.
    std::string programFiles_, startup_;
    // Kept out of the JSON until the end of Run, so masking can change answer bytes before they
    // are written.
    std::vector<Drive> drives_;
    // Path of the temporary folder, meaningful only from its creation in Run until its removal.
    std::string workFolder_;

    // Results of the tool runs, turned into JSON members and side files at the end of Run;
    // haveReport_ also decides whether MaskSerials gets the report.
    bool haveReport_ = false;
    std::string report_;
    std::uint64_t reportMs_ = 0;
    bool reportHung_ = false;  // rstcli -I had not ended when its time was up
    bool haveListing_ = false;
    // Set when diskpart's output did not name DiskPart; machine.json then marks diskpart as
    // missing.
    bool diskpartMissing_ = false;
    std::string banner_, listing_;
    std::uint64_t listingMs_ = 0;
};

// Adds a side file under a name that is unique regardless of case, with machine.json reserved for
// the description itself. It returns the name used so the JSON can point to it. On a clash it
// inserts -2, -3 and so on before the last dot, so file_GUID.txt becomes file_GUID-2.txt; a name
// without a dot gets the number at its end.
std::string Capturer::AddFile(const std::string& wanted, const std::string& content) {
    std::string name = wanted;
    for (int n = 2;; ++n) {
        bool taken = name == "machine.json";
        for (const auto& f : folder_.files) taken = taken || text::EqualsNoCase(f.first, name);
        if (!taken) break;
        // Each try rebuilds the name from wanted, so the numbers replace one another instead of
        // stacking up.
        const std::size_t dot = wanted.find_last_of('.');
        name = dot == std::string::npos
                   ? wanted + "-" + std::to_string(n)
                   : wanted.substr(0, dot) + "-" + std::to_string(n) + wanted.substr(dot);
    }
    folder_.files.emplace_back(name, content);
    return name;
}

// Returns false with why set when the capture cannot be completed. The capture steps themselves
// return nothing and record trouble as notes instead.
bool Capturer::Run(std::string* why) {
    const std::string module = os_.files.ModuleFileName();
    // The module path must contain a backslash to split off the program's folder.
    const std::size_t slash = module.rfind('\\');
    if (slash == std::string::npos) {
        *why = "the program's own folder cannot be told from \"" + module + "\"";
        return false;
    }
    // Keeps the trailing backslash so names can be appended directly.
    programDirectory_ = module.substr(0, slash + 1);
    ctx_.programDirectory = programDirectory_;
    startDirectory_ = os_.files.CurrentDirectory();
    windowsDirectory_ = os_.files.WindowsDirectory();
    if (windowsDirectory_.empty()) {
        *why = "the Windows directory cannot be had";
        return false;
    }

    JsonValue& info = root_.Member("capture");
    info.Set("program", JsonValue::Text(options_.programName));
    info.Set("version", JsonValue::Text(options_.programVersion));
    // The same time text serves as both the capture time and the clock start.
    const std::string now = os_.clock.LocalTimeText();
    info.Set("time", JsonValue::Text(now));
    if (options_.maskSerials) info.Set("serialsMasked", JsonValue::Bool(true));

    // CaptureWindows must run before CaptureRegistry (is64Bit_), and CapturePaths before
    // CaptureVolumes and CaptureFiles (drive mask and special folders). Drives are gathered before
    // serial masking below.
    CaptureWindows();
    CaptureProcessor();
    root_.Member("clock").Set("start", JsonValue::Text(now));
    CapturePaths();
    CaptureVolumes();
    CaptureRegistry();
    CaptureFiles();
    CaptureLibraries();
    CaptureDrives();
    CaptureSoftwareState();
    CaptureResources();

    // The work folder exists only for the two tool runs; when it cannot be made, its Why() text
    // becomes the failure reason.
    run::WorkFolder work(os_, "volkit-capture-");
    if (work.Path().empty()) {
        *why = work.Why();
        return false;
    }
    workFolder_ = work.Path();
    CaptureRstcli();
    CaptureDiskpart();
    // RunDiskpart left the program folder as the current directory; the start directory is
    // restored before the work folder is removed.
    os_.files.SetCurrentDirectory(startDirectory_);
    if (!work.Remove()) {
        *why = "the temporary folder " + workFolder_ + " cannot be removed";
        return false;
    }

    // Masking runs after rstcli so the drive answers and the report are masked together. The Data
    // pointers stay valid because drives_ no longer changes, and a drive lacking an answer
    // contributes a null pointer.
    if (options_.maskSerials) {
        std::vector<DriveSerials> serials;
        for (Drive& d : drives_)
            serials.push_back(DriveSerials{d.Data("SMART_RCV_DRIVE_DATA"),
                                           d.Data("IOCTL_STORAGE_QUERY_PROPERTY")});
        // A negative result ends the capture with a failure.
        if (MaskSerials(serials, haveReport_ ? &report_ : nullptr) < 0) {
            *why = "no stand-ins keep the pairing of the disks with the rstcli report";
            return false;
        }
    }

    // Each drive keeps its answers keyed by request name; opensForWrite is written only when it is
    // false.
    JsonValue& drives = root_.Set("drives", JsonValue::Array());
    for (const Drive& d : drives_) {
        JsonValue& entry = drives.Add(JsonValue::Object());
        entry.Set("number", JsonValue::Int(d.number));
        if (!d.opensForWrite) entry.Set("opensForWrite", JsonValue::Bool(false));
        JsonValue& answers = entry.Member("answers");
        for (const Answer& a : d.answers) answers.Set(a.name, AnswerJson(a));
    }
    JsonValue& programs = root_.Member("programs");
    if (haveReport_) {
        JsonValue& rstcli = programs.Member("rstcli");
        // The report goes to its own side file, and the JSON holds the name that AddFile chose.
        rstcli.Set("report", JsonValue::Text(AddFile("rstcli_report.txt", report_)));
        rstcli.Set("durationMs",
                   reportHung_ ? JsonValue::Text("never") : JsonValue::UInt(reportMs_));
    }
    if (haveListing_) {
        JsonValue& diskpart = programs.Member("diskpart");
        diskpart.Set("banner", JsonValue::Text(banner_));
        diskpart.Set("listing", JsonValue::Text(AddFile("diskpart_listing.txt", listing_)));
        diskpart.Set("durationMs", JsonValue::UInt(listingMs_));
    } else if (diskpartMissing_) {
        programs.Member("diskpart").Set("missing", JsonValue::Bool(true));
    }

    // What a replay cannot reproduce as it was: the replay shows these notes.
    if (!folder_.notes.empty()) {
        JsonValue& notes = root_.Member("capture").Set("notes", JsonValue::Array());
        for (const std::string& note : folder_.notes) notes.Add(JsonValue::Text(note));
    }
    // Dump sets changed when some text had to be written in the byte-escaped form the note
    // describes. This note reaches folder_.notes only, because the JSON has already been dumped.
    bool changed = false;
    folder_.machineJson = root_.Dump(&changed);
    if (changed)
        Note("texts that are not UTF-8 are written with their bytes 80h-FFh as \\u0080-\\u00FF");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Windows, processor, paths.

void Capturer::CaptureWindows() {
    // Copies the version record field by field; when the query fails, only a note is kept and
    // windows gets no version fields.
    JsonValue& w = root_.Member("windows");
    os::VersionRecord v;
    if (os_.system.GetVersion(os::kOsVersionInfoExSize, &v)) {
        w.Set("major", JsonValue::UInt(v.majorVersion));
        w.Set("minor", JsonValue::UInt(v.minorVersion));
        w.Set("build", JsonValue::UInt(v.buildNumber));
        w.Set("platform", JsonValue::UInt(v.platformId));
        w.Set("csdVersion", JsonValue::Text(v.csdVersion));
        w.Set("servicePackMajor", JsonValue::UInt(v.servicePackMajor));
        w.Set("servicePackMinor", JsonValue::UInt(v.servicePackMinor));
        w.Set("suiteMask", JsonValue::UInt(v.suiteMask));
        w.Set("productType", JsonValue::UInt(v.productType));
    } else {
        Note("GetVersionExA does not answer; the replay presents its default version record");
    }
    // The program's own test for 64-bit Windows: the SysWow64 folder.
    is64Bit_ = platform::HasSysWow64(ctx_);
    w.Set("is64Bit", JsonValue::Bool(is64Bit_));
    bool wow64 = false;
    const bool hasIsWow64 = static_cast<bool>(os_.system.IsWow64Process(&wow64));
    w.Set("hasIsWow64Process", JsonValue::Bool(hasIsWow64));
    // wow64 is written only when it disagrees with the SysWow64 test.
    if (hasIsWow64 && wow64 != is64Bit_) w.Set("wow64", JsonValue::Bool(wow64));
}

void Capturer::CaptureProcessor() {
    JsonValue& cpuid = root_.Member("cpuid");
    // Reads leaves 0 and 1, each stored as four hex texts in the order eax, ebx, ecx, edx.
    for (std::uint32_t leaf : {0u, 1u}) {
        const os::CpuidRegisters r = platform::ReadCpuid(ctx_, leaf);
        JsonValue& regs = cpuid.Set(std::to_string(leaf), JsonValue::Array());
        for (std::uint32_t value : {r.eax, r.ebx, r.ecx, r.edx})
            regs.Add(JsonValue::Text(Hex32(value)));
    }
    // The processors the thread may run on: the mask it had before it is pinned to the first.
    std::uintptr_t mask = 0;
    // Pinning to mask 1 returns the previous mask, which is put back at once. If the pin fails, no
    // processor count is recorded.
    if (os_.processor.SetThreadAffinity(1, &mask)) {
        std::uintptr_t pinned = 0;
        os_.processor.SetThreadAffinity(mask, &pinned);
        unsigned count = 0;
        // Counts the set bits; a mask of binary 1011 gives 3.
        for (std::uintptr_t m = mask; m != 0; m >>= 1) count += static_cast<unsigned>(m & 1u);
        root_.Set("processors", JsonValue::UInt(count));
    }
}

void Capturer::CapturePaths() {
    JsonValue& paths = root_.Member("paths");
    paths.Set("program", JsonValue::Text(programDirectory_ + kProgramName));
    paths.Set("windows", JsonValue::Text(windowsDirectory_));
    paths.Set("system", JsonValue::Text(os_.files.SystemDirectory()));
    logicalDrives_ = os_.devices.LogicalDrives();
    // The current directory is not recorded: it is the capture's, not VOLKIT's, and VOLKIT makes
    // its own folder the current directory before it reads anything.
    if (os_.files.SpecialFolder(os::kCsidlProgramFiles, &programFiles_)) {
        paths.Set("programFiles", JsonValue::Text(programFiles_));
    } else {
        Note("the Program Files folder cannot be determined");
    }
    if (os_.files.SpecialFolder(os::kCsidlStartup, &startup_)) {
        paths.Set("startup", JsonValue::Text(startup_));
    } else {
        Note("the Startup folder cannot be determined");
    }
    // Where the checks before a wipe, a RAID or a cache make their work folder.
    std::string temp = os_.files.TemporaryDirectory();
    while (temp.size() > 3 && temp.back() == '\\') temp.pop_back();
    // An empty answer leaves temp out of the description.
    if (!temp.empty()) paths.Set("temp", JsonValue::Text(temp));
}

// ---------------------------------------------------------------------------------------------
// Drive letters and the disks they lie on.

void Capturer::CaptureVolumes() {
    // Every present letter is listed, A and B included, but volumes gets entries only from C
    // onward.
    JsonValue& letters = root_.Set("logicalDrives", JsonValue::Array());
    JsonValue& volumes = root_.Member("volumes");
    // The bit number gives the letter: bit 2 is C.
    for (int bit = 0; bit < 26; ++bit) {
        if (((logicalDrives_ >> bit) & 1u) == 0) continue;
        const std::string letter(1, static_cast<char>('A' + bit));
        letters.Add(JsonValue::Text(letter));
        if (bit < 2) continue;  // A and B are never asked
        os::DeviceHandle volume = 0;
        // Opened for reading with read and write sharing; a volume that does not open is recorded
        // as opens false and is asked nothing.
        if (!os_.devices.OpenDevice("\\\\.\\" + letter + ":", os::kGenericRead,
                                    os::kFileShareRead | os::kFileShareWrite, &volume)) {
            volumes.Member(letter).Set("opens", JsonValue::Bool(false));
            continue;
        }
        const Answer a = Ask(volume, os::kIoctlStorageGetDeviceNumber,
                             "IOCTL_STORAGE_GET_DEVICE_NUMBER", {}, kDeviceNumberSize);
        os_.devices.CloseDevice(volume);
        JsonValue& entry = volumes.Member(letter);
        // The three numbers are decoded only from a full 12-byte answer; anything else is kept as
        // the raw answer.
        if (a.ok && a.returned == kDeviceNumberSize) {
            const std::string_view bytes = a.data;
            entry.Set("deviceType", JsonValue::UInt(disks::ReadLe32(bytes, 0)));
            entry.Set("disk", JsonValue::UInt(disks::ReadLe32(bytes, 4)));
            entry.Set("partition", JsonValue::UInt(disks::ReadLe32(bytes, 8)));
        } else {
            entry.Member("answers").Set(a.name, AnswerJson(a));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Registry.

std::optional<std::string> Capturer::ReadValue(os::HKey key, const std::string& name,
                                               std::uint32_t* type) {
    // First asks for the size alone, then makes up to four reads, each retried with the size the
    // registry reports if the value grew between calls. Returns nullopt when the value is absent
    // or keeps growing, and an empty string for a zero-length value.
    std::uint32_t size = 0;
    if (os_.registry.QueryValue(key, name, type, nullptr, &size) != os::kErrorSuccess)
        return std::nullopt;
    for (int tries = 0; tries < 4; ++tries) {
        if (size == 0) return std::string();
        std::string bytes(size, '\0');
        std::uint32_t got = size;
        const os::Status status = os_.registry.QueryValue(
            key, name, type, reinterpret_cast<std::uint8_t*>(bytes.data()), &got);
        if (status == os::kErrorSuccess) {
            // Trims to the bytes actually written and never goes beyond the buffer.
            bytes.resize(got < size ? got : size);
            return bytes;
        }
        if (status != os::kErrorMoreData) return std::nullopt;
        size = got;  // it grew meanwhile
    }
    return std::nullopt;
}

// One key as a view shows it: the named values, or all values and the sub-keys (to a depth) when
// no names are given. A key that does not open is not recorded.
void Capturer::CaptureKey(const std::string& logical, std::uint32_t view, const std::string& stored,
                          const std::vector<const char*>* values, int depth) {
    // Opens the key in the given view with read rights; a key that does not open leaves nothing in
    // the JSON.
    os::HKey key = 0;
    if (os_.registry.OpenKey(os::kHkeyLocalMachine, logical, os::kKeyRead | view, &key) !=
        os::kErrorSuccess)
        return;
    JsonValue& entry = root_.Member("registry").Member(stored);
    std::vector<std::string> names;
    if (values != nullptr) {
        for (const char* name : *values) names.push_back(name);
    } else {
        std::string name;
        // Enumeration stops at the first index that does not answer, and after 16384 names at
        // most.
        for (std::uint32_t i = 0; i < 16384; ++i) {
            if (os_.registry.EnumValue(key, i, &name, nullptr, nullptr, nullptr) !=
                os::kErrorSuccess)
                break;
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        std::uint32_t type = 0;
        // A named value that is missing or cannot be read is left out, not recorded as an error.
        if (const std::optional<std::string> bytes = ReadValue(key, name, &type))
            entry.Set(name, ValueJson(type, *bytes));
    }
    std::vector<std::string> subKeys;
    // Sub-keys are followed only in enumeration mode and while depth is below kMaxKeyDepth, so
    // keys down to four levels below the start are captured.
    if (values == nullptr && depth < kMaxKeyDepth) {
        std::string name;
        for (std::uint32_t i = 0;
             i < 4096 && os_.registry.EnumKey(key, i, &name) == os::kErrorSuccess; ++i)
            subKeys.push_back(name);
    }
    // The key is closed before recursing, so only one handle per chain is open at a time; logical
    // and stored paths grow together.
    os_.registry.CloseKey(key);
    for (const std::string& sub : subKeys)
        CaptureKey(logical + "\\" + sub, view, stored + "\\" + sub, nullptr, depth + 1);
}

void Capturer::CaptureRegistry() {
    for (const SoftwareKey& k : kSoftwareKeys) {
        const std::string logical = std::string("SOFTWARE\\") + k.path;
        // On 64-bit Windows the same logical path is read through each view, and the 32-bit view
        // is stored under WOW6432Node so both fit in one map.
        if (is64Bit_) {
            // The stored paths of the two views, as the simulator keeps them.
            CaptureKey(logical, os::kKeyWow64_64Key, "HKLM\\" + logical, &k.values, 0);
            CaptureKey(logical, os::kKeyWow64_32Key,
                       "HKLM\\SOFTWARE\\WOW6432Node\\" + std::string(k.path), &k.values, 0);
        } else {
            CaptureKey(logical, 0, "HKLM\\" + logical, &k.values, 0);
        }
    }
    // The services key is the same in both views.
    const std::uint32_t view = is64Bit_ ? os::kKeyWow64_64Key : 0u;
    // From each storage driver's service key only Start is read, while its StartOverride sub-key
    // is captured whole.
    const std::vector<const char*> start = {"Start"};
    for (const char* driver : drivers::kStorageDriverServices) {
        const std::string logical = std::string(drivers::kServicesKeyPath) + driver;
        CaptureKey(logical, view, "HKLM\\" + logical, &start, 0);
        CaptureKey(logical + "\\StartOverride", view, "HKLM\\" + logical + "\\StartOverride",
                   nullptr, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Files and folders VOLKIT looks for.

void Capturer::CaptureFolder(const std::string& path) {
    // Only existing directories are recorded; anything else leaves no trace.
    const std::uint32_t attributes = os_.files.GetAttributes(path);
    if (attributes == os::kInvalidFileAttributes || (attributes & os::kFileAttributeDirectory) == 0)
        return;
    JsonValue& folders = root_.Member("folders");
    // folders becomes an array on first use, so it exists only when some folder was found.
    if (folders.Empty()) folders = JsonValue::Array();
    folders.Add(JsonValue::Text(path));
}

void Capturer::CaptureFile(const std::string& path) {
    // A missing path or a directory is not recorded at all.
    const std::uint32_t attributes = os_.files.GetAttributes(path);
    if (attributes == os::kInvalidFileAttributes || (attributes & os::kFileAttributeDirectory) != 0)
        return;
    JsonValue entry = JsonValue::Object();
    const std::int64_t size = os_.files.FileSize(path);
    std::string content;
    // Programs and libraries are marked with the text MZ and never read. The size is checked
    // before reading, so a file over 1 MiB (1048576 bytes) is never loaded.
    if (EndsWithNoCase(path, ".exe") || EndsWithNoCase(path, ".dll")) {
        // A program: only its being there counts.
        entry.Set("text", JsonValue::Text("MZ"));
    } else if (size > kMaxKeptFileBytes) {
        entry.Set("text", JsonValue::Text(""));
        Note(path + " holds " + std::to_string(size) + " bytes; it is recorded empty");
    } else if (!os_.files.ReadFile(path, &content)) {
        entry.Set("text", JsonValue::Text(""));
        Note(path + " cannot be read; it is recorded empty");
    } else {
        const std::size_t slash = path.find_last_of('\\');
        // Other readable files go to a side file named file_ plus their base name; the entry holds
        // the name that AddFile chose.
        entry.Set("file", JsonValue::Text(AddFile("file_" + path.substr(slash + 1), content)));
    }
    // Attribute bit 0x1 is recorded as readOnly, and only when it is set; entries are keyed by
    // full path.
    if (attributes & 0x1u) entry.Set("readOnly", JsonValue::Bool(true));
    root_.Member("files").Set(path, std::move(entry));
}

void Capturer::CaptureFiles() {
    // programDirectory_ ends in a backslash, so the names are appended directly.
    for (const char* name : kProgramFolderFiles) CaptureFile(programDirectory_ + name);
    for (const char* name : kWindowsFolderFiles) CaptureFile(windowsDirectory_ + "\\" + name);
    // The IRST folder and its UI program are checked only when Program Files is known.
    if (!programFiles_.empty()) {
        CaptureFolder(programFiles_ + kIrstFolder);
        CaptureFile(programFiles_ + kIrstFolder + "\\IAStorUI.exe");
    }
    if (!startup_.empty()) CaptureFile(startup_ + "\\marlinex.scf");
    // Windows installations: "X:\windows" and "X:\Program files" on every drive.
    for (int bit = 0; bit < 26; ++bit) {
        if (((logicalDrives_ >> bit) & 1u) == 0) continue;
        const std::string drive = std::string(1, static_cast<char>('A' + bit)) + ":";
        CaptureFolder(drive + "\\windows");
        CaptureFolder(drive + "\\Program files");
    }
}

// ---------------------------------------------------------------------------------------------
// The board maker's libraries: where they are, what they lack, what they answer.

void Capturer::CaptureLibraries() {
    // The place is judged only by whether a file of that name exists in the program folder.
    auto place = [&](const char* name) {
        return os_.files.GetAttributes(programDirectory_ + name) != os::kInvalidFileAttributes
                   ? "program"
                   : "system";
    };
    // The missing list is written only when some entry point was not found.
    auto missing = [](JsonValue& entry, const std::vector<const char*>& names) {
        JsonValue list = JsonValue::Array();
        for (const char* name : names) list.Add(JsonValue::Text(name));
        if (!list.Empty()) entry.Set("missing", std::move(list));
    };

    outside::PortIoEntryPoints portIo;
    os::LibraryHandle qvx = 0;
    // A library that does not load leaves no entry, and for the port library no pci array either.
    if (outside::LoadPortIo(os_, &portIo, &qvx)) {
        JsonValue& entry = root_.Member("libraries").Member(outside::kPortIoLibrary);
        entry.Set("place", JsonValue::Text(place(outside::kPortIoLibrary)));
        missing(entry, portIo.Missing());
        // Every function of every bus, as the controller scan would visit them, on the first
        // processor as the scan runs.
        JsonValue& pci = root_.Set("pci", JsonValue::Array());
        // The bus walk needs config-space access; without it, pci stays an empty array.
        if (portIo.CanReadConfigSpace()) {
            std::uintptr_t previous = 0;
            // When pinning fails, previous is zeroed and the affinity is not restored afterwards.
            if (!os_.processor.SetThreadAffinity(1, &previous)) previous = 0;
            // Visits 65536 addresses (256 buses by 32 devices by 8 functions) and skips each one
            // whose register 0 reads as kPciNoFunction.
            for (int bus = 0; bus < 256; ++bus) {
                for (int device = 0; device < 32; ++device) {
                    for (int function = 0; function < 8; ++function) {
                        const auto b = static_cast<std::uint8_t>(bus);
                        const auto d = static_cast<std::uint8_t>(device);
                        const auto f = static_cast<std::uint8_t>(function);
                        const std::uint32_t id = platform::PciConfigRead(portIo, b, d, f, 0);
                        if (id == platform::kPciNoFunction) continue;
                        const std::uint32_t reg8 = platform::PciConfigRead(portIo, b, d, f, 8);
                        JsonValue& fn = pci.Add(JsonValue::Object());
                        fn.Set("bus", JsonValue::Int(bus));
                        fn.Set("device", JsonValue::Int(device));
                        fn.Set("function", JsonValue::Int(function));
                        fn.Set("id", JsonValue::Text(Hex32(id)));
                        char classCode[16];
                        std::snprintf(classCode, sizeof classCode, "0x%06X",
                                      static_cast<unsigned>(reg8 >> 8));
                        fn.Set("class", JsonValue::Text(classCode));
                        fn.Set("revision", JsonValue::UInt(reg8 & 0xFFu));
                    }
                }
            }
            std::uintptr_t pinned = 0;
            if (previous != 0) os_.processor.SetThreadAffinity(previous, &pinned);
        }
        // The library is freed after the walk and after the previous affinity is put back.
        os_.libraries.Free(qvx);
    }

    outside::PchLibraryEntryPoints zorm;
    os::LibraryHandle pch = 0;
    if (outside::LoadPchLibrary(os_, &zorm, &pch)) {
        JsonValue& entry = root_.Member("libraries").Member(outside::kPchModeLibrary);
        entry.Set("place", JsonValue::Text(place(outside::kPchModeLibrary)));
        missing(entry, zorm.Missing());
        // Only the reading entry points are called: never SetPchMode or SaveToBios.
        JsonValue& answers = root_.Member("pch");
        // Each entry point is called only when it was found in the library.
        if (zorm.Initial != nullptr) answers.Set("initial", JsonValue::Int(zorm.Initial()));
        // Calls fn with a zero-filled buffer of size bytes and keeps the text up to the first NUL,
        // or the whole buffer when no NUL remains.
        auto text = [](outside::PchLibraryEntryPoints::TextFn fn, int size) {
            std::string buffer(static_cast<std::size_t>(size), '\0');
            fn(buffer.data(), size);
            const std::size_t nul = buffer.find('\0');
            return nul == std::string::npos ? buffer : buffer.substr(0, nul);
        };
        if (zorm.GetAllMode != nullptr)
            answers.Set("modes",
                        JsonValue::Text(text(zorm.GetAllMode, outside::kModeListBufferSize)));
        if (zorm.GetPchMode != nullptr)
            answers.Set("current",
                        JsonValue::Text(text(zorm.GetPchMode, outside::kCurrentModeBufferSize)));
        os_.libraries.Free(pch);
    }
}

// ---------------------------------------------------------------------------------------------
// IRST service, processes, privilege.

void Capturer::CaptureSoftwareState() {
    std::uint32_t state = 0;
    // Recorded only when the query succeeds with a nonzero state; running and stopped are written
    // by name, and other states by number.
    if (os_.services.ServiceState(kIrstServiceName, &state) && state != 0) {
        JsonValue& entry = root_.Member("services").Member(kIrstServiceName);
        if (state == os::kServiceRunning)
            entry.Set("state", JsonValue::Text("running"));
        else if (state == os::kServiceStopped)
            entry.Set("state", JsonValue::Text("stopped"));
        else
            entry.Set("state", JsonValue::UInt(state));
    }
    JsonValue processes = JsonValue::Array();
    // Keeps only the two program names, compared without case, each with its pid, so several
    // copies of one program all appear.
    for (const os::ProcessEntry& p : os_.processes.Snapshot()) {
        if (!text::EqualsNoCase(p.exeName, "IAStorIcon.exe") &&
            !text::EqualsNoCase(p.exeName, "Msiexec.exe"))
            continue;
        JsonValue& entry = processes.Add(JsonValue::Object());
        entry.Set("name", JsonValue::Text(p.exeName));
        entry.Set("pid", JsonValue::UInt(p.pid));
    }
    // processes is written only when something matched.
    if (!processes.Empty()) root_.Set("processes", std::move(processes));

    // Whether the token holds the shutdown privilege: enabled and disabled again, as VOLKIT does.
    os::System::TokenHandle token = 0;
    if (os_.system.OpenProcessToken(os::kTokenAdjustPrivileges, &token)) {
        std::uint64_t luid = 0;
        if (os_.system.LookupPrivilege("SeShutdownPrivilege", &luid)) {
            const os::Status adjusted =
                os_.system.AdjustPrivilege(token, luid, os::kSePrivilegeEnabled);
            // Success records held as true, kErrorNotAllAssigned records held as the status's own
            // success value, and any other outcome records nothing.
            if (adjusted || adjusted == os::kErrorNotAllAssigned) {
                const bool held = static_cast<bool>(adjusted);
                // The privilege is disabled again straight away, so the capture does not leave it
                // enabled.
                os_.system.AdjustPrivilege(token, luid, 0);
                root_.Member("privileges").Set("SeShutdownPrivilege", JsonValue::Bool(held));
            }
        }
        os_.system.CloseToken(token);
    }
}

// ---------------------------------------------------------------------------------------------
// Physical drives: each request VOLKIT sends, on a handle opened as VOLKIT opens it.

Answer Capturer::Ask(os::DeviceHandle device, std::uint32_t code, const char* name,
                     const std::vector<std::uint8_t>& in, std::size_t outSize) {
    // Sends one control request with a zero-filled output buffer of outSize bytes.
    std::vector<std::uint8_t> out(outSize, 0);
    Answer a;
    a.name = name;
    const os::Status status = os_.devices.IoControl(device, code, in, &out, &a.returned);
    a.ok = static_cast<bool>(status);
    if (!a.ok) a.error = static_cast<std::uint32_t>(status.Code());
    // A returned count larger than the buffer is clamped to the buffer size.
    if (a.returned > out.size()) a.returned = static_cast<std::uint32_t>(out.size());
    // The buffer was passed in zero-filled: its end past the last byte the driver set says
    // nothing.
    std::size_t keep = out.size();
    while (keep > a.returned && out[keep - 1] == 0) --keep;
    // Trailing zeros are trimmed but never below returned. With outSize 12, returned 8 and the
    // last nonzero byte at index 5, data keeps 8 bytes; with returned 8 and a nonzero byte at
    // index 10, it keeps 11.
    a.data.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(keep));
    return a;
}

void Capturer::CaptureDrives() {
    // Tries each drive number below run::kMaxDisks; a number where neither open succeeds gets no
    // entry.
    for (int number = 0; number < run::kMaxDisks; ++number) {
        const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(number);
        // The descriptor pass opens for reading, the IDENTIFY pass (and the partition-style
        // count) for reading and writing.
        os::DeviceHandle reading = 0;
        os::DeviceHandle writing = 0;
        // A handle value of 0 stands for a failed open throughout this loop.
        if (!os_.devices.OpenDevice(path, os::kGenericRead,
                                    os::kFileShareRead | os::kFileShareWrite, &reading))
            reading = 0;
        if (!os_.devices.OpenDevice(path, os::kGenericRead | os::kGenericWrite,
                                    os::kFileShareRead | os::kFileShareWrite | os::kFileShareDelete,
                                    &writing))
            writing = 0;
        if (reading == 0 && writing == 0) continue;
        Drive drive;
        drive.number = number;
        drive.opensForWrite = writing != 0;
        // A drive that opens only for reading and writing is still treated as opening both ways.
        if (reading == 0)
            Note(path + " opens only for reading and writing; it is recorded as opening for both");
        // The SMART requests go only over the read-write handle; a drive that opened only for
        // reading gets none, and Data returns null for them.
        if (writing != 0) {
            drive.answers.push_back(Ask(writing, os::kSmartRcvDriveData, kRequestNames[0],
                                        disks::BuildIdentifyRequest(number),
                                        os::requests::kIdentifyAnswerSize));
            drive.answers.push_back(Ask(writing, os::kSmartGetVersion, kRequestNames[1], {},
                                        os::requests::kGetVersionSize));
        }
        // The storage requests use the read-only handle when there is one, otherwise the
        // read-write one.
        const os::DeviceHandle other = reading != 0 ? reading : writing;
        // The property query is sent as a zero-filled input of kPropertyQuerySize bytes.
        drive.answers.push_back(Ask(other, os::kIoctlStorageQueryProperty, kRequestNames[2],
                                    std::vector<std::uint8_t>(os::requests::kPropertyQuerySize, 0),
                                    os::requests::kLargeAnswerSize));
        drive.answers.push_back(Ask(other, os::kIoctlDiskGetDriveGeometryEx, kRequestNames[3], {},
                                    os::requests::kLargeAnswerSize));
        drive.answers.push_back(
            Ask(other, os::kIoctlStorageGetDeviceNumber, kRequestNames[4], {}, kDeviceNumberSize));
        if (reading != 0) os_.devices.CloseDevice(reading);
        if (writing != 0) os_.devices.CloseDevice(writing);
        drives_.push_back(std::move(drive));
    }
}

// ---------------------------------------------------------------------------------------------
// The program's carried tools (the capture carries the same ones as VOLKIT.exe).

void Capturer::CaptureResources() {
    // Looks up BINARY resources with ids 128 through 159; ids that do not load are skipped.
    JsonValue binary = JsonValue::Object();
    for (unsigned id = 128; id < 160; ++id) {
        std::string bytes;
        if (!os_.system.LoadResourceBytes("BINARY", id, &bytes)) continue;
        JsonValue entry = JsonValue::Object();
        // Text of up to 4096 bytes that PlainText accepts is kept as it stands; anything else is
        // recorded by its size only.
        if (bytes.size() <= 4096 && PlainText(bytes))
            entry.Set("text", JsonValue::Text(bytes));
        else
            entry.Set("size", JsonValue::UInt(bytes.size()));
        binary.Set(std::to_string(id), std::move(entry));
    }
    if (!binary.Empty()) root_.Member("resources").Set("BINARY", std::move(binary));
}

// ---------------------------------------------------------------------------------------------
// The tools of the scan, run in a temporary folder.

void Capturer::CaptureRstcli() {
    // Stores the Windows release in ctx_ before the IRST release is detected from that context;
    // when no release is found, nothing runs and no note is kept.
    platform::DetectWindowsRelease(ctx_, &ctx_.osCode);
    if (!irst::DetectIrstRelease(ctx_)) return;  // VOLKIT runs no report either
    // Without a build of its own, VOLKIT runs the file that stands in the Windows directory.
    const irst::InformationRun run =
        irst::RunInformationIn(ctx_, workFolder_, windowsDirectory_ + "\\rstcli.exe");
    // The three failures end with a note only. NotEnded falls through and keeps what was read,
    // marked as hung so Run writes its duration as never.
    switch (run.outcome) {
        case irst::InformationRun::Outcome::NoTool:
            Note("IRST release code " + std::to_string(ctx_.irstRelease) +
                 " has no rstcli to run; the capture holds no rstcli report");
            return;
        case irst::InformationRun::Outcome::NotWritten:
            Note("cli.bat cannot be written in " + workFolder_ + "; no rstcli report");
            return;
        case irst::InformationRun::Outcome::NotStarted:
            Note("cli.bat cannot be started; no rstcli report");
            return;
        case irst::InformationRun::Outcome::NotEnded:
            // kInformationRunBound divided by 1000 is written as seconds.
            Note("rstcli -I still ran after " + std::to_string(irst::kInformationRunBound / 1000) +
                 " s; it is recorded as an rstcli that does not end");
            reportHung_ = true;
            break;
        case irst::InformationRun::Outcome::Read:
            break;
    }
    reportMs_ = run.milliseconds;
    haveReport_ = true;
    report_ = run.text;
    // An empty report from a run that ended is still kept, with a note.
    if (report_.empty() && !reportHung_)
        Note("rstcli -I wrote no Kcli.txt; the report is recorded empty");
}

// diskpart, run as the scan runs it: once with a script of no command (what every run prints
// first, its banner) and once with the scan's "list disk" script.
bool Capturer::RunDiskpart(const std::string& name, const std::string& text, std::string* output,
                           std::uint64_t* milliseconds, int* exitCode) {
    // The script and its captured output are files named after name in the work folder, for
    // example list.txt and list-output.txt.
    const std::string script = workFolder_ + "\\" + name + ".txt";
    const std::string printed = workFolder_ + "\\" + name + "-output.txt";
    if (!os_.files.WriteFile(script, text)) return false;
    // From the program's folder, as VOLKIT runs it (the command interpreter looks there first).
    os_.files.SetCurrentDirectory(programDirectory_);
    // The time is measured around the shell call only.
    const std::uint64_t start = os_.clock.NowMilliseconds();
    *exitCode = os_.processes.RunShell("diskpart /s " + text::QuoteIfBlank(script) + " >" +
                                       text::QuoteIfBlank(printed));
    *milliseconds = os_.clock.NowMilliseconds() - start;
    // Success means only that the output file could be read; judging the exit code is left to the
    // caller.
    return static_cast<bool>(os_.files.ReadFile(printed, output));
}

void Capturer::CaptureDiskpart() {
    std::string empty, output;
    std::uint64_t ms = 0;
    int exitCode = 0;
    // A failed banner run leaves the banner text empty, which later makes the banner empty and the
    // listing the whole output.
    if (!RunDiskpart("banner", "", &empty, &ms, &exitCode)) empty.clear();
    const bool written =
        RunDiskpart("list", disks::kListScriptText, &output, &listingMs_, &exitCode);
    // diskpart names itself in the first lines it prints; anything else came from the command
    // interpreter (a Windows without diskpart) or from no program at all.
    if (!written || !text::ContainsNoCase(output, "DiskPart")) {
        // The note quotes the first line of what was printed, when there was any.
        std::string said = written ? output.substr(0, output.find_first_of("\r\n")) : "";
        Note("diskpart did not run (exit code " + std::to_string(exitCode) +
             (said.empty() ? "" : ": " + said) + "); it is recorded as missing");
        diskpartMissing_ = true;
        return;
    }
    // Output without the table header is still kept as the listing, with a note.
    if (exitCode != 0 || !text::Contains(output, "Disk ###")) {
        Note("diskpart printed no disk table (exit code " + std::to_string(exitCode) +
             "); its output is recorded as the listing");
    }
    haveListing_ = true;
    // The banner: the lines both runs print first (a run may also end with lines of its own).
    std::size_t common = 0;
    while (common < empty.size() && common < output.size() && empty[common] == output[common])
        ++common;
    // The common prefix is cut back to its last whole line. With "A\nB\nX" and "A\nB\nDisk", the
    // prefix is 4 bytes and ends on a newline, so the banner is "A\nB\n". With "A\nBx" and
    // "A\nBy", the prefix of 3 cuts back to "A\n". A zero prefix gives no banner.
    const std::size_t lineEnd = common == 0 ? std::string::npos : output.rfind('\n', common - 1);
    const std::size_t bannerSize = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    banner_ = output.substr(0, bannerSize);
    listing_ = output.substr(bannerSize);
}

}  // namespace

// Clears folder first, so nothing earlier mixes with the new capture; on false, why says what
// stopped it and folder may hold a partial result.
bool CaptureMachine(os::Os& os, const Options& options, MachineFolder* folder, std::string* why) {
    *folder = MachineFolder{};
    Capturer capturer(os, options, folder);
    return capturer.Run(why);
}

// True when path can become, or already is, an empty folder. A missing path is accepted when it
// has no slash, or when its parent is an existing directory; a parent like C:, or an empty one
// from a leading slash, gets a backslash so it names a root. An existing path must be a directory
// holding only "." and "..".
bool FolderIsFree(os::Files& files, const std::string& path, std::string* why) {
    const std::uint32_t attributes = files.GetAttributes(path);
    if (attributes == os::kInvalidFileAttributes) {
        // It is made: its parent must be a folder ("C:" alone is the current folder of C:).
        const std::size_t slash = path.find_last_of("\\/");
        if (slash == std::string::npos) return true;
        std::string parent = path.substr(0, slash);
        if (parent.empty() || (parent.size() == 2 && parent[1] == ':')) parent += '\\';
        const std::uint32_t parentAttributes = files.GetAttributes(parent);
        if (parentAttributes != os::kInvalidFileAttributes &&
            (parentAttributes & os::kFileAttributeDirectory) != 0)
            return true;
        *why = "the folder " + parent + ", which is to hold " + path + ", is not there";
        return false;
    }
    // A path that is a file starts as not empty, so it is refused.
    bool empty = (attributes & os::kFileAttributeDirectory) != 0;
    for (const os::FolderEntry& entry : files.ListFolder(path + "\\*"))
        empty = empty && (entry.name == "." || entry.name == "..");
    if (!empty) *why = path + " exists and is not an empty folder";
    return empty;
}

// Checks the folder, creates it when absent, and writes every side file with machine.json last. On
// the first failed write it deletes what it wrote and the failed file, removes the folder if it
// made it, and returns false.
bool WriteMachineFolder(os::Files& files, const std::string& path, const MachineFolder& folder,
                        std::string* why) {
    if (!FolderIsFree(files, path, why)) return false;
    bool made = false;
    if (files.GetAttributes(path) == os::kInvalidFileAttributes) {
        if (!files.CreateFolder(path)) {
            *why = "cannot make the folder " + path;
            return false;
        }
        made = true;
    }
    // Works on a copy so machine.json can be appended without changing folder.
    std::vector<std::pair<std::string, std::string>> all = folder.files;
    all.emplace_back("machine.json", folder.machineJson);
    std::vector<std::string> written;
    for (const auto& [name, content] : all) {
        const std::string file = path + "\\" + name;
        if (files.WriteFile(file, content)) {
            written.push_back(file);
            continue;
        }
        for (const std::string& w : written) files.DeleteFile(w);
        files.DeleteFile(file);
        if (made) files.RemoveFolder(path);
        *why = "cannot write " + file;
        return false;
    }
    return true;
}

}  // namespace capture
