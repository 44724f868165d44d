# ctest labels: raid accel wipe
# RAID creation (-func11, -func12), acceleration (-func13, -func9, -func14) and the SSD wipe with
# acceleration (-func10) on the 64-bit Windows 7 that a new prefix presents, IRST 14.8 recorded.
# The rstcli.exe that VOLKIT deploys is the stand-in carried in its resources: it logs its
# arguments to "rstcli_calls.log" and its start times to "rstcli_starts.log" beside itself, so the
# logs land in the Windows directory for RAID creation and in the program's directory for
# acceleration, and it ends with the exit codes that "rstcli_exit_codes.txt" beside it gives its
# runs (0 without it). The stand-in diskpart beside the program logs the script commands it
# carried out.
#   sh test_raid_acceleration.sh <build dir> <source dir>
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
volkit_wine_init "$1" "$2"

volkit_new_prefix raid_acceleration
volkit_install_program
program=$(volkit_unix_path "$VOLKIT_PROGRAM_DIR")
windows=$(volkit_unix_path 'C:\windows')
wine reg add 'HKLM\SOFTWARE\Intel\IRST' /v LastKitInstalled /d 14.8.0.1042 /f /reg:64 \
    >/dev/null 2>&1 || volkit_fail "cannot record the IRST release"
# The disks diskpart knows (it selects no other): the system disk and three more.
list_disks() {
    printf '%s\r\n' '  Disk ###  Status         Size     Free     Dyn  Gpt' \
        '  --------  -------------  -------  -------  ---  ---' \
        '  Disk 0    Online          111 GB      0 B' '  Disk 1    Online          931 GB      0 B' \
        '  Disk 2    Online          111 GB   111 GB' '  Disk 3    Online          111 GB   111 GB' \
        >"$program/diskpart_listing.txt"
}
list_disks

reset_logs() {
    rm -f "$program/rstcli_calls.log" "$windows/rstcli_calls.log" "$program/diskpart_calls.log" \
        "$program/clrssd.txt" "$program/clr_ssd.bat" "$program/c1.txt" \
        "$program/rstcli_starts.log" "$program/rstcli_exit_codes.txt"
}

# The milliseconds between the starts of runs a and b (counted from 1) of the stand-in rstcli.
start_gap() {
    tr -d '\r' <"$program/rstcli_starts.log" | awk -v a="$1" -v b="$2" '
        NR == a { first = $1 } NR == b { last = $1 } END { print last - first }'
}

# The last started rstcli is not awaited by VOLKIT: wait until its log holds the lines expected.
calls() {
    log=$1
    lines=$2
    for _ in $(seq 1 100); do
        if [ -f "$log" ] && [ "$(tr -d '\r' <"$log" | wc -l)" -ge "$lines" ]; then
            break
        fi
        sleep 0.2
    done
    tr -d '\r' <"$log" 2>/dev/null
}

run_ok() {
    reset_logs
    volkit_run "$1" || volkit_fail "$1 ended with $?"
}

# RAID creation: rstcli deployed to and started from the Windows directory.
run_ok "-func11 1,1,2,1"
volkit_assert_eq "$(calls "$windows/rstcli_calls.log" 1)" \
    "-C -l 0 -E 0-1-0-0 -n VolumeWithData 0-2-0-0" "-func11 command"
[ -f "$windows/rstcli.exe" ] || volkit_fail "rstcli.exe was not deployed to the Windows directory"

run_ok "-func12 1,1,2"
volkit_assert_eq "$(calls "$windows/rstcli_calls.log" 1)" \
    "-C -l 1 -E 0-1-0-0 -n VolumeWithData 0-2-0-0" "-func12 command"

# Acceleration: rstcli deployed to and started from the program's directory. rstcli succeeds:
# each command runs once, the next one right after it.
cache='--accelerate --createCache --SSD 0-2-0-0 --cache-size 20'
on='--accelerate --setAccelConfig --volume-to-accel Volume_0000 --mode enhanced'
run_ok "-func13 2 Volume_0000"
volkit_assert_eq "$(calls "$program/rstcli_calls.log" 2)" "$(printf '%s\n' "$cache" "$on")" \
    "-func13 commands"

# The first accelerate run fails: its retry comes 7 s or later after it, and succeeds.
reset_logs
printf '0\r\n1\r\n' >"$program/rstcli_exit_codes.txt"
volkit_run "-func13 2 Volume_0000" || volkit_fail "-func13 with a failing run ended with $?"
volkit_assert_eq "$(calls "$program/rstcli_calls.log" 3)" "$(printf '%s\n' "$cache" "$on" "$on")" \
    "-func13 commands with the first accelerate run failing"
[ "$(start_gap 2 3)" -ge 7000 ] ||
    volkit_fail "the retry came $(start_gap 2 3) ms after the failed accelerate run"
[ "$(start_gap 1 2)" -lt 7000 ] ||
    volkit_fail "the accelerate run waited $(start_gap 1 2) ms after a cache creation that succeeded"

reset='--accelerate --reset-to-available --cache-volume Cache_Volume'
run_ok "-func9 1 2"
volkit_assert_eq "$(calls "$program/rstcli_calls.log" 2)" "$(printf '%s\n' \
    '--accelerate --setAccelConfig --disk-to-accel 0-1-0-0 --mode off' "$reset")" \
    "-func9 commands"

off='--accelerate --setAccelConfig --volume-to-accel Volume_0000 --mode off'
run_ok "-func14 Volume_0000"
volkit_assert_eq "$(calls "$program/rstcli_calls.log" 2)" "$(printf '%s\n' "$off" "$reset")" \
    "-func14 commands"

