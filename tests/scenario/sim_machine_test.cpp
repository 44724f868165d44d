// ctest labels: sim
// The simulated PC's own behaviour: what the program's code relies on when it runs against it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/sim/core.h"
#include "os/sim/description_schema.h"
#include "os/winconst.h"
#include "outside/library_search.h"
#include "support/scenario.h"
#include "support/seam_calls.h"

namespace {

// Reads a string value into a zeroed 256-byte buffer and drops the last byte the size counts,
// which is the terminating NUL that WriteString stores. Any failed query, such as a missing value
// or a closed key, gives the text "<missing>", so a comparison fails readably instead of throwing.
std::string ReadString(os::Registry& reg, os::HKey key, const std::string& name) {
    std::uint8_t buffer[256] = {};
    std::uint32_t size = sizeof buffer, type = 0;
    if (reg.QueryValue(key, name, &type, buffer, &size) != os::kErrorSuccess) return "<missing>";
    // A size of 0 gives an empty string, so size - 1 never wraps to a huge length.
    return std::string(reinterpret_cast<char*>(buffer), size > 0 ? size - 1 : 0);
}

// Stores the value as REG_SZ with its terminating NUL counted, so "x" is written as 2 bytes. The
// status is returned so the caller can assert on it.
os::Status WriteString(os::Registry& reg, os::HKey key, const std::string& name,
                       const std::string& value) {
    return reg.SetValue(key, name, os::kRegSz, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                        static_cast<std::uint32_t>(value.size() + 1));
}

}  // namespace

// Where a key created by the 32-bit program lands, by machine bitness, hive and view flag.
TEST(SimRegistry, ViewsOfThe32BitProgram) {
    // One row per creation: the machine's bitness, the path under HKLM as the program spells it,
    // the access mask with any view flag, and the full path where the machine must end up storing
    // the key.
    struct Case {
        bool machine64;
        std::string path;
        std::uint32_t access;
        std::string stored;
    };
    // On the 64-bit machine, SOFTWARE is moved under WOW6432Node only when opened without a view
    // flag or with the 32-bit flag. SOFTWAREX shows that the match is on the whole first
    // component, and SYSTEM is never moved. The 32-bit machine moves nothing. The 64-bit-flag row
    // shows that the stored path keeps the program's spelling "Software".
    const Case cases[] = {
        {true, "SOFTWARE\\Vendor\\App", os::kKeyAllAccess,
         "HKLM\\SOFTWARE\\WOW6432Node\\Vendor\\App"},
        {true, "Software\\Vendor\\App", os::kKeyAllAccess | os::kKeyWow64_64Key,
         "HKLM\\Software\\Vendor\\App"},
        {true, "SOFTWARE\\Vendor\\App", os::kKeyAllAccess | os::kKeyWow64_32Key,
         "HKLM\\SOFTWARE\\WOW6432Node\\Vendor\\App"},
        {true, "SOFTWAREX\\App", os::kKeyAllAccess, "HKLM\\SOFTWAREX\\App"},
        {true, "SYSTEM\\CurrentControlSet\\Services\\x", os::kKeyAllAccess,
         "HKLM\\SYSTEM\\CurrentControlSet\\Services\\x"},
        {false, "SOFTWARE\\Vendor\\App", os::kKeyAllAccess, "HKLM\\SOFTWARE\\Vendor\\App"},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh machine, so keys left by earlier rows cannot satisfy a later read.
        // The bare description "{}" is the 64-bit machine; only the last row turns is64Bit off.
        Scenario s =
            Scenario::Of("bare", c.machine64 ? "{}" : R"({"windows": {"is64Bit": false}})");
        os::Registry& reg = s.Os().registry;
        os::HKey key = 0;
        ASSERT_EQ(reg.CreateKey(os::kHkeyLocalMachine, c.path, c.access, &key), os::kErrorSuccess);
        ASSERT_EQ(WriteString(reg, key, "v", "x"), os::kErrorSuccess);
        reg.CloseKey(key);
        // RegistryText reads the machine's stored state by full path without any view redirection,
        // so it shows where the key physically landed.
        EXPECT_EQ(s.RegistryText(c.stored, "v"), "x") << c.path;
        // Read back through the same view, and not through the other one.
        EXPECT_EQ(reg.OpenKey(os::kHkeyLocalMachine, c.path, c.access, &key), os::kErrorSuccess);
        reg.CloseKey(key);
        // Only redirected keys are checked from the 64-bit view: their native path never existed,
        // so the open must report file-not-found. A non-redirected row would find its key through
        // either view.
        if (c.machine64 && c.stored.find("WOW6432Node") != std::string::npos) {
            EXPECT_EQ(reg.OpenKey(os::kHkeyLocalMachine, c.path,
                                  os::kKeyAllAccess | os::kKeyWow64_64Key, &key),
                      os::kErrorFileNotFound)
                << c.path;
        }
    }
}

// Described values take their type from the JSON: a string becomes REG_SZ and a number becomes
// REG_DWORD. Descriptions accept both the HKEY_LOCAL_MACHINE and the HKLM prefix.
TEST(SimRegistry, DescribedValuesAndQuerySizes) {
    Scenario s = Scenario::Of("bare", R"({"registry": {
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Intel\\IRST": {"Version": "14.8.0.1042", "Count": 3},
        "HKLM\\SOFTWARE\\WOW6432Node\\Intel\\IRST": {"Version": "14.8.0.1042"}}})");
    os::Registry& reg = s.Os().registry;
    os::HKey key = 0;
    // The key path and the value name below are matched without regard to case. The 64-bit flag
    // selects the native copy rather than the WOW6432Node one.
    ASSERT_EQ(reg.OpenKey(os::kHkeyLocalMachine, "software\\intel\\irst",
                          os::kKeyAllAccess | os::kKeyWow64_64Key, &key),
              os::kErrorSuccess);
    EXPECT_EQ(ReadString(reg, key, "version"), "14.8.0.1042");

    std::uint32_t type = 0, size = 0;
    // A null buffer asks for the size only. "14.8.0.1042" is 11 characters, and the NUL makes 12.
    EXPECT_EQ(reg.QueryValue(key, "Version", &type, nullptr, &size), os::kErrorSuccess);
    EXPECT_EQ(type, os::kRegSz);
    EXPECT_EQ(size, 12u);
    std::uint8_t small[4];
    size = sizeof small;
    // A 4-byte buffer is too small, so the query fails with more-data. It still reports the 12
    // bytes needed, which lets a caller retry with a large enough buffer.
    EXPECT_EQ(reg.QueryValue(key, "Version", &type, small, &size), os::kErrorMoreData);
    EXPECT_EQ(size, 12u);

    std::uint32_t count = 0;
    size = sizeof count;
    EXPECT_EQ(reg.QueryValue(key, "Count", &type, reinterpret_cast<std::uint8_t*>(&count), &size),
              os::kErrorSuccess);
    EXPECT_EQ(type, os::kRegDword);
    EXPECT_EQ(count, 3u);
    // A value that does not exist is reported as file-not-found, not as an empty string.
    EXPECT_EQ(reg.QueryValue(key, "Absent", &type, nullptr, &size), os::kErrorFileNotFound);
    reg.CloseKey(key);
    // After CloseKey the same handle number is rejected as invalid rather than reaching the key
    // again.
    EXPECT_EQ(reg.QueryValue(key, "Version", &type, nullptr, &size), os::kErrorInvalidHandle);
}

// Deletion removes only keys without subkeys, and it journals each key that went, in order.
TEST(SimRegistry, DeleteRefusesKeysWithSubkeysAndIsJournaled) {
    Scenario s = Scenario::Of(
        "bare", R"({"registry": {"HKLM\\SYSTEM\\A\\B": {}, "HKLM\\SYSTEM\\A-Z": {}}})");
    os::Registry& reg = s.Os().registry;
    // A still has subkey B, so its deletion is refused with access-denied.
    EXPECT_EQ(reg.DeleteKey(os::kHkeyLocalMachine, "SYSTEM\\A"), os::kErrorAccessDenied);
    EXPECT_EQ(reg.DeleteKey(os::kHkeyLocalMachine, "SYSTEM\\A\\B"), os::kErrorSuccess);
    EXPECT_EQ(reg.DeleteKey(os::kHkeyLocalMachine, "SYSTEM\\A"), os::kErrorSuccess);
    // The second delete of A finds nothing.
    EXPECT_EQ(reg.DeleteKey(os::kHkeyLocalMachine, "SYSTEM\\A"), os::kErrorFileNotFound);
    // The sibling "A-Z" shares the text prefix "A" but must survive, so deletion matches whole
    // path components.
    EXPECT_TRUE(s.Machine().RegistryKeyExists("HKLM\\SYSTEM\\A-Z"));
    // Only successful deletes are journaled; the refused attempt and the not-found attempt add
    // nothing.
    EXPECT_EQ(s.Journal("registry.delete-key"),
              (std::vector<std::string>{"HKLM\\SYSTEM\\A\\B", "HKLM\\SYSTEM\\A"}));
}

