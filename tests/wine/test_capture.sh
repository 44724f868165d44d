# volkit-capture under Wine, and the proof that the simulator behaves as Windows does.
# ctest labels: capture sim
#
# Five prefixes are prepared (64-bit Windows 7 with IRST 14.8, 64-bit Windows 10 with IRST 15.7,
# 32-bit Windows 7 with IRST 14.5, no IRST, a PCH-mode library whose Initial fails). Each is
# captured, and the capture is proven read-only: a registry export and a file listing of the
# prefix are the same before and after, apart from the stand-ins' own call logs, which show that
# only the reading entry points and diskpart's listing were used. Then, each in a fresh copy of
# the prepared prefix, VOLKIT.exe runs an operation under Wine and volkit-sim runs it on the
# capture:
#   -func0                 Diskmode.xml byte for byte, volkit.log, rstcli and diskpart calls;
#   -func1 2 3 7 8         the registry values VOLKIT.exe changed equal the journal's registry
#                          effects, volkit.log, and the PCH library's calls;
#   -func9 to -func15      the rstcli and diskpart command lines in order, volkit.log.
# The exit codes agree everywhere. Usage errors and --mask-serials are checked on the first.
#
# It needs the Linux build's volkit-sim (VOLKIT_SIM, default build/linux/volkit-sim of the source
# tree; scripts/test-all.sh builds it first) and skips, saying so, without it.
#   sh test_capture.sh <build dir> <source dir> [prefix name...]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
volkit_wine_init "$1" "$2"

sim=${VOLKIT_SIM:-$VOLKIT_SOURCE_DIR/build/linux/volkit-sim}
if [ ! -x "$sim" ]; then
    # scripts/test-all.sh builds it first and asks for it: there a missing one is a failure.
    [ "${VOLKIT_REQUIRE_SIM:-0}" = 1 ] && volkit_fail "no volkit-sim at $sim"
    echo "SKIP: no volkit-sim at $sim: build the linux preset first (scripts/test-all.sh does)"
    exit 77
fi
[ -f "$VOLKIT_BUILD_DIR/volkit-capture.exe" ] || volkit_fail "no volkit-capture.exe"
fidelity() {
    python3 "$here/tools/fidelity.py" "$@"
}
reports="$VOLKIT_SOURCE_DIR/tests/data/rstcli"
scratch="$VOLKIT_WINE_DIR/capture"
rm -rf "$scratch"
mkdir -p "$scratch"
standin_logs="zorm_calls.txt diskpart_calls.log diskpart_runs.txt rstcli_calls.log"

# ---------------------------------------------------------------------------------------------
# What the prefixes hold.

reg() {  # KEY VALUE TYPE DATA VIEW
    wine reg add "$1" /v "$2" /t "$3" /d "$4" /f "/reg:$5" >/dev/null 2>&1 ||
        volkit_fail "cannot set $1 $2"
}
key() {  # KEY VIEW
    wine reg add "$1" /f "/reg:$2" >/dev/null 2>&1 || volkit_fail "cannot add $1"
}
services='HKLM\SYSTEM\CurrentControlSet\Services'
runonce='HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce'

board() {  # the port-I/O library's functions and the PCH-mode library's answers
    printf '%s\n' "$@" >"$program/qvx_pci.txt"
}
zorm() {
    printf 'list=%s\ncurrent=%s\ninitial=%s\n' "$1" "$2" "$3" >"$program/zorm.txt"
}
listing() {  # one row per argument: "number|size|free|gpt star"
    {
        printf '  Disk ###  Status         Size     Free     Dyn  Gpt\r\n'
        printf '  --------  -------------  -------  -------  ---  ---\r\n'
        for row in "$@"; do
            printf '%s\n' "$row" | {
                IFS='|' read -r number size free gpt
                printf '  Disk %-4s  Online        %7s  %7s       %s\r\n' "$number" "$size" \
                    "$free" "$gpt"
            }
        done
    } >"$program/diskpart_listing.txt"
}
b85='0 0 0 0C008086 060000
0 2 0 04128086 030000
0 31 0 8C508086 060100
0 31 2 8C028086 010601'

setup_win7_irst148() {
    reg 'HKLM\SOFTWARE\Intel\IRST' LastKitInstalled REG_SZ 14.8.0.1042 64
    reg "$services\\iaStorV" Start REG_DWORD 3 64
    reg "$services\\msahci" Start REG_DWORD 0 64
    key "$runonce" 32
    key "$runonce" 64
    cp "$reports/raid1_data_14_8.txt" "$windows/rstcli_report.txt"
    board "$b85"
    zorm IDE:AHCI:RAID AHCI 0
    listing "0|111 GB|0 B|*" "1|931 GB|931 GB"
}

