// The acceleration, wipe and RAID routines against a scripted machine: what they start, in which
// order, how long they wait for each rstcli, and what they refuse before starting anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/refusal.h"
#include "fake_os.h"
#include "irst/acceleration.h"
#include "irst/raid.h"
#include "run/run_context.h"

namespace {

// A machine whose volume "\\.\C:" answers IOCTL_STORAGE_GET_DEVICE_NUMBER with a disk number.
class Devices : public fake::Devices {
  public:
    // When false, OpenDevice answers 0, the failed open the wipe must turn into a refusal.
    bool volumeOpens = true;
    // Laid out as the three little-endian 32-bit fields of STORAGE_DEVICE_NUMBER: device type,
    // device number, partition number. The cases below change the type to 2 for "not a disk" and
    // cut the answer to 8 bytes for "short answer".
    std::vector<std::uint8_t> answer = {7, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};  // disk 0
    // The last path asked for, opened or not; WipeAsksTheWindowsDirectorysVolume reads it.
    std::string opened;
    // Successful opens minus closes. A count other than 0 after a routine means a handle was left
    // open.
    int open = 0;

    // Every successful open hands out handle 9, the only handle IoControl answers.
    os::DeviceHandle OpenDevice(const std::string& path, std::uint32_t, std::uint32_t) override {
        opened = path;
        if (!volumeOpens) return 0;
        ++open;
        return 9;
    }
    bool IoControl(os::DeviceHandle device, std::uint32_t code, const std::vector<std::uint8_t>&,
                   std::vector<std::uint8_t>* out, std::uint32_t* returned) override {
        // Any other handle or control code fails the call, as a real device would.
        if (device != 9 || code != os::kIoctlStorageGetDeviceNumber) return false;
        // At most the caller's buffer size is copied and reported as returned. An 8-byte answer
        // therefore reports 8, and the routine has to notice that count itself.
        const std::size_t n = std::min(out->size(), answer.size());
        std::copy(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(n), out->begin());
        *returned = static_cast<std::uint32_t>(n);
        return true;
    }
    // Decrements whatever handle is given.
    void CloseDevice(os::DeviceHandle) override { --open; }
};

class AccelerationRun : public testing::Test {
  protected:
    // The current directory makes the tool path C:\VOLKIT\rstcli.exe. The Os is built from the
    // fake machine's parts but with this file's Devices in place of the machine's own, so routines
    // reach the device fake above.
    AccelerationRun() {
        machine.files.currentDirectory = "C:\\VOLKIT";
        os_ = std::make_unique<os::Os>(os::Os{machine.registry, machine.files, machine.processes,
                                              machine.services, devices, machine.libraries,
                                              machine.processor, machine.system, machine.windowing,
                                              machine.clock});
        // The context is built after os_, which it is given. Members are destroyed in reverse
        // order, so ctx goes before os_.
        ctx = std::make_unique<RunContext>(*os_);
    }
    // Writes the release string where the routines can read it. The tests that need a release also
    // set ctx->irstRelease to the matching number.
    void InstallRelease(const std::string& version) {
        machine.registry.SetString(false, "SOFTWARE\\Intel\\IRST", "LastKitInstalled", version);
    }
    // Command lines of every started program, in start order.
    std::vector<std::string> Started() const {
        std::vector<std::string> lines;
        for (const auto& p : machine.processes.programs) lines.push_back(p.commandLine);
        return lines;
    }
    // Counts programs the routine left without closing.
    void ExpectAllClosedBut(std::size_t stillOpen) const {
        std::size_t open = 0;
        for (const auto& p : machine.processes.programs) open += p.closed ? 0 : 1;
        EXPECT_EQ(open, stillOpen);
    }

