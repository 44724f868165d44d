// SSD acceleration (an SSD as the cache of a disk or a RAID volume), taking it down again, and the
// diskpart wipe of the SSD (operations 9, 10, 13 and 14).
//
// The rstcli command texts are built by the pure functions below; the routines at the end deploy
// the tool in the program's directory and run the steps: each command is started hidden and
// awaited, at most the time given with it. Some commands are repeated because a run may fail
// while an earlier step is still settling, so a repetition is worth something only after a
// failure, and only once that time has passed:
//   - after a run that ended with exit code 0, the next command starts at once and the
//     remaining repetitions of the command that succeeded are skipped;
//   - after a run that failed (another exit code, or not ended within its time), the next start
//     comes once the time given with the failed run has passed since it was started.
// A start that does not happen at all (the tool cannot be started) is not waited after.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace run {
struct RunContext;
}  // namespace run

namespace irst {

// One start of rstcli: the text after the tool path, the time given to it (the bound of the wait
// for it to end, and the spacing of the next start after a failure; 0: not awaited), and whether
// the tool is set to normal attributes again just before. A step with the same command text as
// the step before it is a repetition of that command.
struct RstcliStep {
    std::string commandText;
    std::uint32_t waitMilliseconds = 0;
    bool normalAttributesFirst = false;
    bool operator==(const RstcliStep&) const = default;
};

// The cache that rstcli creates, and the command that gives it back as available space.
inline constexpr std::string_view kResetCacheCommand =
    " --accelerate --reset-to-available --cache-volume Cache_Volume";

// A volume name as one word of the command line: without quotes of the caller around it and
// without blanks before or after it, then quoted when it holds a blank. Refused when nothing is
// left, or when it holds a double quote or a control character.
std::string VolumeNameArgument(std::string_view volumeName);

// The disk ids the commands name: the cache SSD and the accelerated disk of operation 10 (placed
// by their forms on fast-drive releases, 0-PORT-0-0 on the others), and the cache SSD of operation
// 13 (0-PORT-0-0 on every release, as its "--SSD" command takes it).
std::string CacheSsdId(int release, int cachePort, int cacheForm);
std::string AcceleratedDiskId(int release, int diskPort, int diskForm);
std::string VolumeCacheSsdId(int cachePort);

// The command texts. Fast-drive releases (15.2, 15.5, 15.7) place the port by its form (1, 2 or 3;
// anything else is refused); the other releases ignore the form.
std::string CreateCacheSsdCommand(int cachePort);
std::string CreateCacheCommand(int release, int cachePort, int cacheForm);
std::string AccelerateDiskCommand(int release, int diskPort, int diskForm);
std::string DiskOffCommand(int release, int diskPort, int diskForm);
std::string AccelerateVolumeCommand(std::string_view volumeName);
std::string VolumeOffCommand(std::string_view volumeName);

// The rstcli starts of each routine, in order.
std::vector<RstcliStep> AccelerateVolumeSteps(int cachePort, std::string_view volumeName);
std::vector<RstcliStep> AccelerateDiskSteps(int release, int cachePort, int diskPort, int cacheForm,
                                            int diskForm);
std::vector<RstcliStep> DisableDiskAccelerationSteps(int release, int diskPort, int diskForm);
std::vector<RstcliStep> DisableVolumeAccelerationSteps(std::string_view volumeName);

// The diskpart wipe: the script "clrssd.txt" and the batch "clr_ssd.bat" that runs it.
std::string WipeScript(int diskNumber);
inline constexpr std::string_view kWipeBatch = "diskpart /s clrssd.txt >c1.txt";
// How long operation 10 waits for the wipe's diskpart to end before it gives up on the cache.
inline constexpr std::uint32_t kWipeWaitBound = 60000;

// The routines of the four operations return true when every command did its work: one of its
// runs ended with exit code 0, or it was started as the last, unawaited run of its command. False
// when the tool could not be written (no command runs then) or a command did not succeed; the
// log names it.

// Operation 13: the SSD at cachePort becomes the cache, the volume is accelerated.
bool AccelerateVolume(run::RunContext& ctx, int cachePort, const std::string& volumeName);
// Operation 10, first step: writes the diskpart script and batch and starts the batch hidden (a
// file written only in part is deleted again).
// Refuses (before writing or starting anything) the disk that holds the Windows directory's drive,
// the disk that holds the program's folder (any disk when either cannot be told, by the volume's
// device number), and a disk that reports a rotation rate in IDENTIFY word 217 (a hard disk). A
// drive that does not answer IDENTIFY, or reports 0 or 1, may be wiped. Raises Failure
// when a file cannot be written or the batch cannot be started: nothing is wiped then.
void WipeSsd(run::RunContext& ctx, int diskNumber);
// Operation 10 as a whole: the release is detected and every argument checked before the wipe; the
// cache is created only once the wipe's diskpart has ended with exit code 0 (Failure
// when it has not ended within kWipeWaitBound, or ended with another exit code: no rstcli command
// runs then).
bool WipeSsdThenAccelerateDisk(run::RunContext& ctx, int diskNumber, int cachePort, int diskPort,
                               int cacheForm, int diskForm);
// Operation 9: acceleration of a disk off, the cache given back.
bool DisableDiskAcceleration(run::RunContext& ctx, int diskPort, int diskForm);
// Operation 14: acceleration of a volume off, the cache given back.
bool DisableVolumeAcceleration(run::RunContext& ctx, const std::string& volumeName);

}  // namespace irst
