// ctest labels: capture sim
// volkit-capture on simulated PCs: a capture changes nothing, and VOLKIT run on the captured
// machine does exactly what it does on the machine itself, operation by operation; masked serials
// change the report in its serial texts alone.
#include "capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/volkit_app.h"
#include "os/sim/machine.h"
#include "serial_mask.h"
#include "support/scenario.h"
#include "support/test_data.h"

namespace {

using Json = nlohmann::json;

const std::string kExamples = std::string(VOLKIT_SOURCE_DIR) + "/examples/";

// A captured machine folder replayed, in a root folder of its own removed with it.
class Replayed {
  public:
    explicit Replayed(const std::string& machineDir)
        : root_(sim::MakeTemporaryRoot()), machine_(sim::Machine::Load(machineDir, root_)) {}
    ~Replayed() {
        machine_.reset();
        sim::RemoveTree(root_);
    }
    sim::Machine& Machine() { return *machine_; }

  private:
    std::string root_;
    std::unique_ptr<sim::Machine> machine_;
};

std::string ReadHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Captures the machine and writes the folder to a fresh host folder, which the caller removes.
struct Captured {
    std::string folder;  // host path of the machine folder
    std::vector<sim::JournalEntry> journal;
    std::vector<std::string> notes;
    ~Captured() { sim::RemoveTree(folder); }
};

void CaptureInto(sim::Machine& pc, bool mask, Captured* out) {
    capture::Options options;
    options.maskSerials = mask;
    options.programVersion = "9.9.9";
    capture::MachineFolder folder;
    std::string why;
    ASSERT_TRUE(capture::CaptureMachine(pc.Os(), options, &folder, &why)) << why;
    out->journal = pc.Journal();
    out->notes = folder.notes;
    ASSERT_TRUE(capture::WriteMachineFolder(pc.Os().files, "C:\\capture", folder, &why)) << why;
    out->folder = sim::MakeTemporaryRoot();
    std::filesystem::copy(pc.HostPath("C:\\capture"), out->folder);
}

// What one run of VOLKIT did: its exit code, its journal, its report and its log.
struct RunResult {
    int exitCode = 0;
    std::string journal;
    std::string report;
    std::string log;
};

RunResult RunOn(sim::Machine& pc, const std::string& commandLine) {
    RunResult r;
    r.exitCode = sim::RunProgram(pc, commandLine, app::VolkitMain);
    // Outside programs started by the run go on after it: their effects belong to it.
    pc.AdvanceTime(120000);
    r.journal = pc.JournalText();
    r.report = pc.ReadFile("C:\\VOLKIT\\Diskmode.xml").value_or("(none)");
    r.log = pc.ReadFile("C:\\VOLKIT\\volkit.log").value_or("(none)");
    return r;
}

// ---------------------------------------------------------------------------------------------
// Machines that differ where VOLKIT's operations branch.

Json Windows10() {
    Json m = Json::parse(R"({
      "windows": {"major": 6, "minor": 2, "build": 9200, "platform": 2, "csdVersion": "",
                  "servicePackMajor": 0, "servicePackMinor": 0, "is64Bit": true},
      "cpuid": {"0": ["0x16", "0x756E6547", "0x6C65746E", "0x49656E69"],
                "1": ["0x000906EA", "0", "0", "0"]},
      "processors": 8,
      "clock": {"start": "2027-03-04 10:20:30"},
      "logicalDrives": ["C", "D", "E"],
      "registry": {
        "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion":
            {"CurrentVersion": "6.3", "ProductName": "Windows 10 Pro"},
        "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows NT\\CurrentVersion":
            {"CurrentVersion": "6.3", "ProductName": "Windows 10 Pro",
             "Odd": {"type": "REG_SZ", "hex": "e4ff00"}},
        "HKLM\\SOFTWARE\\WOW6432Node\\Intel\\IRST": {"Version": "15.7.0.1002"},
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce": {},
        "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce": {},
        "HKLM\\SOFTWARE\\MORVANTE\\IRST_VER": {"version": 148},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\storahci": {"Start": 3},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\storahci\\StartOverride": {"0": 3},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\iAStorDataMgrSvc": {"Start": 2},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\atapi": {"Start": 3},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\iaStorAV": {"Start": 0},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\iaStorAV\\StartOverride": {"0": 0, "1": 3},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\iaStorV": {"Start": 3},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\pciide": {"Start": 3},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\pciide\\StartOverride": {"0": 3},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\iaStorSV\\StartOverride\\Inner": {"x": 1}
      },
      "files": {
        "C:\\VOLKIT\\GUID.txt": {"text": "[64]=1\r\n{A0B1C2D3-1111-4E5F-8A9B-0C1D2E3F4A5B}\r\n",
                                  "readOnly": true},
        "C:\\Program Files (x86)\\Intel\\Intel(R) Rapid Storage Technology\\IAStorUI.exe": "MZ",
        "D:\\windows\\notepad.exe": "MZ", "D:\\Program files\\x.txt": "x"
      },
      "libraries": {"qvx.dll": {"place": "program"}, "zorm.dll": {"place": "system"}},
      "drives": [
        {"serial": "  S3YJNB0K777777", "model": "Samsung SSD 860 PRO 256GB",
         "sectors": 500118192, "rotationRate": 1, "words": {"255": "0x00A5"}},
        {"number": 2, "serial": "PHLJ9999999999991P0B", "model": "INTEL SSDPEKNW010T8",
         "sectors": 2000409264, "rotationRate": 1, "descriptorSerial": ""},
        {"number": 3, "identify": false, "smart": true, "model": "USB Stick", "sectors": 30000000,
         "opensForWrite": false}
      ],
      "volumes": {"C": {"disk": 0, "partition": 3}, "D": {"disk": 2, "partition": 1},
                  "E": {"deviceType": 2, "disk": 0, "partition": 0}},
      "pci": [
        {"bus": 0, "device": 31, "function": 0, "id": "0xA2C88086", "class": "0x060100"},
        {"bus": 0, "device": 23, "function": 0, "id": "0xA2828086", "class": "0x010400",
         "revision": 9}
      ],
      "pch": {"initial": 0, "modes": "IDE:RAID:AHCI", "current": "RAID"},
      "processes": [{"name": "IAStorIcon.exe", "pid": 2264}],
      "services": {"IAStorDataMgrSvc": {"state": "running"}},
      "resources": {"BINARY": {"131": {"text": "rstcli.exe -I >Kcli.txt\r\n\r\n"},
                               "148": {"text": "rstcli 15.7, simulated"}}},
      "programs": {"rstcli": {"durationMs": 700}, "diskpart": {"listingText": ""}}
    })");
    m["programs"]["diskpart"]["listingText"] =
        "  Disk ###  Status         Size     Free     Dyn  Gpt\r\n"
        "  --------  -------------  -------  -------  ---  ---\r\n"
        "  Disk 0    Online          238 GB      0 B        *\r\n"
        "  Disk 1    Online          953 GB   953 GB        *\r\n";
    m["programs"]["rstcli"]["output"] = test_data::ReadRstcliReport("full_id_15_7.txt");
    return m;
}