TEST(SimFiles, WindowsPathsAreCaseInsensitiveAndStayInsideTheDrives) {
    Scenario s =
        Scenario::Of("bare", R"({"files": {"C:\\Windows\\System32\\Drivers\\iaStorA.sys": "driver"},
                   "logicalDrives": ["C", "D"]})");
    os::Files& files = s.Os().files;
    std::string content;
    // Every component differs in case from the described path, yet the file is found.
    EXPECT_TRUE(files.ReadFile("c:\\WINDOWS\\system32\\DRIVERS\\IASTORA.SYS", &content));
    EXPECT_EQ(content, "driver");

    // The current directory keeps the spelling passed in, except for the drive letter, which is
    // upper-cased.
    ASSERT_TRUE(files.SetCurrentDirectory("c:\\windows"));
    EXPECT_EQ(files.CurrentDirectory(), "C:\\windows");
    // Relative names resolve against the current directory. WriteFile and AppendFile reach one
    // file under different casings, so "one" then "two" give six bytes.
    EXPECT_TRUE(files.WriteFile("Kcli.txt", "one"));
    EXPECT_TRUE(files.AppendFile("KCLI.TXT", "two"));
    EXPECT_EQ(s.File("C:\\Windows\\kcli.txt"), "onetwo");
    EXPECT_EQ(files.FileSize("C:\\WINDOWS\\KCLI.txt"), 6);

    // "..", device paths, bad names, a missing folder and a missing drive go nowhere.
    EXPECT_TRUE(files.WriteFile("..\\..\\..\\escape.txt", "x"));
    EXPECT_TRUE(s.File("C:\\escape.txt").has_value());
    // Raw device paths, names with '|', folders that do not exist and drives not in logicalDrives
    // are refused. D is listed, so a file at its root is accepted.
    EXPECT_FALSE(files.WriteFile("\\\\.\\PhysicalDrive0", "x"));
    EXPECT_FALSE(files.WriteFile("C:\\a|b.txt", "x"));
    EXPECT_FALSE(files.WriteFile("C:\\NoSuchFolder\\x.txt", "x"));
    EXPECT_FALSE(files.WriteFile("E:\\x.txt", "x"));
    EXPECT_TRUE(files.WriteFile("D:\\x.txt", "x"));

    // The Windows folder reports only the directory attribute; a missing path gives the
    // invalid-attributes value.
    EXPECT_EQ(files.GetAttributes("C:\\WINDOWS"), os::kFileAttributeDirectory);
    EXPECT_EQ(files.GetAttributes("C:\\nothing"), os::kInvalidFileAttributes);
    // Wildcards match names in the folder without regard to case: kcli.txt matches *.TXT, and
    // nothing matches *.bat. SysWow64 exists on the default 64-bit machine.
    EXPECT_TRUE(files.AnyMatch("C:\\Windows\\SysWow64\\*.*"));
    EXPECT_TRUE(files.AnyMatch("C:\\Windows\\*.TXT"));
    EXPECT_FALSE(files.AnyMatch("C:\\Windows\\*.bat"));

    // ReplaceFile moves the file, so the old name can no longer be opened.
    EXPECT_TRUE(files.ReplaceFile("C:\\Windows\\kcli.txt", "C:\\Windows\\moved.txt"));
    EXPECT_FALSE(files.CanOpenForRead("C:\\Windows\\kcli.txt"));
    // Attribute 1 marks the file read-only, which makes DeleteFile fail until the attributes are
    // set back to normal.
    EXPECT_TRUE(files.SetAttributes("C:\\Windows\\moved.txt", 1));
    EXPECT_FALSE(files.DeleteFile("C:\\Windows\\moved.txt"));  // read-only
    EXPECT_TRUE(files.SetAttributes("C:\\Windows\\moved.txt", os::kFileAttributeNormal));
    EXPECT_TRUE(files.DeleteFile("C:\\Windows\\moved.txt"));
    // Only the successful delete is journaled.
    EXPECT_EQ(s.Journal("file.delete"), std::vector<std::string>{"C:\\Windows\\moved.txt"});
}

TEST(SimFiles, ThirtyTwoBitMachineHasNoSysWow64) {
    // Turning is64Bit off removes SysWow64. IsWow64Process then succeeds with false, and Program
    // Files is plain C:\Program Files.
    Scenario s = Scenario::Of("bare", R"({"windows": {"is64Bit": false}})");
    EXPECT_FALSE(s.Os().files.AnyMatch("C:\\Windows\\SysWow64\\*.*"));
    // wow64 starts as true, so the test proves the call overwrote it.
    bool wow64 = true;
    EXPECT_TRUE(s.Os().system.IsWow64Process(&wow64));
    EXPECT_FALSE(wow64);
    std::string folder;
    EXPECT_TRUE(s.Os().files.SpecialFolder(os::kCsidlProgramFiles, &folder));
    EXPECT_EQ(folder, "C:\\Program Files");
}

// Waits end when the program ends; the bound is only the upper limit. Virtual time shows both.
TEST(SimProcesses, WaitsEndWithTheProgramOrAtTheBound) {
    // setup.exe ends after 5000 virtual milliseconds with exit code 3. "never" keeps hang.exe
    // running until it is terminated. Both programs also need their files in order to start.
    Scenario s = Scenario::Of("bare", R"({"programs": {
        "setup.exe": {"durationMs": 5000, "exitCode": 3},
        "hang.exe": {"durationMs": "never"}},
        "files": {"C:\\VOLKIT\\setup.exe": "MZ", "C:\\VOLKIT\\hang.exe": "MZ"}})");
    os::Processes& p = s.Os().processes;
    const os::ProcessHandle setup = seam::Start(p, "C:\\VOLKIT\\setup.exe -s");
    ASSERT_NE(setup, 0u);
    std::uint32_t code = 0;
    // The 1000 ms wait runs out first and advances the virtual clock by exactly 1000 ms. The
    // process is still running, so its exit code is still-active and it appears in the snapshot.
    EXPECT_EQ(seam::Wait(p, setup, 1000), os::kWaitTimeout);
    EXPECT_EQ(s.Machine().Now(), 1000u);
    EXPECT_TRUE(p.ExitCode(setup, &code));
    EXPECT_EQ(code, os::kStillActive);
    EXPECT_EQ(p.Snapshot().size(), 1u);
    // This wait has a 100000 ms bound but returns when setup ends at 5000, so the clock advances
    // only 4000 ms more. The exit code is then the described 3, and the snapshot is empty.
    EXPECT_EQ(seam::Wait(p, setup, 100000), os::kWaitObject0);
    EXPECT_EQ(s.Machine().Now(), 5000u);
    EXPECT_TRUE(p.ExitCode(setup, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(p.Snapshot().empty());

    const os::ProcessHandle hang = seam::Start(p, "hang.exe");
    ASSERT_NE(hang, 0u);
    // hang.exe never ends, so the full bound elapses: 5000 + 100000 = 105000.
    EXPECT_EQ(seam::Wait(p, hang, 100000), os::kWaitTimeout);
    EXPECT_EQ(s.Machine().Now(), 105000u);
    // After Terminate the process has ended, so the next wait returns at once and the clock stays
    // at 105000.
    EXPECT_TRUE(p.Terminate(hang, 1));
    EXPECT_EQ(seam::Wait(p, hang, 100000), os::kWaitObject0);
    EXPECT_EQ(s.Machine().Now(), 105000u);

    // Sleep advances the same virtual clock: 105000 + 2500 = 107500.
    s.Os().clock.Sleep(2500);
    EXPECT_EQ(s.Os().clock.NowMilliseconds(), 107500u);
}

TEST(SimProcesses, WhatStartsAndWhatDoesNot) {
    // diskpart has a model but no file, and setup.exe has both. plain.exe and tool.exe have files
    // but no model.
    Scenario s = Scenario::Of("bare", R"({"programs": {"diskpart": {"durationMs": 10},
                                "setup.exe": {"durationMs": 10}},
                   "files": {"C:\\VOLKIT\\plain.exe": "MZ", "C:\\My Tools\\tool.exe": "MZ",
                             "C:\\VOLKIT\\Setup.exe": "MZ"}})");
    os::Processes& p = s.Os().processes;
    // A program with neither a file nor a model fails to start, returns handle 0 and is journaled
    // with its whole command line.
    EXPECT_EQ(seam::Start(p, "nosuch.exe -x"), 0u);
    EXPECT_NE(seam::Start(p, "plain.exe"), 0u);             // found beside the program, no model
    EXPECT_NE(seam::Start(p, "diskpart /s list.txt"), 0u);  // part of Windows
    // A quoted path with a blank is parsed as one name and does not count as unquoted.
    EXPECT_NE(seam::Start(p, "\"C:\\My Tools\\tool.exe\" /q"), 0u);
    EXPECT_TRUE(s.Journal("PROCESS.UNQUOTED-PATH").empty());
    // Windows finds an unquoted path with a blank too, but only after trying "C:\My.exe": an
    // elevated program must not rely on that.
    EXPECT_NE(seam::Start(p, "C:\\My Tools\\tool.exe /q"), 0u);
    // The unquoted form still starts, but it leaves one PROCESS.UNQUOTED-PATH entry.
    EXPECT_EQ(s.Journal("PROCESS.UNQUOTED-PATH").size(), 1u);
    EXPECT_EQ(s.Journal("process.start-failed"), std::vector<std::string>{"nosuch.exe -x"});

    // The snapshot spells a program as its file is spelt, not as the command line did.
    std::vector<std::string> names;
    // plain.exe and tool.exe have no model and end at once. diskpart's 10 ms model is still
    // running, so only it remains, spelt with ".exe" added.
    for (const os::ProcessEntry& e : p.Snapshot()) names.push_back(e.exeName);
    EXPECT_EQ(names, std::vector<std::string>{"diskpart.exe"});  // the others ended at once
    // The file is described as "Setup.exe", so that spelling shows in the snapshot, not
    // "SETUP.EXE".
    EXPECT_NE(seam::Start(p, "SETUP.EXE"), 0u);
    EXPECT_EQ(p.Snapshot().back().exeName, "Setup.exe");
}