    fake::Machine machine;
    Devices devices;
    std::unique_ptr<os::Os> os_;
    std::unique_ptr<RunContext> ctx;
};

// The tool path as started, always in quotes.
const std::string kTool = "\"C:\\VOLKIT\\rstcli.exe\"";
const std::string kReset = kTool + " --accelerate --reset-to-available --cache-volume Cache_Volume";

// A wait advances the fake clock by the smaller of the run time and its bound. With 3000 ms runs:
// 3000+3000+3000+min(3000, 2000) = 11000. With 10000 ms runs: 7000*3+2000 = 23000. With 500 ms
// runs: 4*500 = 2000.
TEST_F(AccelerationRun, WaitsEndAsSoonAsEachRstcliEndsAndNeverPassTheirBound) {
    struct Case {
        std::uint64_t runTime;
        std::uint64_t expectedEnd;
    };
    // Four starts with bounds 7000, 7000, 7000, 2000.
    for (const Case c : {Case{500, 2000}, Case{3000, 11000}, Case{10000, 23000}}) {
        // Each case clears the fake's records and clock, so its checks see only its own run.
        machine.processes.programs.clear();
        machine.processes.waitBounds.clear();
        machine.clock.now = 0;
        machine.processes.nextRunTime = c.runTime;
        AccelerateVolume(*ctx, 2, "Volume_0000");
        EXPECT_EQ(machine.processes.waitBounds,
                  (std::vector<std::uint32_t>{7000, 7000, 7000, 2000}))
            << c.runTime;
        EXPECT_EQ(machine.clock.now, c.expectedEnd) << c.runTime;
        EXPECT_TRUE(machine.clock.sleeps.empty()) << "no idle sleeping";
        ExpectAllClosedBut(0);
    }
    const std::string accelerate =
        kTool + " --accelerate --setAccelConfig --volume-to-accel Volume_0000 --mode enhanced";
    EXPECT_EQ(Started(), (std::vector<std::string>{
                             kTool + " --accelerate --createCache --SSD 0-2-0-0 --cache-size 20",
                             accelerate, accelerate, accelerate}));
}

// Seven starts but only six waits of 1000 ms. The last reset is started unwaited, so 200 ms runs
// end the routine at 6*200 = 1200.
TEST_F(AccelerationRun, VolumeOffStartsSevenTimesAndLeavesTheLastUnwaited) {
    machine.processes.nextRunTime = 200;
    DisableVolumeAcceleration(*ctx, "My Volume");
    const std::string off =
        kTool + " --accelerate --setAccelConfig --volume-to-accel \"My Volume\" --mode off";
    EXPECT_EQ(Started(), (std::vector<std::string>{off, off, off, kReset, kReset, kReset, kReset}));
    EXPECT_EQ(machine.processes.waitBounds, std::vector<std::uint32_t>(6, 1000));
    EXPECT_EQ(machine.clock.now, 6u * 200u);
    ExpectAllClosedBut(0);
}

// The second start is the reset; its tool path holds a blank and must stay one quoted word.
TEST_F(AccelerationRun, ToolPathWithABlankIsQuoted) {
    machine.files.currentDirectory = "C:\\Program Files\\VOLKIT";
    DisableDiskAcceleration(*ctx, 1, 1);
    ASSERT_EQ(Started().size(), 2u);
    EXPECT_EQ(Started()[1],
              "\"C:\\Program Files\\VOLKIT\\rstcli.exe\" --accelerate --reset-to-available "
              "--cache-volume Cache_Volume");
}

// A start that fails records no wait and leaves the clock at 0.
TEST_F(AccelerationRun, FailedStartIsNotWaitedFor) {
    machine.processes.startFails = true;
    DisableVolumeAcceleration(*ctx, "Volume_0000");
    EXPECT_TRUE(machine.processes.waitBounds.empty());
    EXPECT_EQ(machine.clock.now, 0u);
}

// Every case is refused before any program starts or any file is written.
// WipeSsdThenAccelerateDisk takes wipe flag, wipe disk, cache port, disk port, cache form and disk
// form. Disk 0 is the Windows disk here, from the default device answer.
TEST_F(AccelerationRun, RefusalsStartAndWriteNothing) {
    InstallRelease("15.2.0.1008");
    ctx->irstRelease = 152;
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"op 9, form 4", [&] { DisableDiskAcceleration(*ctx, 1, 4); }},
        {"op 13, quote in the name", [&] { AccelerateVolume(*ctx, 2, "Vol\"ume"); }},
        {"op 13, empty name", [&] { AccelerateVolume(*ctx, 2, ""); }},
        {"op 14, control character", [&] { DisableVolumeAcceleration(*ctx, "Vol\x01"); }},
        {"op 10, cache form 0", [&] { WipeSsdThenAccelerateDisk(*ctx, true, 3, 2, 1, 0, 1); }},
        {"op 10, disk form 5", [&] { WipeSsdThenAccelerateDisk(*ctx, true, 3, 2, 1, 1, 5); }},
        {"op 10, no disk to wipe", [&] { WipeSsdThenAccelerateDisk(*ctx, false, 0, 2, 1, 1, 1); }},
        {"op 10, the Windows disk", [&] { WipeSsdThenAccelerateDisk(*ctx, true, 0, 2, 1, 1, 1); }},
        {"op 11, incomplete", [&] { CreateRaidVolume(*ctx, 0, "1,1,"); }},
        {"op 12, no second disk", [&] { CreateRaidVolume(*ctx, 1, "1,1"); }},
    };
    // Nothing is reset between cases, so the empty lists also show that no earlier case left
    // anything behind.
    for (const auto& [name, run] : cases) {
        EXPECT_THROW(run(), Refusal) << name;
        EXPECT_TRUE(machine.processes.programs.empty()) << name;
        EXPECT_TRUE(machine.files.files.empty()) << name;
    }
}