Json Vista32() {
    return Json::parse(R"({
      "windows": {"major": 6, "minor": 0, "build": 6002, "csdVersion": "Service Pack 2",
                  "servicePackMajor": 2, "is64Bit": false, "hasIsWow64Process": false},
      "cpuid": {"0": ["0xD", "0x68747541", "0x444D4163", "0x69746E65"]},
      "registry": {
        "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": {"CurrentVersion": "6.0"},
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce": {"Other": "x.exe"},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\iaStor": {"Start": 4},
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\msahci": {"Start": 0}
      },
      "libraries": {"qvx.dll": {"place": "program", "missing": ["mv_outp"]}},
      "drives": [{"serial": "WD-1", "model": "WDC", "sectors": 156301488}],
      "volumes": {"C": {"disk": 0}},
      "pci": [{"bus": 0, "device": 31, "function": 1, "id": "0x27DF8086", "class": "0x01018A"},
              {"bus": 0, "device": 31, "function": 2, "id": "0x27C08086", "class": "0x010180"}],
      "services": {"IAStorDataMgrSvc": {"state": "stopped"}}
    })");
}

// The bundled machine with IRST 13.0, which has no build of its own (the tool standing in the
// Windows directory is run), and a PCH library that refuses Initial and lacks SaveToBios.
Json NoToolZormFailing() {
    std::ifstream in(kExamples + "default/machine.json");
    Json m = Json::parse(in, nullptr, true, /*ignore_comments=*/true);
    m["registry"]["HKLM\\SOFTWARE\\Intel\\IRST"] = {{"LastKitInstalled", "13.0.0.1098"}};
    m["registry"].erase("HKLM\\SOFTWARE\\WOW6432Node\\Intel\\IRST");
    m["files"]["C:\\Windows\\rstcli.exe"] = "MZ";
    m["pch"]["initial"] = 1;
    m["libraries"]["zorm.dll"]["missing"] = {"SaveToBios"};
    return m;
}