// A batch's redirected output appears when the command ends, not when the batch starts.
TEST(SimProcesses, BatchLinesRunThroughTheModelsWithRedirection) {
    // The batch has an echo-off line and one command that redirects rstcli's output to Kcli.txt.
    // rstcli takes 2000 ms and prints REPORT.
    Scenario s = Scenario::Of(
        "bare", R"({"programs": {"rstcli.exe": {"durationMs": 2000, "output": "REPORT\r\n"}},
                   "files": {"C:\\Windows\\rstcli.exe": "MZ",
                             "C:\\Windows\\cli.bat": "@echo off\r\nrstcli.exe -I >Kcli.txt\r\n"}})");
    os::Files& files = s.Os().files;
    // The batch and its relative redirect target are both resolved in C:\Windows.
    ASSERT_TRUE(files.SetCurrentDirectory("C:\\Windows"));
    os::Processes& p = s.Os().processes;
    const os::ProcessHandle batch = seam::Start(p, "cli.bat");
    ASSERT_NE(batch, 0u);
    // The redirect target exists as an empty file as soon as the batch starts, and it stays empty
    // at 1000 ms while rstcli is still running.
    EXPECT_EQ(files.FileSize("C:\\Windows\\Kcli.txt"), 0);
    s.Os().clock.Sleep(1000);
    EXPECT_EQ(files.FileSize("C:\\Windows\\Kcli.txt"), 0);
    // The batch ends when its only command ends at 2000 ms, and only then is the output written.
    EXPECT_EQ(seam::Wait(p, batch, 10000), os::kWaitObject0);
    EXPECT_EQ(s.Machine().Now(), 2000u);
    EXPECT_EQ(s.File("C:\\Windows\\Kcli.txt"), "REPORT\r\n");
    // Two starts are journaled: the batch itself, then the command line without its redirection,
    // attributed to cmd.exe.
    const std::vector<sim::JournalEntry> starts = s.Machine().JournalOf("process.start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].detail, "rstcli.exe -I");
    EXPECT_EQ(starts[1].by, "cmd.exe");

    // system(): waits for the command; an unknown command is not an error of the simulator.
    EXPECT_EQ(p.RunShell("rstcli.exe -I >>Kcli.txt"), 0);
    EXPECT_EQ(s.Machine().Now(), 4000u);
    EXPECT_EQ(s.File("C:\\Windows\\Kcli.txt"), "REPORT\r\nREPORT\r\n");
    // An unknown command makes RunShell return 9009, and the redirect target is still created
    // empty.
    EXPECT_EQ(p.RunShell("nosuch >out.txt"), 9009);
    EXPECT_EQ(s.File("C:\\Windows\\out.txt"), "");
}

TEST(SimServices, StopTakesItsTime) {
    // The first service is running and takes 3000 ms to stop. Stuck's state is not described, and
    // "never" keeps it running however long one waits.
    Scenario s = Scenario::Of(
        "bare", R"({"services": {"IAStorDataMgrSvc": {"state": "running", "stopMs": 3000},
                                "Stuck": {"stopMs": "never"}}})");
    os::Services& svc = s.Os().services;
    // Service names match without regard to case.
    EXPECT_EQ(seam::ServiceState(svc, "iastordatamgrsvc"), os::kServiceRunning);
    // StopService returns as soon as the stop is requested; until stopMs has passed, the state is
    // neither running nor stopped.
    EXPECT_TRUE(svc.StopService("IAStorDataMgrSvc"));
    EXPECT_NE(seam::ServiceState(svc, "IAStorDataMgrSvc"), os::kServiceRunning);
    EXPECT_NE(seam::ServiceState(svc, "IAStorDataMgrSvc"), os::kServiceStopped);
    s.Os().clock.Sleep(3000);
    EXPECT_EQ(seam::ServiceState(svc, "IAStorDataMgrSvc"), os::kServiceStopped);
    // Stopping Stuck is accepted, but it still runs 100000 ms later.
    EXPECT_TRUE(svc.StopService("Stuck"));
    s.Os().clock.Sleep(100000);
    EXPECT_EQ(seam::ServiceState(svc, "Stuck"), os::kServiceRunning);
    // For an unknown service the seam helper reports state 0, ServiceState itself fails with
    // service-does-not-exist, and StopService fails too.
    EXPECT_EQ(seam::ServiceState(svc, "Absent"), 0u);
    std::uint32_t state = 0;
    EXPECT_EQ(svc.ServiceState("Absent", &state), os::kErrorServiceDoesNotExist);
    EXPECT_FALSE(svc.StopService("Absent"));
}

namespace {

// A dialog handler that records what it receives and does what the test asks in OnInitDialog.
struct RecordingDialog : os::DialogHandler {
    // This must be set before RunModalDialog, because OnCommand and OnTimer always reach the
    // windowing through it, and OnInitDialog does so when armTimer is set.
    os::Os* system = nullptr;
    // The dialog's own handle, saved by OnInitDialog so that OnCommand ends the right dialog.
    os::WindowHandle window = 0;
    // Every callback except OnSysCommand appends one entry, so the size also counts those
    // callbacks so far.
    std::vector<std::string> calls;
    // When true, OnInitDialog starts timer 0 with a 3000 ms period.
    bool armTimer = false;
    void OnInitDialog(os::WindowHandle dialog) override {
        window = dialog;
        calls.push_back("init");
        if (armTimer) system->windowing.SetTimer(dialog, 0, 3000);
    }
    // Ends the dialog with the command id, so that id becomes the result of RunModalDialog.
    void OnCommand(unsigned id) override {
        calls.push_back("command " + std::to_string(id));
        system->windowing.EndDialog(window, static_cast<int>(id));
    }
    void OnSysCommand(unsigned) override {}
    // calls holds "init" plus one entry per tick, so a size of 3 means the second tick. That tick
    // sends a close, with a 5000 ms bound, to the top-level window titled VKT, which exists only
    // while the dialog runs.
    void OnTimer(unsigned id) override {
        calls.push_back("timer " + std::to_string(id));
        if (calls.size() == 3)
            system->windowing.SendClose(system->windowing.FindTopLevelWindow("VKT"), 5000);
    }
};

}  // namespace

TEST(SimWindowing, DialogTimersFireInVirtualTimeUntilClosed) {
    Scenario s = Scenario::Of("bare", "{}");
    RecordingDialog dialog;
    dialog.system = &s.Os();
    dialog.armTimer = true;
    // Before the dialog runs there is no VKT window.
    EXPECT_EQ(s.Os().windowing.FindTopLevelWindow("VKT"), 0u);
    // The timer ticks at 3000 and 6000 ms. The second tick sends the close, which reaches the
    // handler as command 2 and ends the dialog with 2, so the clock stands at 6000.
    EXPECT_EQ(s.Os().windowing.RunModalDialog(102, &dialog), 2);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"init", "timer 0", "timer 0", "command 2"}));
    EXPECT_EQ(s.Machine().Now(), 6000u);
    EXPECT_EQ(s.Journal("window.close"), std::vector<std::string>{"WM_CLOSE to \"VKT\""});
    // Once the dialog has ended, the window is gone again.
    EXPECT_EQ(s.Os().windowing.FindTopLevelWindow("VKT"), 0u);

    // Without timers and without an end the dialog would wait for ever: journaled, not hung.
    RecordingDialog idle;
    // A handler without a timer never ends the dialog. RunModalDialog returns -1 and journals
    // DIALOG.HANG once instead of blocking.
    idle.system = &s.Os();
    EXPECT_EQ(s.Os().windowing.RunModalDialog(102, &idle), -1);
    EXPECT_EQ(s.Journal("DIALOG.HANG").size(), 1u);

    // A message box is answered with 1 at once and journaled, so a test can check that none
    // appeared.
    EXPECT_EQ(s.Os().windowing.MessageBox("text", "caption", os::kMbOk), 1);
    EXPECT_EQ(s.Journal("MESSAGEBOX").size(), 1u);
}