// Each case is a different way the Windows disk number cannot be learned, and each must end in a
// refusal before anything is written or started.
TEST_F(AccelerationRun, WipeRefusesWhenTheWindowsDiskIsUnknown) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
    };
    const std::vector<Case> cases = {
        {"volume does not open", [&] { devices.volumeOpens = false; }},
        {"short answer", [&] { devices.answer = {7, 0, 0, 0, 3, 0, 0, 0}; }},
        {"not a disk", [&] { devices.answer = {2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}; }},
        {"no drive letter", [&] { machine.files.windowsDirectory = "\\\\server\\Windows"; }},
    };
    // The device fake and the Windows directory are reset, so each case changes only one thing.
    for (const Case& c : cases) {
        devices = Devices{};
        machine.files.windowsDirectory = "C:\\Windows";
        c.setUp();
        EXPECT_THROW(WipeSsd(*ctx, 3), Refusal) << c.name;
        EXPECT_TRUE(machine.files.files.empty()) << c.name;
        EXPECT_TRUE(machine.processes.programs.empty()) << c.name;
        // Even on the refusal paths an opened volume must be closed again.
        EXPECT_EQ(devices.open, 0) << c.name << ": device left open";
    }
}

// The volume opened is the drive of the Windows directory, here \\.\D:. With the answer naming
// disk 4, wiping disk 4 is refused and wiping disk 0 is allowed, and neither leaves the handle
// open.
TEST_F(AccelerationRun, WipeAsksTheWindowsDirectorysVolume) {
    machine.files.windowsDirectory = "D:\\WINNT";
    devices.answer = {7, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0};  // disk 4
    EXPECT_THROW(WipeSsd(*ctx, 4), Refusal);
    EXPECT_EQ(devices.opened, "\\\\.\\D:");
    WipeSsd(*ctx, 0);
    EXPECT_EQ(devices.open, 0);
}