# Windows 10 keeps the IRST release in the 32-bit view; the storage drivers have StartOverride
# keys, which a mode switch deletes.
setup_win10_irst157() {
    reg 'HKLM\SOFTWARE\Intel\IRST' Version REG_SZ 15.7.0.1002 32
    reg "$services\\storahci" Start REG_DWORD 3 64
    reg "$services\\storahci\\StartOverride" 0 REG_DWORD 3 64
    reg "$services\\iaStorAV" Start REG_DWORD 0 64
    reg "$services\\iaStorAV\\StartOverride" 0 REG_DWORD 0 64
    reg "$services\\iAStorDataMgrSvc" Start REG_DWORD 2 64
    reg "$services\\atapi" Start REG_DWORD 3 64
    key "$runonce" 32
    key "$runonce" 64
    cp "$reports/full_id_15_7.txt" "$windows/rstcli_report.txt"
    board '0 31 0 A2C88086 060100' '0 23 0 A2828086 010400'
    zorm IDE:RAID:AHCI RAID 0
    listing "0|238 GB|0 B|*" "1|953 GB|953 GB|*"
}

# 32-bit Windows 7: one registry view; the RAID-family driver is iaStor, not iaStorV.
setup_win7_32_irst145() {
    reg 'HKLM\SOFTWARE\Intel\IRST' LastKitInstalled REG_SZ 14.5.0.1034 32
    reg "$services\\iaStor" Start REG_DWORD 3 32
    reg "$services\\msahci" Start REG_DWORD 3 32
    key "$runonce" 32
    cp "$reports/optical_between_disks_14_5.txt" "$windows/rstcli_report.txt"
    board "$b85"
    zorm AHCI:RAID AHCI 0
    listing "0|74 GB|0 B" "1|465 GB|465 GB"
}

setup_no_irst() {
    reg "$services\\iaStorV" Start REG_DWORD 0 64
    reg "$services\\msahci" Start REG_DWORD 3 64
    key "$runonce" 32
    board "$b85"
    zorm IDE:AHCI:RAID RAID 0
    listing "0|111 GB|0 B"
}

setup_zorm_initial_fails() {
    setup_win7_irst148
    cp "$reports/lone_system_disk_14_8.txt" "$windows/rstcli_report.txt"
    zorm IDE:AHCI:RAID AHCI 1
    listing "0|111 GB|0 B|*" "1|931 GB|931 GB" "2|1863 GB|1863 GB"
}

# ---------------------------------------------------------------------------------------------
# Prefixes.

# Uses the prefix at $1 (made from the 64-bit or the 32-bit base, $2) for the programs that
# follow; the program folder's host path in $program, the Windows folder's in $windows.
use_prefix() {
    export WINEPREFIX="$1"
    if [ "$2" = 32 ]; then export WINEARCH=win32; else export WINEARCH=win64; fi
    VOLKIT_PROGRAM_DIR='C:\VOLKIT'
    program=$(volkit_unix_path "$VOLKIT_PROGRAM_DIR")
    windows=$(volkit_unix_path 'C:\windows')
}

# Lets Wine do what it does when a window is first made in a session (it records the display
# devices), so that registry exports taken afterwards see VOLKIT alone.
warm_up() {
    volkit_run_program 'C:\windows\system32\cmd.exe /c rem' 'C:\' ||
        volkit_fail "the session's first program failed"
}

end_session() {
    wineserver -k >/dev/null 2>&1 || true
}

# The whole registry of the machine and the user, in both views on a 64-bit prefix (the 32-bit
# one under Software\Wow6432Node).
registry_export() {
    view=/reg:64
    if [ "$WINEARCH" = win32 ]; then view=/reg:32; fi
    for hive in HKLM HKCU; do
        wine reg export "$hive" "$(volkit_windows_path "$1.$hive")" /y "$view" >/dev/null 2>&1 ||
            volkit_fail "reg cannot export $hive"
    done
    cat "$1.HKLM" "$1.HKCU" >"$1"
    rm -f "$1.HKLM" "$1.HKCU"
}