// The bundled machine on a Windows without diskpart, and with an rstcli whose report never ends.
Json NoDiskpartRstcliHangs() {
    std::ifstream in(kExamples + "default/machine.json");
    Json m = Json::parse(in, nullptr, true, /*ignore_comments=*/true);
    m["programs"]["diskpart"] = {{"missing", true}};
    m["programs"]["rstcli"]["durationMs"] = "never";
    return m;
}

struct MachineCase {
    const char* name;
    std::string json;  // empty: examples/default as it stands
};

void PrintTo(const MachineCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<MachineCase> Machines() {
    return {{"Windows7Irst148", ""},
            {"Windows10Irst157", Windows10().dump()},
            {"Vista32NoIrstNoZorm", Vista32().dump()},
            {"Irst130NoToolZormFailing", NoToolZormFailing().dump()},
            {"NoDiskpartRstcliHangs", NoDiskpartRstcliHangs().dump()}};
}

std::unique_ptr<Scenario> MakePc(const MachineCase& c) {
    return std::make_unique<Scenario>(c.json.empty() ? Scenario::Of("default")
                                                     : Scenario::Of("bare", c.json));
}

// The operations whose outcome a capture determines (removal and installation also depend on how
// long uninstallers and the installer run, which capturing cannot learn without running them).
const char* const kOperations[] = {"-func0",
                                   "-func1",
                                   "-func2",
                                   "-func3",
                                   "-func7",
                                   "-func8",
                                   "-func9 2 1",
                                   "-func10 2 1 1 1 2",
                                   "-func11 1,1,2,1",
                                   "-func12 1,1,2",
                                   "-func13 2 Volume_0000",
                                   "-func14 Volume_0000",
                                   "-func15 1,1,2,1"};

}  // namespace

class CaptureRoundTrip : public ::testing::TestWithParam<MachineCase> {};

// A capture writes nothing but its temporary folder, which it removes; it never selects a PCH
// mode; it runs only rstcli -I and the diskpart listing.
TEST_P(CaptureRoundTrip, CapturingChangesNothing) {
    std::unique_ptr<Scenario> pc = MakePc(GetParam());
    Captured captured;
    ASSERT_NO_FATAL_FAILURE(CaptureInto(pc->Machine(), false, &captured));
    const std::string temp = "C:\\Users\\User\\AppData\\Local\\Temp\\volkit-capture-";
    std::vector<std::string> folders;
    for (const sim::JournalEntry& e : captured.journal) {
        const std::string line = e.kind + " " + e.detail;
        if (e.kind.rfind("registry.", 0) == 0 || e.kind == "disk.wipe" || e.kind == "pch.saved" ||
            e.kind == "service.stop" ||
            // Ending its own cli.bat run, which waits for an rstcli that hangs, is allowed.
            (e.kind == "process.terminate" && e.detail.rfind("cmd.exe ", 0) != 0) ||
            (e.kind == "pch.call" &&
             (e.detail.rfind("SetPchMode", 0) == 0 || e.detail == "SaveToBios")))
            ADD_FAILURE() << "the capture changed something: " << line;
        if (e.kind.rfind("file.", 0) == 0 && e.detail.find(temp) == std::string::npos &&
            e.detail.find("C:\\capture\\") == std::string::npos)
            ADD_FAILURE() << "the capture wrote outside its folders: " << line;
        if (e.kind == "process.start" && e.detail.find("cli.bat") == std::string::npos &&
            e.detail.rfind("rstcli.exe -I", 0) != 0 && e.detail.rfind("diskpart /s ", 0) != 0)
            ADD_FAILURE() << "the capture started another program: " << line;
        if (e.kind == "folder.create" || e.kind == "folder.remove") folders.push_back(line);
    }
    ASSERT_EQ(folders.size(), 2u);  // the work folder, made and removed
    EXPECT_EQ(folders[0].substr(0, 14 + temp.size()), "folder.create " + temp);
    EXPECT_EQ(folders[1], "folder.remove " + folders[0].substr(14));
    EXPECT_TRUE(captured.notes.empty() || GetParam().json.find("NoTool") == std::string::npos);
}