# Every run fails: all seven starts, each at least 1 s after the one before, and the operation
# ends with exit code 1.
reset_logs
printf '1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n' >"$program/rstcli_exit_codes.txt"
volkit_run "-func14 Volume_0000"
volkit_assert_eq "$?" 1 "exit code of -func14 with failing runs"
volkit_assert_eq "$(calls "$program/rstcli_calls.log" 7)" "$(printf '%s\n' \
    "$off" "$off" "$off" "$reset" "$reset" "$reset" "$reset")" "-func14 commands, every run failing"
for run in 2 3 4 5 6 7; do
    gap=$(start_gap $((run - 1)) "$run")
    [ "$gap" -ge 1000 ] || volkit_fail "start $run of -func14 came $gap ms after the one before"
done

# The wipe: diskpart cleans disk 3 (C: is on disk 0 here), then the cache is made.
disk='--accelerate --setAccelConfig --disk-to-accel 0-1-0-0 --mode enhanced'
run_ok "-func10 2 1 1 1 3"
volkit_assert_eq "$(tr -d '\r' <"$program/clrssd.txt")" "$(printf 'sel disk 3\nclean')" \
    "wipe script"
volkit_assert_eq "$(tr -d '\r' <"$program/diskpart_calls.log" | tail -n 2)" \
    "$(printf 'sel disk 3\nclean disk 3')" "diskpart's work"
volkit_assert_eq "$(calls "$program/rstcli_calls.log" 2)" "$(printf '%s\n' "$cache" "$disk")" \
    "-func10 commands"

# A wipe that fails stops the operation: diskpart refuses to select disk 1234 (it ends with exit
# code 1, which reaches VOLKIT through the batch file), so no rstcli command runs.
reset_logs
volkit_run "-func10 2 1 1 1 1234"
volkit_assert_eq "$?" 1 "exit code of -func10 whose wipe fails"
tr -d '\r' <"$program/diskpart_calls.log" | grep -q "refused: sel disk 1234" ||
    volkit_fail "diskpart did not refuse the script: $(cat "$program/diskpart_calls.log")"
sleep 1
[ ! -e "$program/rstcli_calls.log" ] || volkit_fail "rstcli ran after a failed wipe"
grep -q "the wipe failed (diskpart's exit code 1); no cache is created" "$program/volkit.log" ||
    volkit_fail "the log does not say that the wipe failed"

# Without the number of the SSD to wipe, and for the disk that holds Windows: nothing is written
# or started, exit code 2, and the log says why.
for line in "-func10 2 1 1 1" "-func10 2 1 1 1 0"; do
    reset_logs
    volkit_run "$line"
    status=$?
    volkit_assert_eq "$status" 2 "exit code of $line"
    sleep 1
    for file in "$program/diskpart_calls.log" "$program/rstcli_calls.log" "$program/clrssd.txt"; do
        [ ! -e "$file" ] || volkit_fail "$line left $file"
    done
done
grep -q "number 5 (at position 15) is empty" "$program/volkit.log" ||
    volkit_fail "the log does not say why the wipe without a number was refused"
grep -q "holds the Windows directory's drive" "$program/volkit.log" ||
    volkit_fail "the log does not say why the wipe of the Windows disk was refused"

# A volume name with a trailing blank, or in the caller's own quotes with the blank inside them,
# reaches rstcli as the one word Volume_0000.
for line in '-func14 Volume_0000 ' '-func14 "Volume_0000 "'; do
    run_ok "$line"
    volkit_assert_eq "$(calls "$program/rstcli_calls.log" 2)" "$(printf '%s\n' "$off" "$reset")" \
        "[$line] commands"
done

# A disk id that is no disk id (here an option) is refused before anything is written or started.
reset_logs
rm -f "$windows/rstcli.exe"
volkit_run "-func12 1,1,-D"
volkit_assert_eq "$?" 2 "exit code of -func12 1,1,-D"
sleep 1
[ ! -e "$windows/rstcli_calls.log" ] || volkit_fail "-func12 1,1,-D started rstcli"
[ ! -e "$windows/rstcli.exe" ] || volkit_fail "-func12 1,1,-D deployed rstcli"
grep -q 'the second port "-D" is not a number' "$program/volkit.log" ||
    volkit_fail "the log does not say why -func12 1,1,-D was refused"

# In a program folder whose name holds "&", the batch file that runs the wipe still runs: its path
# reaches the command interpreter in quotes. The cache follows the wipe.
volkit_fresh_install raid_acceleration_ampersand 'R&D\VOLKIT'
list_disks
wine reg add 'HKLM\SOFTWARE\Intel\IRST' /v LastKitInstalled /d 14.8.0.1042 /f /reg:64 \
    >/dev/null 2>&1 || volkit_fail "cannot record the IRST release"
run_ok "-func10 2 1 1 1 3"
volkit_assert_eq "$(tr -d '\r' <"$program/diskpart_calls.log" 2>/dev/null | tail -n 2)" \
    "$(printf 'sel disk 3\nclean disk 3')" "diskpart's work under C:\\R&D\\VOLKIT"
volkit_assert_eq "$(calls "$program/rstcli_calls.log" 2)" "$(printf '%s\n' \
    '--accelerate --createCache --SSD 0-2-0-0 --cache-size 20' "$disk")" \
    "-func10 commands under C:\\R&D\\VOLKIT"

echo "RAID creation, acceleration and the SSD wipe under Wine as expected"