# The prefix's files (size and time of each) and folders, without the registry hives (their
# content is in the export) and the stand-ins' own call logs.
file_listing() {
    (
        cd "$WINEPREFIX" &&
            find . -path ./dosdevices -prune -o -type d -printf '%P/\n' -o -type f \
                -printf '%P\t%s\t%T@\n'
    ) | grep -v -e '^[^/]*\.reg	' -e '^drive_c/VOLKIT/\(zorm_calls.txt\|diskpart_calls.log\|diskpart_runs.txt\)	' |
        sort >"$1"
}

# ---------------------------------------------------------------------------------------------
# Preparation and capture.

capture_of() {
    printf '%s/%s/capture%s' "$scratch" "$1" "${2:-}"
}

# Prepares prefix NAME (arch 64 or 32, Windows release), captures it and proves the capture
# read-only; leaves the prepared prefix's session ended, ready to be copied.
prepare() {
    name=$1
    arch=$2
    release=$3
    if [ "$arch" = 32 ]; then
        volkit_base_prefix32
        base=$VOLKIT_WINE_BASE32
    else
        volkit_base_prefix
        base=$VOLKIT_WINE_BASE
    fi
    use_prefix "$VOLKIT_WINE_DIR/prefixes/capture_$name" "$arch"
    volkit_copy_prefix "$base" "$WINEPREFIX"
    trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
    wineserver -p600 || volkit_fail "cannot start wineserver"
    volkit_install_program
    if [ "$release" != win7 ]; then volkit_present_windows "$release"; fi
    "setup_$name"
    warm_up

    mkdir -p "$scratch/$name"
    registry_export "$scratch/$name/before.reg"
    file_listing "$scratch/$name/before.files"
    capture=$(capture_of "$name")
    wine "$program/volkit-capture.exe" "$(volkit_windows_path "$capture")" \
        >"$scratch/$name/capture.out" 2>"$scratch/$name/capture.err" ||
        volkit_fail "$name: volkit-capture failed: $(cat "$scratch/$name/capture.err")"
    [ -f "$capture/machine.json" ] || volkit_fail "$name: no machine.json"
    if [ "$name" = win7_irst148 ]; then check_usage_and_masking; fi
    registry_export "$scratch/$name/after.reg"
    file_listing "$scratch/$name/after.files"

    fidelity unchanged "$scratch/$name/before.reg" "$scratch/$name/after.reg" ||
        volkit_fail "$name: capturing changed the registry"
    # The replay of the capture tells what the scan, the switch to RAID and the removal change,
    # and whether Windows would start after each.
    for op in -func0 -func3 -func5; do
        "$sim" --machine "$capture" -- $op >"$scratch/$name/summary.out" 2>&1
        for line in '^== summary$' '^== would Windows start: ' '^== exit code [0-2]: '; do
            grep -q "$line" "$scratch/$name/summary.out" ||
                volkit_fail "$name: the replay of $op has no line $line"
        done
    done
    diff "$scratch/$name/before.files" "$scratch/$name/after.files" >&2 ||
        volkit_fail "$name: capturing changed files of the prefix"
    # The PCH-mode library was only read; diskpart only listed the disks; rstcli ran in the
    # temporary folder, which is gone with its call log.
    bad=$(cat "$program/zorm_calls.txt" 2>/dev/null | tr -d '\r' |
        grep -v -x -e Initial -e 'GetAllMode 64' -e 'GetPchMode 32')
    [ -z "$bad" ] || volkit_fail "$name: the capture called the PCH library: $bad"
    bad=$(cat "$program/diskpart_calls.log" 2>/dev/null | tr -d '\r' |
        grep -v -e '^list disk$' -e '^diskpart.* /s .*volkit-capture-[0-9]*\\\(banner\|list\)\.txt *$')
    [ -z "$bad" ] || volkit_fail "$name: the capture ran diskpart for more than a listing: $bad"

    for log in $standin_logs; do rm -f "$program/$log" "$windows/$log"; done
    end_session
}

