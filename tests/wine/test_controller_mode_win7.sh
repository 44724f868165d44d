# ctest labels: mode
# Operations 1 to 3 on the Windows 7 (64-bit) that a new prefix presents: the PCH mode selected
# through zorm.dll and the storage drivers' Start values in the registry; near misses of the
# switches refused before anything is called or written.
#   sh test_controller_mode_win7.sh <build dir> <source dir>
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
volkit_wine_init "$1" "$2"

services='HKLM\SYSTEM\CurrentControlSet\Services'

# A fresh prefix with the program installed and the Windows 7 storage drivers present.
prepare() {
    volkit_fresh_install "$1"
    for driver in iaStorV msahci; do
        wine reg add "$services\\$driver" /v Start /t REG_DWORD /d 1 /f /reg:64 >/dev/null 2>&1 ||
            volkit_fail "cannot add $driver"
    done
}

start_of() {
    volkit_reg_query "$services\\$1" Start 64 || volkit_fail "no Start value for $1"
}

# -func2 on a board listing IDE:RAID:AHCI: AHCI is position 2, selected and saved; on Windows 7
# the RAID-family driver goes to demand start and msahci to boot start.
prepare func2
printf 'list=IDE:RAID:AHCI\ncurrent=IDE\ninitial=0\n' >"$program/zorm.txt"
volkit_run "-func2" || volkit_fail "-func2 ended with $?"
volkit_assert_eq "$(tr -d '\r' <"$program/zorm_calls.txt" | tr '\n' ' ')" \
    "Initial GetAllMode 64 GetPchMode 32 SetPchMode 2 SaveToBios " "zorm calls of -func2"
volkit_assert_eq "$(start_of iaStorV)" "0x3" "iaStorV Start after -func2"
volkit_assert_eq "$(start_of msahci)" "0x0" "msahci Start after -func2"
# The services key is not redirected: a 32-bit program reads the same values.
volkit_assert_eq "$(volkit_reg_query "$services\\msahci" Start 32)" "0x0" "msahci in the 32-bit view"

# A switch that the firmware did not take leaves the drivers as they were (Start 1 here) and ends
# with exit code 1: rewritten for RAID while the controller stays in AHCI, they would leave
# Windows without a boot driver.
expect_skipped() {
    volkit_run "$1"
    status=$?
    volkit_assert_eq "$status" 1 "exit code of $1 $2"
    volkit_assert_eq "$(start_of iaStorV)" "0x1" "iaStorV Start after $1 $2"
    volkit_assert_eq "$(start_of msahci)" "0x1" "msahci Start after $1 $2"
    grep -q "not switched" "$program/volkit.log" ||
        volkit_fail "the log does not say that the drivers were left alone ($2)"
}

# Without zorm.dll nothing is selected.
prepare nozorm
rm -f "$program/zorm.dll"
expect_skipped "-func3" "without zorm.dll"
[ ! -e "$program/zorm_calls.txt" ] || volkit_fail "zorm was called although it is absent"
grep -q "zorm.dll cannot be loaded" "$program/volkit.log" ||
    volkit_fail "the log does not say why nothing was selected"

# A zorm.dll without Initial: no entry point is called.
prepare noinit
cp "$VOLKIT_STANDIN_DIR/zorm_noinit/zorm.dll" "$program/zorm.dll"
expect_skipped "-func1" "with a zorm.dll lacking Initial"
[ ! -e "$program/zorm_calls.txt" ] || volkit_fail "a zorm.dll lacking Initial was called"
grep -q "Initial missing" "$program/volkit.log" || volkit_fail "the log does not name Initial"

# A lower-case list: position 0 would be taken for RAID, but entry 0 is "ide", so neither
# SetPchMode nor SaveToBios is called.
prepare lowercase
printf 'list=ide:ahci:raid\ncurrent=ahci\n' >"$program/zorm.txt"
expect_skipped "-func3" "on the list ide:ahci:raid"
volkit_assert_eq "$(tr -d '\r' <"$program/zorm_calls.txt" | tr '\n' ' ')" \
    "Initial GetAllMode 64 GetPchMode 32 " "zorm calls of -func3 on a lower-case list"

# Near misses name no operation: "-func16" and "-func12" without the blank its fields need would
# otherwise be taken for "-func1" and switch the controller to IDE, and beside a real switch the
# real one would run. Refused with exit code 2, before zorm.dll is called or a driver value is
# written.
prepare nearmiss
for case in "-func16|-func16" "-func12|-func12" "-func16 -func3|-func16" "-func3 -func16|-func16"; do
    line=${case%%|*}
    named=${case#*|}
    volkit_run "$line"
    status=$?
    volkit_assert_eq "$status" 2 "exit code of $line"
    [ ! -e "$program/zorm_calls.txt" ] || volkit_fail "zorm was called for $line"
    volkit_assert_eq "$(start_of iaStorV)" "0x1" "iaStorV Start after $line"
    volkit_assert_eq "$(start_of msahci)" "0x1" "msahci Start after $line"
    grep -q "\"$named\" names no operation" "$program/volkit.log" ||
        volkit_fail "the log does not say why $line was refused"
done

# Windows 7 without msahci: AHCI mode would start with a driver that is not there, so the
# firmware is not switched (exit 1) and zorm.dll is not called.
prepare nomsahci
wine reg delete "$services\\msahci" /f /reg:64 >/dev/null 2>&1 || volkit_fail "cannot delete msahci"
printf 'list=IDE:RAID:AHCI\ncurrent=IDE\ninitial=0\n' >"$program/zorm.txt"
volkit_run "-func2"
status=$?
volkit_assert_eq "$status" 1 "exit code of -func2 without msahci"
[ ! -e "$program/zorm_calls.txt" ] || volkit_fail "zorm was called without msahci"
volkit_assert_eq "$(start_of iaStorV)" "0x1" "iaStorV Start after -func2 without msahci"
grep -q "msahci, and it is not installed" "$program/volkit.log" ||
    volkit_fail "the log does not say that msahci is missing"

echo "controller mode operations on Windows 7 as expected"