TEST(SimRun, EmptyCommandLineClosesTheDialogAndExitsZero) {
    // With an empty command line the program closes its VKT dialog and exits 0 without a message
    // box, and it still writes its log in C:\VOLKIT.
    Scenario s = Scenario::Of("bare", "{}");
    EXPECT_EQ(s.Run(""), 0);
    EXPECT_EQ(s.Journal("window.close"), std::vector<std::string>{"WM_CLOSE to \"VKT\""});
    EXPECT_EQ(s.Journal("exit"), std::vector<std::string>{"0"});
    EXPECT_TRUE(s.Journal("MESSAGEBOX").empty());
    EXPECT_TRUE(s.File("C:\\VOLKIT\\volkit.log").has_value());
}

// Libraries load from the program's folder, then the system folder; a copy planted in the
// current folder is never loaded. Entry points the description removes are missing.
TEST(SimLibraries, SearchOrderAndMissingEntryPoints) {
    // A machine description, and whether qvx.dll (or unknown.dll for the last row) must load under
    // it.
    struct Case {
        std::string json;
        bool loads;
    };
    // qvx.dll loads when placed in the program folder or the system folder. A copy only in the
    // current folder does not load, even with the current directory set there. unknown.dll fails
    // even though the description lists it.
    const Case cases[] = {
        {R"({"libraries": {"qvx.dll": {"place": "program"}}})", true},
        {R"({"libraries": {"qvx.dll": {"place": "system"}}})", true},
        {R"({"files": {"C:\\Users\\Public\\qvx.dll": "MZ"},
             "paths": {"currentDirectory": "C:\\Users\\Public"}})",
         false},
        {R"({"libraries": {"unknown.dll": {}}})", false},
    };
    for (const Case& c : cases) {
        Scenario s = Scenario::Of("bare", c.json);
        os::LibraryHandle lib = 0;
        // The library name is chosen by whether the row's JSON mentions "unknown".
        const os::Status loaded = outside::LoadTrustedLibrary(
            s.Os(), c.json.find("unknown") == std::string::npos ? "qvx.dll" : "unknown.dll", &lib);
        // A Status converts to true on success, so it compares directly with the expected bool.
        EXPECT_EQ(static_cast<bool>(loaded), c.loads) << c.json;
        // Only a successful load returned a handle that needs freeing.
        if (loaded) s.Os().libraries.Free(lib);
    }
    // A name with a folder is never passed on: nothing is looked for where it points.
    {
        // The file exists at that path, so a failure here can only come from refusing the folder
        // part of the name.
        Scenario s = Scenario::Of("bare", R"({"files": {"C:\\Users\\Public\\qvx.dll": "MZ"}})");
        os::LibraryHandle lib = 0;
        // The name is refused with invalid-name before any search, which is why no load-failed
        // entry appears.
        EXPECT_EQ(outside::LoadTrustedLibrary(s.Os(), "C:\\Users\\Public\\qvx.dll", &lib),
                  os::kErrorInvalidName);
        EXPECT_TRUE(s.Journal("library.load-failed").empty());
    }

    // "missing" removes mv_inpd from qvx.dll and leaves its other entry points.
    Scenario s = Scenario::Of("bare", R"({"libraries": {"qvx.dll": {"missing": ["mv_inpd"]}}})");
    os::LibraryHandle lib = 0;
    // The library name is matched without regard to case.
    ASSERT_TRUE(outside::LoadTrustedLibrary(s.Os(), "QVX.DLL", &lib));
    // mv_outpd remains, while the removed entry and an unknown name both give null.
    EXPECT_NE(s.Os().libraries.EntryPoint(lib, "mv_outpd"), nullptr);
    EXPECT_EQ(s.Os().libraries.EntryPoint(lib, "mv_inpd"), nullptr);
    EXPECT_EQ(s.Os().libraries.EntryPoint(lib, "no_such_entry"), nullptr);
    s.Os().libraries.Free(lib);
    // After Free, the handle resolves nothing.
    EXPECT_EQ(s.Os().libraries.EntryPoint(lib, "mv_outpd"), nullptr);
}