check_usage_and_masking() {
    status=0
    wine "$program/volkit-capture.exe" >/dev/null 2>"$scratch/usage.err" || status=$?
    volkit_assert_eq "$status" 1 "exit code without FOLDER"
    grep -q 'usage: volkit-capture.exe \[--mask-serials\] FOLDER' "$scratch/usage.err" ||
        volkit_fail "no usage line: $(cat "$scratch/usage.err")"
    for option in --help --version; do
        status=0
        wine "$program/volkit-capture.exe" "$option" >"$scratch/usage.out" 2>&1 || status=$?
        volkit_assert_eq "$status" 0 "exit code of $option"
    done
    grep -q '^volkit-capture [0-9]' "$scratch/usage.out" ||
        volkit_fail "no version: $(cat "$scratch/usage.out")"
    # A folder whose parent is missing is refused before anything runs: no stand-in is called.
    for log in $standin_logs; do rm -f "$program/$log" "$windows/$log"; done
    status=0
    wine "$program/volkit-capture.exe" 'C:\no-such-folder\capture' >/dev/null \
        2>"$scratch/usage.err" || status=$?
    volkit_assert_eq "$status" 1 "exit code for a FOLDER whose parent is missing"
    grep -q 'no-such-folder, which is to hold' "$scratch/usage.err" ||
        volkit_fail "no reason for the missing parent: $(cat "$scratch/usage.err")"
    for log in $standin_logs; do
        if [ -e "$program/$log" ] || [ -e "$windows/$log" ]; then
            volkit_fail "a capture into a missing parent ran a tool ($log)"
        fi
    done
    status=0
    wine "$program/volkit-capture.exe" "$(volkit_windows_path "$capture")" >/dev/null \
        2>"$scratch/usage.err" || status=$?
    volkit_assert_eq "$status" 1 "exit code with a FOLDER that holds a capture"
    grep -q 'exists and is not an empty folder' "$scratch/usage.err" ||
        volkit_fail "no reason for the refused FOLDER: $(cat "$scratch/usage.err")"

    masked=$(capture_of "$name" -masked)
    wine "$program/volkit-capture.exe" --mask-serials "$(volkit_windows_path "$masked")" \
        >/dev/null 2>&1 || volkit_fail "the masked capture failed"
    for serial in S3Z9NB0K654321B Z1D2XY01 Z1D2XY02; do
        grep -q "$serial" "$capture/rstcli_report.txt" || volkit_fail "$serial not captured"
        if grep -rq "$serial" "$masked"; then volkit_fail "$serial left in the masked capture"; fi
    done
    # The replayed reports differ in the serial texts alone.
    "$sim" --machine "$capture" --root "$scratch/replay-plain" >/dev/null 2>&1
    "$sim" --machine "$masked" --root "$scratch/replay-masked" >/dev/null 2>&1
    differing=$(diff "$scratch/replay-plain/C/VOLKIT/Diskmode.xml" \
        "$scratch/replay-masked/C/VOLKIT/Diskmode.xml" | grep '^[<>]' | grep -v 'Serial')
    [ -z "$differing" ] || volkit_fail "the masked replay differs beyond serials: $differing"
}

# ---------------------------------------------------------------------------------------------
# Operations: VOLKIT.exe in a fresh copy of the prepared prefix, volkit-sim on the capture.

# Makes copy LABEL of prepared prefix NAME (arch $3) and starts its session, with the first
# window made when $4 is "warm" (before registry exports). The program folder is a real copy,
# since the operations write into it.
fresh_copy() {
    prepared="$VOLKIT_WINE_DIR/prefixes/capture_$1"
    use_prefix "$prepared.$2" "$3"
    volkit_copy_prefix "$prepared" "$WINEPREFIX"
    rm -rf "$program"
    cp -r "$prepared/drive_c/VOLKIT" "$program"
    wineserver -p600 || volkit_fail "cannot start wineserver"
    if [ "${4:-}" = warm ]; then warm_up; fi
}

drop_copy() {
    end_session
    rm -rf "$WINEPREFIX"
}

# Runs one operation both ways; sets wine_status, sim_out, sim_root.
run_both() {
    name=$1
    op=$2
    for log in volkit.log Diskmode.xml $standin_logs; do rm -f "$program/$log" "$windows/$log"; done
    wine_status=0
    volkit_run "$op" || wine_status=$?
    sim_root="$scratch/$name/sim"
    rm -rf "$sim_root"
    sim_out="$scratch/$name/sim.out"
    sim_status=0
    # shellcheck disable=SC2086 # the operation's fields are separate arguments
    "$sim" --machine "$(capture_of "$name")" --root "$sim_root" -- $op >"$sim_out" 2>&1 ||
        sim_status=$?
    [ "$sim_status" -le 2 ] || volkit_fail "$name $op: volkit-sim failed: $(tail -n 3 "$sim_out")"
    volkit_assert_eq "$wine_status" "$sim_status" "$name $op: exit code under Wine and replayed"
}