// What did not run on the PC is recorded as such, with a note in the capture that the replay
// prints: diskpart missing, an rstcli whose report did not end.
TEST(CaptureNotes, MissingDiskpartAndHungRstcliAreRecorded) {
    Scenario pc = Scenario::Of("bare", NoDiskpartRstcliHangs());
    Captured captured;
    ASSERT_NO_FATAL_FAILURE(CaptureInto(pc.Machine(), false, &captured));
    const Json machine = Json::parse(ReadHostFile(captured.folder + "/machine.json"));
    EXPECT_EQ(machine["programs"]["diskpart"], Json({{"missing", true}}));
    EXPECT_EQ(machine["programs"]["rstcli"]["durationMs"], "never");
    ASSERT_EQ(captured.notes.size(), 2u) << ::testing::PrintToString(captured.notes);
    EXPECT_NE(captured.notes[0].find("rstcli -I still ran after 60 s"), std::string::npos)
        << captured.notes[0];
    EXPECT_NE(captured.notes[1].find("diskpart did not run (exit code 9009"), std::string::npos)
        << captured.notes[1];
    EXPECT_EQ(machine["capture"]["notes"], Json(captured.notes));
}

// The target folder is checked before anything runs: a folder whose parent is missing, or one
// that holds files, is refused with the reason.
TEST(CaptureFolder, TargetIsCheckedUpFront) {
    Scenario pc = Scenario::Of("default");
    const struct {
        const char* path;
        bool free;
        const char* why;
    } cases[] = {
        {"C:\\capture", true, ""},
        {"C:\\no-such-folder\\capture", false, "the folder C:\\no-such-folder, which is to hold"},
        {"C:\\VOLKIT", false, "exists and is not an empty folder"},
        {"C:\\VOLKIT\\VOLKIT.exe", false, "exists and is not an empty folder"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(capture::FolderIsFree(pc.Os().files, c.path, &why), c.free) << c.path;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.path << ": " << why;
    }
}

// VOLKIT on the captured machine does what it does on the machine itself: the same journal,
// report and log, operation by operation.
TEST_P(CaptureRoundTrip, ReplayDoesWhatTheMachineDoes) {
    std::unique_ptr<Scenario> original = MakePc(GetParam());
    Captured captured;
    ASSERT_NO_FATAL_FAILURE(CaptureInto(original->Machine(), false, &captured));
    for (const char* operation : kOperations) {
        std::unique_ptr<Scenario> machine = MakePc(GetParam());
        Replayed replay(captured.folder);
        const RunResult expected = RunOn(machine->Machine(), operation);
        const RunResult got = RunOn(replay.Machine(), operation);
        EXPECT_EQ(got.exitCode, expected.exitCode) << operation;
        EXPECT_EQ(got.report, expected.report) << operation;
        EXPECT_EQ(got.log, expected.log) << operation;
        EXPECT_EQ(got.journal, expected.journal) << operation;
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, CaptureRoundTrip, ::testing::ValuesIn(Machines()),
                         [](const ::testing::TestParamInfo<MachineCase>& p) {
                             return std::string(p.param.name);
                         });

// Masked serials: none of the real ones is left in the folder, and the replayed report differs
// from the unmasked replay in its serial texts alone. The IRST view lines up with the identified
// disks (the same serials and sizes), so IRST's disks carry their drive letters only while the
// stand-ins keep the disks paired.
TEST(CaptureMasking, ReportDiffersOnlyInSerialTexts) {
    std::ifstream in(kExamples + "default/machine.json");
    Json m = Json::parse(in, nullptr, true, /*ignore_comments=*/true);
    m["drives"] = Json::parse(R"([
        {"serial": "S1D5NSAF123456K", "model": "Samsung SSD 840 EVO 120GB",
         "sectors": 232783872, "rotationRate": 1},
        {"serial": "     WD-WCC6Y1234567", "model": "WDC WD10EZEX-08WN4A0", "sectors": 1952448512},
        {"serial": "     WD-WCC6Y7654321", "model": "WDC WD10EZEX-08WN4A0", "sectors": 1952448512}
    ])");
    m["programs"]["rstcli"] = {
        {"output", test_data::ReadSourceFile("tests/scenario/data/rstcli_volume_lined_up.txt")}};
    m["programs"]["diskpart"] = {{"listingText",
                                  "  Disk ###  Status         Size     Free     Dyn  Gpt\r\n"
                                  "  --------  -------------  -------  -------  ---  ---\r\n"
                                  "  Disk 0    Online          111 GB      0 B\r\n"
                                  "  Disk 1    Online          931 GB      0 B\r\n"
                                  "  Disk 2    Online          931 GB      0 B\r\n"}};
    Scenario plainPc = Scenario::Of("bare", m), maskedPc = Scenario::Of("bare", m);
    Captured plain, masked;
    ASSERT_NO_FATAL_FAILURE(CaptureInto(plainPc.Machine(), false, &plain));
    ASSERT_NO_FATAL_FAILURE(CaptureInto(maskedPc.Machine(), true, &masked));

    std::string everything;
    for (const auto& entry : std::filesystem::directory_iterator(masked.folder))
        everything += ReadHostFile(entry.path());
    // The serials as text, and as IDENTIFY words hold them (the bytes of each pair exchanged).
    for (const std::string serial : {"S1D5NSAF123456K", "WD-WCC6Y1234567", "WD-WCC6Y7654321"}) {
        EXPECT_EQ(everything.find(serial), std::string::npos) << serial;
        std::string swapped;
        for (std::size_t i = 0; i + 1 < serial.size(); i += 2) {
            static const char* digits = "0123456789abcdef";
            for (char c : {serial[i + 1], serial[i]}) {
                swapped += digits[static_cast<unsigned char>(c) >> 4];
                swapped += digits[static_cast<unsigned char>(c) & 15];
            }
        }
        EXPECT_EQ(everything.find(swapped), std::string::npos) << serial;
    }

    Replayed plainReplay(plain.folder), maskedReplay(masked.folder);
    const RunResult a = RunOn(plainReplay.Machine(), "-func0");
    const RunResult b = RunOn(maskedReplay.Machine(), "-func0");
    ASSERT_EQ(a.exitCode, 0);
    std::istringstream left(a.report), right(b.report);
    std::string l, r;
    int serialLines = 0;
    while (std::getline(left, l) && std::getline(right, r)) {
        if (l == r) continue;
        EXPECT_NE(l.find("Serial"), std::string::npos) << l << " / " << r;
        EXPECT_EQ(l.size(), r.size()) << l << " / " << r;
        ++serialLines;
    }
    EXPECT_FALSE(std::getline(right, r)) << "the masked report is longer";
    EXPECT_EQ(serialLines, 6);  // three disks, each in the disk and the IRST sections
    EXPECT_NE(b.report.find("<intel_HDD_Disk0>C</intel_HDD_Disk0>"), std::string::npos);
    EXPECT_NE(b.report.find("<intel_HDD_Disk1>D</intel_HDD_Disk1>"), std::string::npos);
}

// The stand-ins keep the pairing test of the report: a report serial that is a part of a drive's
// serial gets the same part of the drive's stand-in; the same serial gets the same stand-in in
// every place; blanks, NULs and other bytes stay.
TEST(CaptureMasking, StandInsKeepLengthPlaceAndPairing) {
    auto identify = [](const std::string& serial) {
        std::string answer(16 + 512, '\0');
        std::string field = serial;
        field.resize(20, ' ');
        for (std::size_t i = 0; i < 20; ++i) answer[16 + 20 + (i ^ 1)] = field[i];
        answer[16 + 510] = static_cast<char>(0xA5);
        return answer;
    };
    auto serialOf = [](const std::string& answer) {
        std::string field(20, ' ');
        for (std::size_t i = 0; i < 20; ++i) field[i] = answer[16 + 20 + (i ^ 1)];
        return field;
    };
    std::string drive0 = identify("    WD-WCC4N1234567");
    std::string drive1 = identify("ABC");
    std::string descriptor(36, '\0');
    descriptor[24] = 36;
    descriptor += std::string("WD-WCC4N1234567\0", 16);
    std::string report =
        "Serial Number:     WD-WCC4N1234567\r\nSerial Number:     WCC4N12\r\n"
        "Serial Number:     XYZ\r\nSerial Number:     \r\n";
    const std::string before = report;
    ASSERT_GT(capture::MaskSerials({{&drive0, &descriptor}, {&drive1, nullptr}}, &report), 0);

    const std::string serial0 = serialOf(drive0);
    EXPECT_EQ(serial0.substr(0, 4), "    ");
    const std::string core = serial0.substr(4, 15);
    EXPECT_NE(core, "WD-WCC4N1234567");
    EXPECT_EQ(descriptor.substr(36, 16), core + std::string(1, '\0'));
    EXPECT_EQ(report.size(), before.size());
    EXPECT_NE(report.find("Serial Number:     " + core + "\r\n"), std::string::npos);
    // "WCC4N12" stands at 3 in the drive's serial: its stand-in is the same part.
    EXPECT_NE(report.find("Serial Number:     " + core.substr(3, 7) + "\r\n"), std::string::npos);
    EXPECT_EQ(report.find("XYZ"), std::string::npos);
    EXPECT_EQ(report.find("WD-WCC4N1234567"), std::string::npos);
    EXPECT_EQ(serialOf(drive1).substr(3), std::string(17, ' '));
    // IDENTIFY word 255 still makes the block sum to zero.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += static_cast<unsigned char>(drive0[16 + i]);
    EXPECT_EQ(sum & 0xFF, 0u);
}
