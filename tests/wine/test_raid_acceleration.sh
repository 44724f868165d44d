# ctest labels: raid accel wipe
# RAID creation (-func11, -func12), acceleration (-func13, -func9, -func14) and the SSD wipe with
# acceleration (-func10) on the 64-bit Windows 7 that a new prefix presents, IRST 14.8 recorded,
# and the refusals of the requests that would cost the wrong disk its data.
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
# What the stand-in rstcli prints for -I (volkit_irst_report): a volume Volume_0000, the system
# disk 0-0-0-0 and three more disks, none of which any drive can be shown to be.
volkit_irst_report >"$windows/rstcli_report.txt"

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

# The files of the program's and the Windows folder, but the log.
folder_files() {
    (cd "$program" && find . -type f ! -name volkit.log | sort)
    (cd "$windows" && find . -maxdepth 1 -type f | sort)
}

# A refused request: exit code 2, no rstcli command and no wipe, no file written beside the
# program or in the Windows folder (the information report that aimed it ran in a folder of its
# own, removed again), and the log says why.
expect_refused() {
    reset_logs
    folder_files >"$WINEPREFIX.files_before"
    volkit_run "$1"
    volkit_assert_eq "$?" 2 "exit code of $1"
    sleep 1
    for file in "$program/rstcli_calls.log" "$windows/rstcli_calls.log" \
        "$program/diskpart_calls.log" "$program/clrssd.txt"; do
        [ ! -e "$file" ] || volkit_fail "$1 left $file"
    done
    folder_files >"$WINEPREFIX.files_after"
    cmp -s "$WINEPREFIX.files_before" "$WINEPREFIX.files_after" ||
        volkit_fail "$1 changed the files: $(diff "$WINEPREFIX.files_before" "$WINEPREFIX.files_after")"
    tr -d '\r' <"$program/volkit.log" | grep -F -q "$2" ||
        volkit_fail "the log does not say why $1 was refused ($2)"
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

# Only drive 0 opens under Wine, and it holds C:: no wipe can be aimed at another drive, and the
# Windows disk is never wiped. Refused with exit code 2: nothing written or started.
expect_refused "-func10 2 1 1 1 3" "no wipe: disk 3 does not open"
expect_refused "-func10 2 1 1 1 0" "no wipe: disk 0"
expect_refused "-func10 2 1 1 1" "number 5 (at position 15) is empty"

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

# IRST's system disk is never a disk that loses its data: not the cache SSD, not a later RAID
# member. One disk named twice, a disk or a volume IRST does not list, are refused too.
expect_refused "-func13 0 Volume_0000" "but IRST marks it as the system disk"
expect_refused "-func11 1,1,0,1" "RAID 0 member 2 and would lose its data, but IRST marks it"
expect_refused "-func12 1,1,0" "RAID 1 member 2 and would lose its data, but IRST marks it"
expect_refused "-func12 1,1,1" "names the disk 0-1-0-0 twice"
expect_refused "-func11 1,1,7,1" "RAID 0 member 2 0-7-0-0 is not in IRST's report"
expect_refused "-func13 2 NoSuchVolume" "IRST lists no volume \"NoSuchVolume\""

# In a program folder whose name holds "&", the tool is started from it in quotes.
volkit_fresh_install raid_acceleration_ampersand 'R&D\VOLKIT'
windows=$(volkit_unix_path 'C:\windows')
volkit_irst_report >"$windows/rstcli_report.txt"
wine reg add 'HKLM\SOFTWARE\Intel\IRST' /v LastKitInstalled /d 14.8.0.1042 /f /reg:64 \
    >/dev/null 2>&1 || volkit_fail "cannot record the IRST release"
run_ok "-func13 2 Volume_0000"
volkit_assert_eq "$(calls "$program/rstcli_calls.log" 2)" "$(printf '%s\n' "$cache" "$on")" \
    "-func13 commands under C:\\R&D\\VOLKIT"

echo "RAID creation, acceleration and the SSD wipe under Wine as expected"