// The bundled machine loads and carries a whole operation: the 32-bit program's RunOnce value
// lands in the 32-bit view of the 64-bit Windows 7 machine.
TEST(SimRun, BundledMachineRunsAnOperation) {
    // "default" is the bundled machine, loaded without an extra description.
    Scenario s = Scenario::Of("default");
    EXPECT_EQ(s.Run("-func7"), 0);
    EXPECT_EQ(
        s.RegistryText("HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                       "TIDAL"),
        "C:\\VOLKIT\\tidalpretray.exe");
    // RegistryText gives nothing here because the native RunOnce key has no TIDAL value; the value
    // went only to the 32-bit view.
    EXPECT_FALSE(
        s.RegistryText("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "TIDAL"));
    // WM_CLOSE to the dialog comes before the end, and nothing but the log line follows it.
    const std::vector<sim::JournalEntry>& journal = s.Machine().Journal();
    // This assertion keeps journal.size() - 1 below from wrapping to a huge index.
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().kind, "exit");
    std::vector<std::string> tail;
    // Walks back from the entry before "exit" and stops at the first "window.close", collecting
    // every kind in between. If there is no close, it runs to the start of the journal.
    for (std::size_t i = journal.size() - 1; i-- > 0 && journal[i].kind != "window.close";)
        tail.push_back(journal[i].kind);
    // Exactly one entry, the log's append, may sit between the close and the exit.
    EXPECT_EQ(tail, std::vector<std::string>{"file.append"});
    EXPECT_TRUE(s.Journal("MESSAGEBOX").empty());
}

// The local time the log stamps follows the virtual clock across day, month and leap-day ends.
TEST(SimClock, LocalTimeFollowsVirtualTime) {
    // The start time as local text, the milliseconds to sleep, and the local time text expected
    // afterwards.
    struct Case {
        std::string start;
        std::uint32_t sleepMs;
        std::string expected;
    };
    // The rows cross a year end, the 2024 leap day and the end of February in 2023, which is not a
    // leap year. The last row sleeps 999 ms and stays on the same second, so the text drops
    // milliseconds rather than rounding.
    const Case cases[] = {
        {"2026-12-31 23:59:59", 1500, "2027-01-01 00:00:00"},
        {"2024-02-28 23:59:59", 1000, "2024-02-29 00:00:00"},
        {"2023-02-28 23:00:00", 3600 * 1000, "2023-03-01 00:00:00"},
        {"2026-12-11 09:00:00", 999, "2026-12-11 09:00:00"},
    };
    for (const Case& c : cases) {
        // The start is spliced into the JSON, and each row gets a fresh clock.
        Scenario s = Scenario::Of("bare", R"({"clock": {"start": ")" + c.start + R"("}})");
        s.Os().clock.Sleep(c.sleepMs);
        EXPECT_EQ(s.Os().clock.LocalTimeText(), c.expected) << c.start;
    }
}

// A wait that would never end stops the run instead of hanging the test.
TEST(SimClock, RunawayWaitsStopAtTheLimit) {
    // limitMs caps the total virtual time of the run.
    Scenario s = Scenario::Of("bare", R"({"clock": {"limitMs": 10000}})");
    // Reaching exactly the limit is allowed. One millisecond more throws SimulationLimit and
    // leaves one TIME.LIMIT entry.
    s.Os().clock.Sleep(10000);
    EXPECT_THROW(s.Os().clock.Sleep(1), sim::SimulationLimit);
    EXPECT_EQ(s.Journal("TIME.LIMIT").size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// What a capture of a real PC records, replayed as recorded.

namespace {

// One device request as the program sends it: success, the bytes of the output buffer, the count
// reported and the error of a failure.
struct Reply {
    // Whether the returned status converted to true.
    bool ok = false;
    // The caller's output buffer after the call, pre-filled so that bytes the device did not write
    // can be told apart.
    std::vector<std::uint8_t> out;
    // The byte count the call reported.
    std::uint32_t returned = 0;
    // The status code, which is read even on success.
    std::uint32_t error = 0;
};

// Sends the code with empty input and an output buffer of outSize bytes filled with 0xEE; any byte
// still 0xEE afterwards was not written by the device.
Reply Request(os::Os& os, os::DeviceHandle device, std::uint32_t code, std::size_t outSize) {
    Reply r;
    r.out.assign(outSize, 0xEE);
    const os::Status status = os.devices.IoControl(device, code, {}, &r.out, &r.returned);
    r.ok = static_cast<bool>(status);
    r.error = static_cast<std::uint32_t>(status.Code());
    return r;
}

}  // namespace

TEST(SimDevices, RecordedAnswersAreReplayedAsRecorded) {
    // Drive 2 refuses write access. Its captured answers are an error, data with a stated count,
    // and an error that still carries one byte. Volume D does not open, and E answers the
    // device-number request.
    Scenario s = Scenario::Of("bare", R"({"logicalDrives": ["C", "D", "E"],
        "drives": [{"number": 2, "opensForWrite": false, "answers": {
            "SMART_GET_VERSION": {"error": 50},
            "IOCTL_STORAGE_QUERY_PROPERTY": {"data": "0102 0304 00 00", "returned": 4},
            "IOCTL_DISK_GET_DRIVE_GEOMETRY_EX": {"error": 122, "data": "ff"}}}],
        "volumes": {"D": {"opens": false},
                    "E": {"answers": {"IOCTL_STORAGE_GET_DEVICE_NUMBER": {"data": "07000000"}}}}})");
    os::Os& os = s.Os();
    // Asking drive 2 for write access fails because opensForWrite is false. Drive 0 is not
    // described at all, and read-only access to drive 2 opens.
    EXPECT_EQ(seam::Open(os.devices, "\\\\.\\PhysicalDrive2", os::kGenericRead | os::kGenericWrite,
                         os::kFileShareRead),
              0u);
    EXPECT_EQ(seam::Open(os.devices, "\\\\.\\PhysicalDrive0", os::kGenericRead, os::kFileShareRead),
              0u);
    const os::DeviceHandle drive =
        seam::Open(os.devices, "\\\\.\\PhysicalDrive2", os::kGenericRead, os::kFileShareRead);
    ASSERT_NE(drive, 0u);

    // The request code, the output size, the expected success, the expected leading bytes of the
    // buffer, the reported count and, for failures, the error.
    struct Case {
        std::uint32_t code;
        std::size_t outSize;
        bool ok;
        std::vector<std::uint8_t> firstBytes;
        std::uint32_t returned;
        std::uint32_t error;
    };
    // Spaces in the recorded hex are ignored, so the data is the six bytes 01 02 03 04 00 00. An
    // 8-byte buffer receives all six and the count stays the recorded 4; a 2-byte buffer receives
    // two and the count is cut to 2. The geometry answer fails with 122 yet copies its single byte
    // and reports 1.
    const Case cases[] = {
        {os::kSmartGetVersion, 24, false, {0xEE}, 0, 50},
        // Bytes past the recorded data keep what the caller passed in.
        {os::kIoctlStorageQueryProperty, 8, true, {1, 2, 3, 4, 0, 0, 0xEE}, 4, 0},
        {os::kIoctlStorageQueryProperty, 2, true, {1, 2}, 2, 0},
        {os::kIoctlDiskGetDriveGeometryEx, 16, false, {0xFF, 0xEE}, 1, 122},
        // A request the capture did not record is refused.
        {os::kSmartRcvDriveData, 545, false, {0xEE}, 0, 1},
    };
    for (const Case& c : cases) {
        const Reply r = Request(os, drive, c.code, c.outSize);
        EXPECT_EQ(r.ok, c.ok) << c.code;
        // Only the first firstBytes.size() bytes are compared.
        EXPECT_EQ(std::vector<std::uint8_t>(r.out.begin(), r.out.begin() + c.firstBytes.size()),
                  c.firstBytes)
            << c.code;
        EXPECT_EQ(r.returned, c.returned) << c.code;
        // The error is checked only for failures.
        if (!c.ok) {
            EXPECT_EQ(r.error, c.error) << c.code;
        }
    }
    os.devices.CloseDevice(drive);

    EXPECT_EQ(seam::Open(os.devices, "\\\\.\\D:", os::kGenericRead, os::kFileShareRead), 0u);
    // Access 0 opens E for queries only. Its recorded data gives no count, so the count is the
    // data's 4 bytes, and the fifth byte keeps 0xEE.
    const os::DeviceHandle volume = seam::Open(os.devices, "\\\\.\\E:", 0, os::kFileShareRead);
    ASSERT_NE(volume, 0u);
    const Reply number = Request(os, volume, os::kIoctlStorageGetDeviceNumber, 12);
    EXPECT_TRUE(number.ok);
    EXPECT_EQ(number.returned, 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(number.out.begin(), number.out.begin() + 5),
              (std::vector<std::uint8_t>{7, 0, 0, 0, 0xEE}));
}

TEST(SimMachine, CapturedRegistryPciWow64AndResourceKeys) {
    // The description sets up a 32-bit Windows with wow64 true, raw hex registry values of any
    // type number (even 1234), a PCI function at bus 0 device 31 function 2, and a 5000-byte
    // resource.
    Scenario s = Scenario::Of("bare", R"({
        "windows": {"is64Bit": false, "wow64": true},
        "registry": {"HKLM\\SOFTWARE\\Vendor": {
            "Raw": {"type": "REG_SZ", "hex": "41 42"},
            "Odd": {"type": 1234, "hex": "00ff"}}},
        "libraries": {"qvx.dll": {}},
        "pci": [{"bus": 0, "device": 31, "function": 2, "id": "0x8C028086", "class": "0x010601",
                 "revision": "0x05"}],
        "resources": {"BINARY": {"145": {"size": 5000}}}})");
    os::Os& os = s.Os();
    os::HKey key = 0;
    ASSERT_EQ(os.registry.OpenKey(os::kHkeyLocalMachine, "SOFTWARE\\Vendor", os::kKeyRead, &key),
              os::kErrorSuccess);
    std::uint8_t data[8] = {};
    std::uint32_t size = sizeof data, type = 0;
    ASSERT_EQ(os.registry.QueryValue(key, "Raw", &type, data, &size), os::kErrorSuccess);
    EXPECT_EQ(type, os::kRegSz);
    // The bytes come back exactly as recorded: two bytes and no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "AB");  // no NUL: as recorded
    size = sizeof data;
    // An unknown type number is kept and reported as it stands.
    ASSERT_EQ(os.registry.QueryValue(key, "Odd", &type, data, &size), os::kErrorSuccess);
    EXPECT_EQ(type, 1234u);
    EXPECT_EQ(size, 2u);
    os.registry.CloseKey(key);

    bool wow64 = false;
    // The described wow64 flag decides the answer even though is64Bit is false.
    EXPECT_TRUE(os.system.IsWow64Process(&wow64));
    EXPECT_TRUE(wow64);

    os::LibraryHandle qvx = 0;
    ASSERT_TRUE(outside::LoadTrustedLibrary(os, "qvx.dll", &qvx));
    using Out = void (*)(std::uint32_t, std::uint32_t);
    using In = std::uint32_t (*)(std::uint32_t);
    // Writes a configuration address to port 0xCF8: enable bit, bus 0, device 31, function 2,
    // register 8. Reading port 0xCFC then gives that register: class 0x010601 shifted left 8 bits,
    // with revision 0x05 in the low byte.
    reinterpret_cast<Out>(os.libraries.EntryPoint(qvx, "mv_outpd"))(0xCF8, 0x8000FA08u);
    EXPECT_EQ(reinterpret_cast<In>(os.libraries.EntryPoint(qvx, "mv_inpd"))(0xCFC), 0x01060105u);

    std::string tool;
    // The resource has the described size and starts with "MZ".
    ASSERT_TRUE(os.system.LoadResourceBytes("BINARY", 145, &tool));
    EXPECT_EQ(tool.size(), 5000u);
    EXPECT_EQ(tool.substr(0, 2), "MZ");
}

// A captured listing holds diskpart's whole output: with an empty banner a listing run prints it
// as it stands. diskpart selects the disks it lists or the machine has, and its commands are
// journaled.
TEST(SimDiskpart, CapturedOutputAndSelectionOfListedDisks) {
    // The whole diskpart output as captured, including a blank first line and a starred Disk 4.
    const std::string listing =
        "\r\nBANNER\r\n  Disk ###  Status  Size  Free  Dyn  Gpt\r\n  --------  ------\r\n"
        "  Disk 0    Online  111 GB  0 B\r\n* Disk 4    Online  931 GB  931 GB\r\n";
    // One drive is described. The empty banner makes a listing run print listingText unchanged.
    nlohmann::json machine = {
        {"drives", nlohmann::json::array({{{"serial", "A"}}})},
        {"programs", {{"diskpart", {{"banner", ""}, {"listingText", listing}}}}}};
    Scenario s = Scenario::Of("bare", machine.dump());
    os::Os& os = s.Os();
    ASSERT_TRUE(os.files.SetCurrentDirectory("C:\\VOLKIT"));
    // The trailing blank in "list disk " is trimmed from the journaled command.
    ASSERT_TRUE(os.files.WriteFile("list.txt", "list disk \r\n"));
    os.processes.RunShell("diskpart /s list.txt >out.txt");
    EXPECT_EQ(s.File("C:\\VOLKIT\\out.txt"), listing);

    // Disk 4 appears in the listing, so it is selected and "clean" wipes it. Disk 0 is selected as
    // well. Disk 3 is neither listed nor on the machine, so it is refused and journaled with
    // "(refused)". wipe.txt and out.txt are overwritten each time.
    for (const char* script : {"sel disk 4\r\nclean\r\n", "select disk 0\r\n", "sel disk 3\r\n"}) {
        ASSERT_TRUE(os.files.WriteFile("wipe.txt", script));
        os.processes.RunShell("diskpart /s wipe.txt >out.txt");
    }
    EXPECT_EQ(s.Journal("diskpart.command"),
              (std::vector<std::string>{"list disk", "sel disk 4", "clean", "select disk 0",
                                        "sel disk 3 (refused)"}));
    // Only the clean produces a wipe, named by the disk selected at that moment.
    EXPECT_EQ(s.Journal("disk.wipe"), std::vector<std::string>{"disk 4"});
}

// Calls that are no effects are journaled only when the description names them, with what they
// were asked and what they answered; a handle closed twice shows as not open.
TEST(SimCalls, JournaledWhenTheDescriptionAsks) {
    // The description is left open inside journalCalls so that each scenario can close the array
    // with its own list.
    const std::string machine = R"({
        "programs": {"setup.exe": {"durationMs": 5000}},
        "files": {"C:\\VOLKIT\\setup.exe": "MZ"},
        "journalCalls": [)";
    // Runs one fixed sequence of calls, so the two scenarios differ only in their journalCalls
    // list. The results are ignored because only the journal is checked.
    auto exercise = [](Scenario& s) {
        os::Os& o = s.Os();
        os::HKey key = 0;
        o.registry.OpenKey(os::kHkeyLocalMachine, "SOFTWARE",
                           os::kKeyAllAccess | os::kKeyWow64_64Key, &key);
        o.registry.CloseKey(key);
        o.registry.OpenKey(os::kHkeyLocalMachine, "SOFTWARE\\None", os::kKeyAllAccess, &key);
        // Closing the predefined HKLM key is journaled with result 0.
        o.registry.CloseKey(os::kHkeyLocalMachine);
        os::VersionRecord version;
        o.system.GetVersion(os::kOsVersionInfoExSize, &version);
        // 7 is not a valid record size, so this call fails.
        o.system.GetVersion(7, &version);
        o.files.AnyMatch("C:\\Windows\\SysWow64\\*.*");
        o.files.AnyMatch("C:\\Windows\\Nowhere\\*.*");
        const os::DeviceHandle volume = seam::Open(o.devices, "\\\\.\\C:", 0, 3);
        o.devices.CloseDevice(volume);
        // Q is not one of the machine's drives, so this open fails.
        seam::Open(o.devices, "\\\\.\\Q:", 0, 3);
        const os::ProcessHandle setup = seam::Start(o.processes, "setup.exe");
        o.processes.WaitForInputIdle(setup, 10000);
        // The 1000 ms wait times out. The 7000 ms wait starts at 1000 and ends at 5000, when setup
        // does.
        seam::Wait(o.processes, setup, 1000);
        seam::Wait(o.processes, setup, 7000);
        o.processes.CloseProcess(setup);
        // The second close finds the handle already closed.
        o.processes.CloseProcess(setup);
        os::System::TokenHandle token = 0;
        o.system.OpenProcessToken(os::kTokenAdjustPrivileges, &token);
        o.system.CloseToken(token);
    };
    // An empty list journals no calls at all.
    Scenario quiet = Scenario::Of("bare", machine + "]}");
    exercise(quiet);
    EXPECT_TRUE(quiet.Journal("call").empty());

    // The names are the Windows API names with the A suffix.
    Scenario s = Scenario::Of(
        "bare", machine + R"("RegOpenKeyExA", "RegCloseKey", "GetVersionExA", "FindFirstFileA",
        "CreateFileA", "WaitForInputIdle", "WaitForSingleObject", "CloseHandle",
        "OpenProcessToken"]})");
    exercise(s);
    // Each entry is the argument, then " = " and the result. 0xF013F is the all-access mask
    // 0xF003F plus the 0x100 64-bit view flag, and opening the missing key returns 2.
    EXPECT_EQ(s.Calls("RegOpenKeyExA"),
              (std::vector<std::string>{"HKLM\\SOFTWARE access 0xF013F = 0",
                                        "HKLM\\SOFTWARE\\None access 0xF003F = 2"}));
    EXPECT_EQ(s.Calls("RegCloseKey"), (std::vector<std::string>{"HKLM\\SOFTWARE = 0", "HKLM = 0"}));
    // The version calls are keyed by the record size passed, 156 for the extended record.
    EXPECT_EQ(s.Calls("GetVersionExA"), (std::vector<std::string>{"156 = TRUE", "7 = FALSE"}));
    EXPECT_EQ(s.Calls("FindFirstFileA"),
              (std::vector<std::string>{"C:\\Windows\\SysWow64\\*.* = found",
                                        "C:\\Windows\\Nowhere\\*.* = none"}));
    const std::vector<std::string> files = s.Calls("CreateFileA");
    ASSERT_EQ(files.size(), 2u);
    // The handle value is not fixed, so only the prefix is checked.
    EXPECT_EQ(files[0].rfind("\\\\.\\C: = handle ", 0), 0u) << files[0];
    EXPECT_EQ(files[1], "\\\\.\\Q: = INVALID_HANDLE_VALUE");
    const std::vector<std::string> idle = s.Calls("WaitForInputIdle");
    ASSERT_EQ(idle.size(), 1u);
    // The process is named "setup.exe (pid N)". Everything up to the first ')' is kept to build
    // the expected wait entries.
    const std::string setup = idle[0].substr(0, idle[0].find(')') + 1);
    EXPECT_EQ(setup.rfind("setup.exe (pid ", 0), 0u) << setup;
    // The WaitForInputIdle entry carries no result.
    EXPECT_EQ(idle[0], setup + " 10000 ms");
    EXPECT_EQ(s.Calls("WaitForSingleObject"),
              (std::vector<std::string>{setup + " 1000 ms = WAIT_TIMEOUT",
                                        setup + " 7000 ms = WAIT_OBJECT_0"}));
    const std::vector<std::string> closes = s.Calls("CloseHandle");
    // There are four closes: the volume, setup, setup again, and the token.
    ASSERT_EQ(closes.size(), 4u);
    EXPECT_EQ(closes[0], "\\\\.\\C:");
    EXPECT_EQ(closes[1], setup);
    // The second close of setup is marked "(not open)".
    EXPECT_NE(closes[2].find("(not open)"), std::string::npos) << closes[2];
    const std::vector<std::string> tokens = s.Calls("OpenProcessToken");
    ASSERT_EQ(tokens.size(), 1u);
    // The token close names the handle found in OpenProcessToken's entry after its first two
    // characters.
    EXPECT_EQ(closes[3], "token " + tokens[0].substr(2));

    // An unknown call name, here without the A suffix, makes the description fail to load.
    EXPECT_THROW(Scenario::Of("bare", R"({"journalCalls": ["RegOpenKeyEx"]})"), std::runtime_error);
}

