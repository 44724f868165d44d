// ctest labels: seam
// The real Win32 seam under Wine: processes with exit codes and bounded waits, and the folders
// libraries may be loaded from.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "os/win32/win32_os.h"
#include "outside/library_search.h"
#include "support/seam_calls.h"

namespace {

// The fixture runs over the real Win32 implementation. os is a reference into win32, so win32 must
// stay declared first: members are built in declaration order.
class Win32SeamTest : public ::testing::Test {
  protected:
    os::win32::Win32Os win32;
    os::Os& os = win32.Get();

    // Returns the folder of the running test program with its trailing backslash, by cutting the
    // module path after its last backslash. With no backslash, npos + 1 wraps to 0 and the result
    // is empty.
    std::string ProgramDirectory() {
        const std::string path = os.files.ModuleFileName();
        return path.substr(0, path.find_last_of('\\') + 1);
    }
};

// ---------------------------------------------------------------------------------------------
// Processes.

TEST_F(Win32SeamTest, StartedProgramIsAwaitedAndItsExitCodeRead) {
    // Runs twice, so that both a zero and a non-zero exit code are read back unchanged.
    for (const std::uint32_t code : {0u, 3u}) {
        const os::ProcessHandle process =
            seam::Start(os.processes, "cmd.exe /c exit " + std::to_string(code));
        ASSERT_NE(process, 0u);
        EXPECT_EQ(seam::Wait(os.processes, process, 30000), os::kWaitObject0);
        // Starts at 12345 so that an ExitCode that leaves it untouched cannot pass.
        std::uint32_t exitCode = 12345;
        EXPECT_TRUE(os.processes.ExitCode(process, &exitCode));
        EXPECT_EQ(exitCode, code);
        os.processes.CloseProcess(process);
    }
}

TEST_F(Win32SeamTest, BoundedWaitEndsWhileTheProgramRuns) {
    // The ping keeps the program running far past the 200 ms wait, so that wait can only end by
    // timeout.
    const os::ProcessHandle process = seam::Start(os.processes, "cmd.exe /c ping -n 30 127.0.0.1");
    ASSERT_NE(process, 0u);
    const std::uint32_t before = os.clock.NowMilliseconds();
    EXPECT_EQ(seam::Wait(os.processes, process, 200), os::kWaitTimeout);
    // The 10 s bound is loose so that slow machines pass; it only catches a wait that ignored its
    // limit. Unsigned subtraction stays right across a clock wrap.
    EXPECT_LT(os.clock.NowMilliseconds() - before, 10000u);
    std::uint32_t exitCode = 0;
    EXPECT_TRUE(os.processes.ExitCode(process, &exitCode));
    // A process that is still running reports kStillActive as its exit code, while ExitCode itself
    // still succeeds.
    EXPECT_EQ(exitCode, os::kStillActive);
    // Ends the program with code 9 and waits for it, so the handle is closed on a process that has
    // ended.
    EXPECT_TRUE(os.processes.Terminate(process, 9));
    EXPECT_EQ(seam::Wait(os.processes, process, 30000), os::kWaitObject0);
    os.processes.CloseProcess(process);
}

TEST_F(Win32SeamTest, ProgramThatDoesNotExistIsNotStarted) {
    EXPECT_EQ(seam::Start(os.processes, "volkit-no-such-program-here.exe"), 0u);
}

TEST_F(Win32SeamTest, ShellCommandReturnsTheInterpreterResult) {
    EXPECT_EQ(os.processes.RunShell("exit 4"), 4);
}

// ---------------------------------------------------------------------------------------------
// Libraries: only the program's own directory and the system directory are searched.

enum class Placement { ProgramDirectory, CurrentDirectoryOnly, PathFolderOnly };

struct LoadCase {
    const char* name;
    Placement placement;
    bool loads;
};

class LibraryLoadTest : public Win32SeamTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LibraryLoadTest, LoadsOnlyFromTrustedFolders) {
    const LoadCase& c = GetParam();
    // probe-data beside the test program must already hold a built volkit-probe.dll; the assertion
    // reports the path if it is absent.
    const std::string dataDir = ProgramDirectory() + "probe-data";
    const std::string built = dataDir + "\\volkit-probe.dll";
    ASSERT_NE(os.files.GetAttributes(built), os::kInvalidFileAttributes) << built;
    // Each case uses a file name of its own so that no earlier load is reused.
    const std::string fileName = std::string("volkit-probe-") + c.name + ".dll";
    // Saved so the current directory can be set back after the load.
    const std::string savedDirectory = os.files.CurrentDirectory();
    std::string placed;
    switch (c.placement) {
        case Placement::ProgramDirectory:
            placed = ProgramDirectory() + fileName;
            break;
        case Placement::CurrentDirectoryOnly:
            // Here only the current directory holds the copy, so any search of that directory
            // would load it.
            placed = dataDir + "\\" + fileName;
            ASSERT_TRUE(os.files.SetCurrentDirectory(dataDir));
            break;
        case Placement::PathFolderOnly: {
            placed = dataDir + "\\" + fileName;
            const char* path = std::getenv("PATH");
            // Puts the data folder in front of PATH and keeps the old value after it; if PATH is
            // unset, only the folder and a ';' remain.
            const std::string setting = "PATH=" + dataDir + ";" + (path != nullptr ? path : "");
            ASSERT_EQ(_putenv(setting.c_str()), 0);
            break;
        }
    }
    ASSERT_TRUE(os.files.CopyFile(built, placed, false));