# Waits until the stand-ins have logged as many calls as the replay made (VOLKIT does not wait
# for the last program it starts).
await_calls() {
    want_rstcli=$(fidelity count "$sim_out" rstcli.call)
    for _ in $(seq 1 100); do
        got=$(cat "$program/rstcli_calls.log" "$windows/rstcli_calls.log" 2>/dev/null | grep -c .)
        [ "$got" -ge "$want_rstcli" ] && break
        sleep 0.2
    done
}

compare_calls() {
    await_calls
    cat "$program/rstcli_calls.log" "$windows/rstcli_calls.log" >"$scratch/$1/rstcli.log" 2>/dev/null
    fidelity calls "$sim_out" "$scratch/$1/rstcli.log" "$program/diskpart_calls.log" ||
        volkit_fail "$1 $2: the outside programs' command lines differ"
}

compare_log() {
    fidelity log "$program/volkit.log" "$sim_root/C/VOLKIT/volkit.log" ||
        volkit_fail "$1 $2: volkit.log differs"
}

operations() {
    name=$1
    arch=$2

    fresh_copy "$name" func0 "$arch"
    run_both "$name" -func0
    cmp "$program/Diskmode.xml" "$sim_root/C/VOLKIT/Diskmode.xml" ||
        volkit_fail "$name -func0: Diskmode.xml differs: $(diff "$program/Diskmode.xml" \
            "$sim_root/C/VOLKIT/Diskmode.xml")"
    compare_log "$name" -func0
    compare_calls "$name" -func0
    drop_copy

    for op in -func1 -func2 -func3 -func7 -func8; do
        fresh_copy "$name" "registry$op" "$arch" warm
        registry_export "$scratch/$name/op-before.reg"
        run_both "$name" "$op"
        registry_export "$scratch/$name/op-after.reg"
        fidelity registry "$scratch/$name/op-before.reg" "$scratch/$name/op-after.reg" "$sim_out" ||
            volkit_fail "$name $op: the registry effects differ"
        compare_log "$name" "$op"
        sim_calls=$(sed -n 's/^\[t=[0-9]*\] pch\.call //p' "$sim_out" | tr -d '\r')
        volkit_assert_eq "$(cat "$program/zorm_calls.txt" 2>/dev/null | tr -d '\r')" "$sim_calls" \
            "$name $op: the PCH-mode library's calls"
        drop_copy
    done

    fresh_copy "$name" acceleration "$arch"
    for op in "-func9 1 2" "-func10 2 1 1 1 1" "-func10 2 1 1 1 3" "-func11 1,1,2,1" \
        "-func12 1,1,2" "-func13 2 Volume_0000" "-func14 Volume_0000" "-func15 1,1,2,1"; do
        run_both "$name" "$op"
        compare_calls "$name" "$op"
        compare_log "$name" "$op"
    done
    drop_copy
}

# One prepared prefix from preparation to its last operation.
check_prefix() {
    started=$(date +%s)
    prepare "$1" "$2" "$3"
    operations "$1" "$2"
    echo "$1: captured read-only; -func0, 1, 2, 3, 7, 8 and 9 to 15 agree" \
        "($(($(date +%s) - started)) s)"
}

# All five, or those named after the two directories (when looking into one of them). They run
# in three lanes side by side, each prefix in its own prefixes and with its own log: most of the
# time goes to starting Wine programs, which overlap well, and three lanes keep a 2-core machine
# from being loaded so much that the programs' bounded waits run out.
shift 2
only=" $* "
lanes="win7_irst148,64,win7;no_irst,64,win7 win10_irst157,64,win10;zorm_initial_fails,64,win7
win7_32_irst145,32,win7"
pids=""
for lane in $lanes; do
    (
        status=0
        for prefix in $(printf '%s' "$lane" | tr ';' ' '); do
            set -- $(printf '%s' "$prefix" | tr ',' ' ')
            if [ "$only" != "  " ] && [ "${only#* $1 }" = "$only" ]; then continue; fi
            (check_prefix "$@") >"$scratch/$1.log" 2>&1 || status=1
        done
        exit "$status"
    ) &
    pids="$pids $!"
done
failed=0
for pid in $pids; do
    wait "$pid" || failed=1
done
for name in win7_irst148 win10_irst157 win7_32_irst145 no_irst zorm_initial_fails; do
    if [ -f "$scratch/$name.log" ]; then cat "$scratch/$name.log"; fi
done
[ "$failed" = 0 ] || volkit_fail "the capture test failed (see above)"

rm -rf "$scratch"
echo "PASS: test_capture"