// A fault makes calls of one function fail: those whose argument holds a text, every one or only
// the k-th, with the last error it names. Each failure is journaled.
TEST(SimFaults, FailTheNamedCallsWithTheirError) {
    // Faults match by call name and, when given, by text that must occur in the call's argument.
    // The occurrence counts matching calls only.
    Scenario s = Scenario::Of("bare", R"({"faults": [
        {"call": "GetVersionExA", "argument": "156"},
        {"call": "CreateProcessA", "argument": "setup", "occurrence": 2, "error": 2},
        {"call": "OpenProcessToken", "error": 5},
        {"call": "LookupPrivilegeValueA", "argument": "SeShutdown", "error": 1313},
        {"call": "AdjustTokenPrivileges", "argument": "disabled", "error": 6}],
        "programs": {"setup.exe": {"durationMs": 10}},
        "files": {"C:\\VOLKIT\\setup.exe": "MZ"}})");
    os::System& system = s.Os().system;
    os::VersionRecord version;
    // The extended size 156 matches the argument "156". No error is named, so 31 is returned.
    EXPECT_EQ(system.GetVersion(os::kOsVersionInfoExSize, &version), 31)
        << "ERROR_GEN_FAILURE unless the fault names an error";
    // The smaller size does not match, so the call succeeds and reports major version 6.
    EXPECT_TRUE(system.GetVersion(os::kOsVersionInfoSize, &version));
    EXPECT_EQ(version.majorVersion, 6u);

    os::Processes& processes = s.Os().processes;
    os::ProcessHandle process = 0;
    // Only the second call whose argument contains "setup" fails, with the named error 2, and the
    // third succeeds again. Only the failed start is journaled.
    EXPECT_TRUE(processes.StartHidden("setup.exe 1", &process));
    EXPECT_EQ(processes.StartHidden("setup.exe 2", &process), 2);
    EXPECT_TRUE(processes.StartHidden("setup.exe 3", &process));
    EXPECT_EQ(s.Journal("process.start-failed"), std::vector<std::string>{"setup.exe 2"});

    os::System::TokenHandle token = 0;
    // With no argument, every OpenProcessToken call fails, here with 5.
    EXPECT_EQ(system.OpenProcessToken(os::kTokenAdjustPrivileges, &token), 5);
    std::uint64_t luid = 0;
    // "SeShutdown" matches within "SeShutdownPrivilege"; SeDebugPrivilege does not match.
    EXPECT_EQ(system.LookupPrivilege("SeShutdownPrivilege", &luid), 1313);
    EXPECT_TRUE(system.LookupPrivilege("SeDebugPrivilege", &luid));
    // The argument text of AdjustTokenPrivileges holds the privilege name and "enabled" or
    // "disabled", so only the call with attributes 0 matches "disabled".
    EXPECT_TRUE(system.AdjustPrivilege(1, luid, os::kSePrivilegeEnabled));
    EXPECT_EQ(system.AdjustPrivilege(1, luid, 0), 6);
    // Only the successful adjustment is journaled.
    EXPECT_EQ(s.Journal("privilege.adjust"), std::vector<std::string>{"SeDebugPrivilege enabled"});

    // Each fault entry names the call, its argument text when it has one, and the error returned.
    EXPECT_EQ(
        s.Journal("fault"),
        (std::vector<std::string>{
            "GetVersionExA 156: error 31", "CreateProcessA setup.exe 2: error 2",
            "OpenProcessToken: error 5", "LookupPrivilegeValueA SeShutdownPrivilege: error 1313",
            "AdjustTokenPrivileges SeDebugPrivilege disabled: error 6"}));

    // A misspelled call name and a fault without a call are both rejected when the description
    // loads.
    EXPECT_THROW(Scenario::Of("bare", R"({"faults": [{"call": "RegOpenKeyEx"}]})"),
                 std::runtime_error);
    EXPECT_THROW(Scenario::Of("bare", R"({"faults": [{"argument": "x"}]})"), std::runtime_error);
}