    os::LibraryHandle library = 0;
    // Only the copy placed in the program's own directory is expected to load.
    const bool loaded = static_cast<bool>(outside::LoadTrustedLibrary(os, fileName, &library));
    EXPECT_EQ(loaded, c.loads);
    if (loaded) {
        using ProbeFn = int (*)();
        // The probe exports volkit_probe, which returns 42, and has no volkit_absent. The two
        // lookups show that the loaded library is the probe and that an unknown name gives null.
        const os::ProcAddress entry = os.libraries.EntryPoint(library, "volkit_probe");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(reinterpret_cast<ProbeFn>(entry)(), 42);
        EXPECT_EQ(os.libraries.EntryPoint(library, "volkit_absent"), nullptr);
        os.libraries.Free(library);
    }
    os.files.SetCurrentDirectory(savedDirectory);
    os.files.DeleteFile(placed);
}

// The last argument names each instance after its case, for example
// Folders/LibraryLoadTest.LoadsOnlyFromTrustedFolders/own.
INSTANTIATE_TEST_SUITE_P(Folders, LibraryLoadTest,
                         ::testing::Values(LoadCase{"own", Placement::ProgramDirectory, true},
                                           LoadCase{"cwd", Placement::CurrentDirectoryOnly, false},
                                           LoadCase{"path", Placement::PathFolderOnly, false}),
                         [](const ::testing::TestParamInfo<LoadCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(Win32SeamTest, LibraryNamesAreFileNamesOnly) {
    os::LibraryHandle library = 0;
    // kernel32.dll is not in the program's folder, so it comes from the system directory.
    EXPECT_TRUE(outside::LoadTrustedLibrary(os, "kernel32.dll", &library));  // the system folder
    // The empty name and any name with a folder part are refused as invalid names before any
    // search: a relative path, an absolute one, or one using a forward slash.
    for (const char* name : {"", "..\\kernel32.dll", "C:\\windows\\system32\\kernel32.dll",
                             "probe-data/volkit-probe.dll"}) {
        EXPECT_EQ(outside::LoadTrustedLibrary(os, name, &library), os::kErrorInvalidName) << name;
    }
    // The seam itself loads only from the folders it is given.
    EXPECT_EQ(os.libraries.Load("kernel32.dll", {ProgramDirectory() + "probe-data"}, &library),
              os::kErrorModNotFound);
}

// ---------------------------------------------------------------------------------------------
// Token privileges: a privilege looked up by name is the one adjusted in the token.

TEST_F(Win32SeamTest, ShutdownPrivilegeIsEnabledAndDisabledByItsLookedUpId) {
    os::System::TokenHandle token = 0;
    ASSERT_TRUE(os.system.OpenProcessToken(os::kTokenAdjustPrivileges, &token));
    std::uint64_t luid = 0;
    ASSERT_TRUE(os.system.LookupPrivilege("SeShutdownPrivilege", &luid));
    // Enabling and then disabling leaves the token as it was found.
    for (const std::uint32_t attributes : {os::kSePrivilegeEnabled, 0u}) {
        EXPECT_TRUE(os.system.AdjustPrivilege(token, luid, attributes))
            << "attributes " << attributes;
    }
    // An id the token does not hold is reported as not assigned.
    EXPECT_EQ(os.system.AdjustPrivilege(token, luid << 32, os::kSePrivilegeEnabled),
              os::kErrorNotAllAssigned);
    os.system.CloseToken(token);

    // An unknown privilege name gives false.
    EXPECT_FALSE(os.system.LookupPrivilege("SeNoSuchPrivilege", &luid));
}

}  // namespace

#endif  // _WIN32
