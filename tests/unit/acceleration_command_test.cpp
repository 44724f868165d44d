// ctest labels: accel wipe
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/refusal.h"
#include "irst/acceleration.h"

namespace {

// The reset-to-available command as the step builders produce it, without the tool path in front;
// the disk-off routine ends with it once and the volume-off routine four times.
const std::string kReset = " --accelerate --reset-to-available --cache-volume Cache_Volume";

// Flattens a step list into one line per step, so a single EXPECT_EQ compares whole sequences and
// prints both in full when they differ. For example, {kReset, 0, true} becomes "[ --accelerate
// --reset-to-available --cache-volume Cache_Volume] wait 0 after normal attributes".
std::string Texts(const std::vector<irst::RstcliStep>& steps) {
    std::string out;
    for (const irst::RstcliStep& s : steps) {
        // The normal-attributes text is added only when the flag is set, so steps that differ only
        // in that flag still compare unequal.
        out += "[" + s.commandText + "] wait " + std::to_string(s.waitMilliseconds) +
               (s.normalAttributesFirst ? " after normal attributes" : "") + "\n";
    }
    return out;
}

// One routine's case: the name tags the failure, build is called only inside the comparison loop,
// and expected lists the steps as brace lists of command text, wait and optional normal-attributes
// flag.
struct StepsCase {
    const char* name;
    std::function<std::vector<irst::RstcliStep>()> build;
    std::vector<irst::RstcliStep> expected;
};

// Each acceleration routine creates the cache with a 7000 ms wait, then runs setAccelConfig three
// times (7000, 7000, 2000). Disk-off runs one off command (1000) and a reset started unwaited
// after normal attributes. Volume-off runs three offs and four resets, and only the first reset
// carries the flag. AccelerateDiskSteps takes release, cache port, disk port, cache form, disk
// form. For example, (155, 2, 1, 3, 2) puts port 2 at the fourth place (0-0-0-2) and port 1 at the
// third (0-0-1-0).
TEST(AccelerationSteps, EachRoutineStartsItsCommandsInOrderWithTheirWaits) {
    const std::string volume13 =
        " --accelerate --setAccelConfig --volume-to-accel Volume_0000 --mode enhanced";
    const std::string disk148 =
        " --accelerate --setAccelConfig --disk-to-accel 0-1-0-0 --mode enhanced";
    const std::string drive155 =
        " --accelerate --setAccelConfig --drive-to-accel 0-0-1-0 --mode enhanced";
    const std::string volumeOff =
        " --accelerate --setAccelConfig --volume-to-accel Volume_0000 --mode off";
    // On release 14.8 the forms are not checked, so 7 and 0 pass here. The fast-drive releases
    // refuse both (see FastDriveReleasesRefuseFormsOutsideOneToThree).
    const std::vector<StepsCase> cases = {
        {"13, any release: SSD form of the cache",
         [] { return irst::AccelerateVolumeSteps(2, "Volume_0000"); },
         {{" --accelerate --createCache --SSD 0-2-0-0 --cache-size 20", 7000},
          {volume13, 7000},
          {volume13, 7000},
          {volume13, 2000}}},
        {"10, release 14.8: forms ignored",
         [] { return irst::AccelerateDiskSteps(148, 2, 1, 1, 1); },
         {{" --accelerate --createCache --SSD 0-2-0-0 --cache-size 20", 7000},
          {disk148, 7000},
          {disk148, 7000},
          {disk148, 2000}}},
        {"10, release 14.8: forms outside 1 to 3 still ignored",
         [] { return irst::AccelerateDiskSteps(148, 2, 1, 7, 0); },
         {{" --accelerate --createCache --SSD 0-2-0-0 --cache-size 20", 7000},
          {disk148, 7000},
          {disk148, 7000},
          {disk148, 2000}}},
        {"10, release 15.5: fast-drive forms",
         [] { return irst::AccelerateDiskSteps(155, 2, 1, 3, 2); },
         {{" --accelerate --createCache --fast-drive 0-0-0-2 --cache-size 20", 7000},
          {drive155, 7000},
          {drive155, 7000},
          {drive155, 2000}}},
        {"9, release 15.7: drive form 2",
         [] { return irst::DisableDiskAccelerationSteps(157, 1, 2); },
         {{" --accelerate --setAccelConfig --drive-to-accel 0-0-1-0 --mode off", 1000},
          {kReset, 0, true}}},
        {"9, release 15.2: drive form 1",
         [] { return irst::DisableDiskAccelerationSteps(152, 4, 1); },
         {{" --accelerate --setAccelConfig --drive-to-accel 0-4-0-0 --mode off", 1000},
          {kReset, 0, true}}},
        {"9, release 13.6: disk form whatever the form",
         [] { return irst::DisableDiskAccelerationSteps(136, 3, 3); },
         {{" --accelerate --setAccelConfig --disk-to-accel 0-3-0-0 --mode off", 1000},
          {kReset, 0, true}}},
        {"14: three volume-off runs, four resets",
         [] { return irst::DisableVolumeAccelerationSteps("Volume_0000"); },
         {{volumeOff, 1000},
          {volumeOff, 1000},
          {volumeOff, 1000},
          {kReset, 1000, true},
          {kReset, 1000},
          {kReset, 1000},
          {kReset, 0}}},
    };
    // The case name is streamed into the failure message, so a mismatch names the routine and
    // release it came from.
    for (const StepsCase& c : cases) {
        EXPECT_EQ(Texts(c.build()), Texts(c.expected)) << c.name;
    }
}

// On the fast-drive releases, form n puts the port at place n+1 of the four-part address: form 1
// gives 0-5-0-0, form 2 gives 0-0-5-0, and form 3 gives 0-0-0-12. Releases 14.6 and 0 use the SSD
// and disk forms instead, with the port always at the second place.
TEST(AccelerationCommands, FastDriveReleasesPlaceThePortByItsForm) {
    struct Case {
        int release, port, form;
        const char* createCache;
        const char* accelerate;
    };
    const Case cases[] = {
        {152, 5, 1, " --accelerate --createCache --fast-drive 0-5-0-0 --cache-size 20",
         " --accelerate --setAccelConfig --drive-to-accel 0-5-0-0 --mode enhanced"},
        {155, 5, 2, " --accelerate --createCache --fast-drive 0-0-5-0 --cache-size 20",
         " --accelerate --setAccelConfig --drive-to-accel 0-0-5-0 --mode enhanced"},
        {157, 12, 3, " --accelerate --createCache --fast-drive 0-0-0-12 --cache-size 20",
         " --accelerate --setAccelConfig --drive-to-accel 0-0-0-12 --mode enhanced"},
        {146, 5, 3, " --accelerate --createCache --SSD 0-5-0-0 --cache-size 20",
         " --accelerate --setAccelConfig --disk-to-accel 0-5-0-0 --mode enhanced"},
        {0, 5, 2, " --accelerate --createCache --SSD 0-5-0-0 --cache-size 20",
         " --accelerate --setAccelConfig --disk-to-accel 0-5-0-0 --mode enhanced"},
    };
    // The cache command and the accelerate command must place the port the same way for the same
    // release and form.
    for (const Case& c : cases) {
        EXPECT_EQ(irst::CreateCacheCommand(c.release, c.port, c.form), c.createCache) << c.release;
        EXPECT_EQ(irst::AccelerateDiskCommand(c.release, c.port, c.form), c.accelerate)
            << c.release;
    }
}

// Forms 0, 4 and 99 are refused by the single command builder and by both step builders on each of
// the three fast-drive releases.
TEST(AccelerationCommands, FastDriveReleasesRefuseFormsOutsideOneToThree) {
    for (int release : {152, 155, 157}) {
        for (int form : {0, 4, 99}) {
            EXPECT_THROW(irst::CreateCacheCommand(release, 2, form), Refusal)
                << release << " " << form;
            EXPECT_THROW(irst::AccelerateDiskSteps(release, 2, 1, 1, form), Refusal) << release;
            EXPECT_THROW(irst::DisableDiskAccelerationSteps(release, 1, form), Refusal) << release;
        }
    }
}

// The name is trimmed of outer blanks and of the caller's own quotes. It is quoted only when a
// blank remains inside it. A trailing backslash is doubled before the closing quote, so "a b\"
// becomes "a b\\" in quotes. An inner backslash is left as it is when no quotes are added.
TEST(AccelerationCommands, VolumeNameIsOneWord) {
    struct Case {
        const char* name;
        const char* argument;
    };
    const Case cases[] = {
        {"Volume_0000", "Volume_0000"},
        {"My Volume", "\"My Volume\""},
        {"a b\\", "\"a b\\\\\""},  // a trailing backslash must not swallow the closing quote
        {"C:\\x", "C:\\x"},
        // Blanks around the name name no volume: they are left out before it is quoted.
        {"Volume_0000 ", "Volume_0000"},
        {"  Volume_0000   ", "Volume_0000"},
        {" My Volume ", "\"My Volume\""},
        // The caller's own quotes around the name, blanks inside them included.
        {"\"Volume_0000 \"", "Volume_0000"},
        {"\" My Volume\"", "\"My Volume\""},
    };
    for (const Case& c : cases) EXPECT_EQ(irst::VolumeNameArgument(c.name), c.argument) << c.name;
    // The quoted form of the name appears unchanged inside the finished volume-off command.
    EXPECT_EQ(irst::VolumeOffCommand("My Volume"),
              " --accelerate --setAccelConfig --volume-to-accel \"My Volume\" --mode off");

    // These are refused: empty or all-blank names, empty or blank-only quotes, a lone quote, a
    // quote inside the name, tab, DEL and newline. Each is refused by both volume step builders as
    // well as by VolumeNameArgument.
    for (const char* bad : {"", " ", "   ", "\"\"", "\"  \"", "\"", "Vol\"ume", "\"Vol\"ume\"",
                            "Vol\tume", "Vol\x7fume", "a\nb"}) {
        EXPECT_THROW(irst::VolumeNameArgument(bad), Refusal) << bad;
        EXPECT_THROW(irst::AccelerateVolumeSteps(2, bad), Refusal) << bad;
        EXPECT_THROW(irst::DisableVolumeAccelerationSteps(bad), Refusal) << bad;
    }
}

// The script is two diskpart commands ending in CRLF. The batch runs diskpart on clrssd.txt and
// redirects its output to c1.txt, the same file names the run tests expect to see written.
TEST(WipeFiles, ScriptSelectsAndCleansTheDisk) {
    EXPECT_EQ(irst::WipeScript(3), "sel disk 3\r\nclean\r\n");
    EXPECT_EQ(irst::kWipeBatch, "diskpart /s clrssd.txt >c1.txt");
}

}  // namespace