// The old c1.txt is removed before the wipe, the batch is started and waited for first, and then
// the rstcli steps run. With 4000 ms runs: 4000 + 4000 + 4000 + 4000 + min(4000, 2000) = 18000.
TEST_F(AccelerationRun, CacheIsCreatedOnlyAfterTheWipesDiskpartHasEnded) {
    InstallRelease("15.5.0.1044");
    ctx->irstRelease = 155;
    machine.files.files["C:\\VOLKIT\\c1.txt"] = "old output";
    machine.processes.nextRunTime = 4000;
    // Wipe disk 3, cache on port 2 form 3 (0-0-0-2), disk on port 1 form 2 (0-0-1-0).
    WipeSsdThenAccelerateDisk(*ctx, true, 3, 2, 1, 3, 2);

    EXPECT_EQ(machine.files.files["C:\\VOLKIT\\clrssd.txt"], "sel disk 3\r\nclean\r\n");
    EXPECT_EQ(machine.files.files["C:\\VOLKIT\\clr_ssd.bat"], "diskpart /s clrssd.txt >c1.txt");
    EXPECT_EQ(machine.files.files.count("C:\\VOLKIT\\c1.txt"), 0u);
    const std::string drive =
        kTool + " --accelerate --setAccelConfig --drive-to-accel 0-0-1-0 --mode enhanced";
    EXPECT_EQ(Started(),
              (std::vector<std::string>{
                  "\"C:\\VOLKIT\\clr_ssd.bat\"",
                  kTool + " --accelerate --createCache --fast-drive 0-0-0-2 --cache-size 20", drive,
                  drive, drive}));
    // The wipe's 4 s end before the first rstcli start; each rstcli then runs 4 s, the last one
    // cut at its 2 s bound: 4 + 4 + 4 + 4 + 2 seconds.
    EXPECT_EQ(machine.processes.waitBounds,
              (std::vector<std::uint32_t>{kWipeWaitBound, 7000, 7000, 7000, 2000}));
    EXPECT_EQ(machine.clock.now, 18000u);
}

// A wipe that fails to start, or runs past its bound, ends in std::runtime_error rather than a
// Refusal, and no rstcli follows. In the second case the clock stops at kWipeWaitBound because the
// wait is cut there.
TEST_F(AccelerationRun, WipeThatCannotRunOrEndStartsNoRstcli) {
    // The batch does not start.
    machine.processes.startFails = true;
    EXPECT_THROW(WipeSsdThenAccelerateDisk(*ctx, true, 3, 2, 1, 1, 1), std::runtime_error);
    EXPECT_TRUE(machine.processes.programs.empty());

    // diskpart does not end within its bound.
    machine.processes.startFails = false;
    machine.processes.nextRunTime = kWipeWaitBound + 1;
    EXPECT_THROW(WipeSsdThenAccelerateDisk(*ctx, true, 3, 2, 1, 1, 1), std::runtime_error);
    EXPECT_EQ(Started(), std::vector<std::string>{"\"C:\\VOLKIT\\clr_ssd.bat\""});
    EXPECT_EQ(machine.clock.now, kWipeWaitBound);
}

// On release 14.8 the list "1,1,2,1" becomes the addresses 0-1-0-0 and 0-2-0-0. The tool is
// started from the Windows directory, which becomes the current directory, and it is never waited
// for.
TEST_F(AccelerationRun, RaidCreationDeploysToTheWindowsDirectoryAndDoesNotWait) {
    ctx->irstRelease = 148;
    machine.processes.nextRunTime = 30000;
    CreateRaidVolume(*ctx, 0, "1,1,2,1");
    EXPECT_EQ(machine.files.currentDirectory, "C:\\Windows");
    EXPECT_EQ(Started(),
              std::vector<std::string>{"\"C:\\Windows\\rstcli.exe\" -C -l 0 -E 0-1-0-0 -n "
                                       "VolumeWithData 0-2-0-0 "});
    EXPECT_TRUE(machine.processes.waitBounds.empty());
    ExpectAllClosedBut(0);
}

// With release 0 no tool is written, so the routine looks eleven times with ten 1000 ms sleeps
// between looks, then starts the tool once all the same.
TEST_F(AccelerationRun, RaidCreationLooksForTheToolElevenTimesAtMost) {
    ctx->irstRelease = 0;  // no tool carried: nothing is written, and nothing appears
    CreateRaidVolume(*ctx, 1, "1,1,2");
    EXPECT_EQ(machine.clock.sleeps, std::vector<std::uint32_t>(10, 1000));
    EXPECT_EQ(Started().size(), 1u);
}

}  // namespace