// The effects fail at the occurrence a fault names (from the description or added by a test) and
// change nothing, but for a write, which leaves what a full disk leaves: the first half of the
// bytes. Every call a fault could have made fail is listed in order, failed or not.
TEST(SimFaults, EffectsFailAtTheirOccurrenceAndLeaveWhatAFailureLeaves) {
    Scenario s =
        Scenario::Of("bare", R"({"registry": {"HKLM\\SYSTEM\\Services\\atapi": {"Start": 0},
                                "HKLM\\SYSTEM\\Services\\atapi\\StartOverride": {"0": 3}},
                   "files": {"C:\\VOLKIT\\old.txt": "old", "C:\\VOLKIT\\keep.txt": "keep"},
                   "libraries": {"zorm.dll": {}},
                   "faults": [{"call": "RegSetValueExA", "argument": "atapi Start",
                               "occurrence": 2, "error": 5}]})");
    // AddFault takes a call name, argument text and occurrence, plus an optional error that
    // defaults to 31. An empty argument matches any call of that name, and occurrence 1 fails only
    // the first matching call, as the retries below show.
    sim::Core& core = s.Machine().GetCore();
    core.AddFault("RegOpenKeyExA", "StartOverride", 1);
    core.AddFault("RegDeleteKeyA", "", 1);
    core.AddFault("RegDeleteValueA", "", 0, 2);
    core.AddFault("RegCreateKeyExA", "NEW", 0);
    core.AddFault("WriteFile", "report.xml", 1);
    core.AddFault("DeleteFileA", "old.txt", 1);
    core.AddFault("MoveFileExA", "", 0);
    core.AddFault("CopyFileA", "", 0);
    core.AddFault("system", "", 0);
    core.AddFault("SetPchMode", "2", 0);
    // CloseHandle cannot be made to fail, so naming it throws.
    EXPECT_THROW(core.AddFault("CloseHandle", "", 0), std::runtime_error);

    os::Registry& reg = s.Os().registry;
    const std::string atapi = "SYSTEM\\Services\\atapi";
    os::HKey key = 0;
    // The first open of StartOverride fails with the default 31. The open of atapi alone lacks the
    // text and succeeds.
    EXPECT_EQ(
        reg.OpenKey(os::kHkeyLocalMachine, atapi + "\\StartOverride", os::kKeyAllAccess, &key), 31);
    ASSERT_EQ(reg.OpenKey(os::kHkeyLocalMachine, atapi, os::kKeyAllAccess, &key),
              os::kErrorSuccess);
    const std::uint8_t three[] = {3, 0, 0, 0};
    // The described fault fails only the second write of Start, with access-denied.
    EXPECT_EQ(reg.SetValue(key, "Start", os::kRegDword, three, 4), os::kErrorSuccess);
    EXPECT_EQ(reg.SetValue(key, "Start", os::kRegDword, three, 4), os::kErrorAccessDenied);
    EXPECT_EQ(reg.SetValue(key, "Type", os::kRegDword, three, 4), os::kErrorSuccess);
    // DeleteValue fails with file-not-found although Type exists. The value is still 3 afterwards
    // because the failed call changed nothing.
    EXPECT_EQ(reg.DeleteValue(key, "Type"), os::kErrorFileNotFound);
    EXPECT_EQ(s.Machine().RegistryValue("HKLM\\SYSTEM\\Services\\atapi", "Type")->Dword(), 3u);
    reg.CloseKey(key);
    // The first delete fails and the key stays. The retry succeeds because the fault covered only
    // the first occurrence.
    EXPECT_EQ(reg.DeleteKey(os::kHkeyLocalMachine, atapi + "\\StartOverride"), 31);
    EXPECT_TRUE(s.Machine().RegistryKeyExists("HKLM\\SYSTEM\\Services\\atapi\\StartOverride"));
    EXPECT_EQ(reg.DeleteKey(os::kHkeyLocalMachine, atapi + "\\StartOverride"), os::kErrorSuccess);
    // "NEW" matches "SYSTEM\New" without regard to case, and the failed create leaves no key.
    EXPECT_EQ(reg.CreateKey(os::kHkeyLocalMachine, "SYSTEM\\New", os::kKeyAllAccess, &key), 31);
    EXPECT_FALSE(s.Machine().RegistryKeyExists("HKLM\\SYSTEM\\New"));

    os::Files& files = s.Os().files;
    // The failed write keeps the first five of its ten bytes, and the retry succeeds.
    EXPECT_FALSE(files.WriteFile("C:\\VOLKIT\\report.xml", "0123456789"));
    EXPECT_EQ(s.File("C:\\VOLKIT\\report.xml"), "01234") << "cut short as on a full disk";
    EXPECT_TRUE(files.WriteFile("C:\\VOLKIT\\report.xml", "0123456789"));
    EXPECT_FALSE(files.DeleteFile("C:\\VOLKIT\\old.txt"));
    EXPECT_TRUE(files.DeleteFile("C:\\VOLKIT\\old.txt"));
    // The move and the copy both fail, and neither the source nor any target changes.
    EXPECT_FALSE(files.ReplaceFile("C:\\VOLKIT\\keep.txt", "C:\\VOLKIT\\moved.txt"));
    EXPECT_FALSE(files.CopyFile("C:\\VOLKIT\\keep.txt", "C:\\VOLKIT\\copy.txt", false));
    EXPECT_EQ(s.File("C:\\VOLKIT\\keep.txt"), "keep");
    EXPECT_FALSE(s.File("C:\\VOLKIT\\moved.txt").has_value());
    EXPECT_FALSE(s.File("C:\\VOLKIT\\copy.txt").has_value());
    // The faulted system call returns -1 and the shell never runs, so no shell.run entry appears.
    EXPECT_EQ(s.Os().processes.RunShell("diskpart /s list.txt"), -1);
    EXPECT_TRUE(s.Journal("shell.run").empty());

    os::Libraries& libraries = s.Os().libraries;
    os::LibraryHandle zorm = 0;
    ASSERT_TRUE(outside::LoadTrustedLibrary(s.Os(), "zorm.dll", &zorm));
    using Set = int (*)(int);
    using Plain = int (*)();
    const auto setPchMode = reinterpret_cast<Set>(libraries.EntryPoint(zorm, "SetPchMode"));
    const auto saveToBios = reinterpret_cast<Plain>(libraries.EntryPoint(zorm, "SaveToBios"));
    // SetPchMode(2) fails with -1. SaveToBios still returns 0 but saves nothing, because no mode
    // was selected.
    EXPECT_EQ(setPchMode(2), -1);
    EXPECT_EQ(saveToBios(), 0);
    EXPECT_TRUE(s.Journal("pch.saved").empty()) << "nothing was selected";
    // Selecting 1 succeeds, and saving then journals "AHCI".
    EXPECT_EQ(setPchMode(1), 0);
    EXPECT_EQ(saveToBios(), 0);
    EXPECT_EQ(s.Journal("pch.saved"), std::vector<std::string>{"AHCI"});

    // Fault entries follow call order, and moves and copies show them as source -> target.
    EXPECT_EQ(s.Journal("fault"),
              (std::vector<std::string>{
                  "RegOpenKeyExA HKLM\\SYSTEM\\Services\\atapi\\StartOverride: error 31",
                  "RegSetValueExA HKLM\\SYSTEM\\Services\\atapi Start: error 5",
                  "RegDeleteValueA HKLM\\SYSTEM\\Services\\atapi Type: error 2",
                  "RegDeleteKeyA HKLM\\SYSTEM\\Services\\atapi\\StartOverride: error 31",
                  "RegCreateKeyExA HKLM\\SYSTEM\\New: error 31",
                  "WriteFile C:\\VOLKIT\\report.xml: error 31",
                  "DeleteFileA C:\\VOLKIT\\old.txt: error 31",
                  "MoveFileExA C:\\VOLKIT\\keep.txt -> C:\\VOLKIT\\moved.txt: error 31",
                  "CopyFileA C:\\VOLKIT\\keep.txt -> C:\\VOLKIT\\copy.txt: error 31",
                  "system diskpart /s list.txt: error 31", "SetPchMode 2: error 31"}));

    // The calls that could have failed, failed or not, in order.
    std::vector<std::string> calls;
    // FaultableCalls lists every call a fault could have matched, including those that succeeded.
    // SaveToBios has an empty argument, which leaves a trailing blank.
    for (const sim::Core::FaultableCall& call : core.FaultableCalls())
        calls.push_back(call.name + " " + call.argument);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "RegOpenKeyExA HKLM\\SYSTEM\\Services\\atapi\\StartOverride",
                         "RegOpenKeyExA HKLM\\SYSTEM\\Services\\atapi",
                         "RegSetValueExA HKLM\\SYSTEM\\Services\\atapi Start",
                         "RegSetValueExA HKLM\\SYSTEM\\Services\\atapi Start",
                         "RegSetValueExA HKLM\\SYSTEM\\Services\\atapi Type",
                         "RegDeleteValueA HKLM\\SYSTEM\\Services\\atapi Type",
                         "RegDeleteKeyA HKLM\\SYSTEM\\Services\\atapi\\StartOverride",
                         "RegDeleteKeyA HKLM\\SYSTEM\\Services\\atapi\\StartOverride",
                         "RegCreateKeyExA HKLM\\SYSTEM\\New",
                         "WriteFile C:\\VOLKIT\\report.xml",
                         "WriteFile C:\\VOLKIT\\report.xml",
                         "DeleteFileA C:\\VOLKIT\\old.txt",
                         "DeleteFileA C:\\VOLKIT\\old.txt",
                         "MoveFileExA C:\\VOLKIT\\keep.txt -> C:\\VOLKIT\\moved.txt",
                         "CopyFileA C:\\VOLKIT\\keep.txt -> C:\\VOLKIT\\copy.txt",
                         "system diskpart /s list.txt",
                         "SetPchMode 2",
                         "SaveToBios ",
                         "SetPchMode 1",
                         "SaveToBios "}));
}

// The thread starts with the described affinity mask and gets each earlier mask back.
TEST(SimProcessor, ThreadAffinityStartsFromTheDescription) {
    // Eight processors cover mask bits 0 to 7, and the thread starts with 0xF0.
    Scenario s = Scenario::Of("bare", R"({"processors": 8, "threadAffinity": "0xF0"})");
    os::Processor& processor = s.Os().processor;
    std::uintptr_t previous = 0;
    // Each successful set returns the mask that was in force before it.
    EXPECT_TRUE(processor.SetThreadAffinity(1, &previous));
    EXPECT_EQ(previous, 0xF0u);
    // 0x100 is bit 8, a processor the machine lacks. The mask is left unchanged, so the next
    // previous value is still 1.
    EXPECT_EQ(processor.SetThreadAffinity(0x100, &previous), os::kErrorInvalidParameter)
        << "no ninth processor";
    EXPECT_TRUE(processor.SetThreadAffinity(0xF0, &previous));
    EXPECT_EQ(previous, 1u);
    // Only accepted masks are journaled, in decimal: 0xF0 is 240.
    EXPECT_EQ(s.Journal("thread.affinity"), (std::vector<std::string>{"1", "240"}));
    // With four processors, mask 16 (bit 4) is rejected when the description loads.
    EXPECT_THROW(Scenario::Of("bare", R"({"processors": 4, "threadAffinity": 16})"),
                 std::runtime_error);
}

// A volume that does not open, and a driver that reports fewer bytes than the record holds.
TEST(SimDevices, VolumesThatDoNotOpenOrAnswerShort) {
    // Volume C does not open. D reports disk 3, and its answers are cut to 8 bytes.
    Scenario s = Scenario::Of("bare", R"({"logicalDrives": ["C", "D"], "volumes": {
        "C": {"opens": false}, "D": {"disk": 3, "answerBytes": 8}}})");
    os::Devices& devices = s.Os().devices;
    os::DeviceHandle d = 0;
    // A volume with opens false fails with file-not-found.
    EXPECT_EQ(devices.OpenDevice("\\\\.\\C:", 0, 3, &d), os::kErrorFileNotFound);
    ASSERT_TRUE(devices.OpenDevice("\\\\.\\D:", 0, 3, &d));
    std::vector<std::uint8_t> answer(12, 0xEE);
    std::uint32_t returned = 0;
    // The answer stops after 8 bytes: 7, then the described disk 3, each as 4 little-endian bytes.
    // The last four of the 12 bytes keep 0xEE, and returned is 8.
    EXPECT_TRUE(devices.IoControl(d, os::kIoctlStorageGetDeviceNumber, {}, &answer, &returned));
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(answer, (std::vector<std::uint8_t>{7, 0, 0, 0, 3, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
    devices.CloseDevice(d);
}

// A 64-bit Windows may lack its SysWOW64 folder, and the Windows folder may be a network path
// that is on none of the machine's drives.
TEST(SimFiles, WindowsFoldersAsDescribed) {
    // sysWow64 false removes the folder while the machine stays 64-bit, as IsWow64Process still
    // reports true.
    Scenario noFolder = Scenario::Of("bare", R"({"windows": {"sysWow64": false}})");
    EXPECT_FALSE(noFolder.Os().files.AnyMatch("C:\\Windows\\SysWow64\\*.*"));
    bool wow64 = false;
    EXPECT_TRUE(noFolder.Os().system.IsWow64Process(&wow64));
    EXPECT_TRUE(wow64);

    // The Windows folder is a UNC path that is on no drive. WindowsDirectory returns it verbatim,
    // and no search under it finds anything.
    Scenario network = Scenario::Of("bare", R"({"paths": {"windows": "\\\\server\\Windows",
        "system": "C:\\Windows\\system32", "currentDirectory": "C:\\VOLKIT"}})");
    EXPECT_EQ(network.Os().files.WindowsDirectory(), "\\\\server\\Windows");
    EXPECT_EQ(network.Os().files.CurrentDirectory(), "C:\\VOLKIT");
    EXPECT_FALSE(network.Os().files.AnyMatch("\\\\server\\Windows\\SysWow64\\*.*"));
}

// examples/README.md names every key the description schema knows, as `key`.
TEST(MachineDescription, EveryKeyIsDocumented) {
    // A missing or unreadable file leaves doc empty, which the assertion below turns into one
    // failure instead of reporting every key as missing.
    std::ifstream in(std::string(VOLKIT_SOURCE_DIR) + "/examples/README.md");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    ASSERT_FALSE(doc.empty());
    std::vector<std::string> missing;
    // Each key must appear wrapped in backticks, since a bare word does not count. All missing
    // keys are collected so that one failure names them all.
    for (const std::string& key : sim::DescriptionKeys())
        if (doc.find("`" + key + "`") == std::string::npos) missing.push_back(key);
    EXPECT_TRUE(missing.empty()) << "not named in examples/README.md: "
                                 << ::testing::PrintToString(missing);
}
