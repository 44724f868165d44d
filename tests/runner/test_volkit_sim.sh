#!/bin/sh
# ctest labels: sim
# volkit-sim as its users meet it: its own exit codes, the temporary root removed unless kept,
# the journal's lines whole, and where volkit.log lies.
#   test_volkit_sim.sh <volkit-sim> <source dir>
sim=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Usage errors have an exit code of their own, never VOLKIT's 2.
for args in "--nonsense" "--machine" "--root"; do
    # shellcheck disable=SC2086
    "$sim" $args >/dev/null 2>&1
    status=$?
    [ "$status" -eq 64 ] || fail "volkit-sim $args exited $status, not 64"
done

# A machine folder that cannot be used.
"$sim" --machine "$work/no-such-machine" >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 65 ] || fail "a missing machine folder exited $status, not 65"
grep -q "machine.json" "$work/err" || fail "the refusal does not name machine.json: $(cat "$work/err")"

# A misspelt key is refused with its path.
mkdir "$work/typo"
printf '{"drives": [{"serial": "S1", "rotationrate": 1}]}\n' >"$work/typo/machine.json"
"$sim" --machine "$work/typo" >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 65 ] || fail "a misspelt key exited $status, not 65"
grep -q '/drives/0/rotationrate' "$work/err" || fail "the refusal does not name the path: $(cat "$work/err")"

# Without --root the temporary root is removed at the end ...
"$sim" -- -func7 >"$work/out" 2>&1 || fail "-func7 on the default machine failed"
root=$(sed -n 's/^== machine .*, root \([^ ]*\) (removed.*/\1/p' "$work/out")
[ -n "$root" ] || fail "the runner does not say its root is removed: $(head -3 "$work/out")"
[ -n "$root" ] && [ -e "$root" ] && fail "the temporary root $root stayed"

# ... and --keep keeps it, with the log's host path printed.
"$sim" --keep -- -func7 >"$work/out" 2>&1 || fail "-func7 --keep failed"
root=$(sed -n 's/^== machine .*, root \([^ ]*\)$/\1/p' "$work/out")
[ -n "$root" ] && [ -d "$root" ] || fail "--keep did not keep the root: $(head -3 "$work/out")"
log=$(sed -n 's/^== the log: .* (\(.*\))$/\1/p' "$work/out")
[ -n "$log" ] && [ -f "$log" ] || fail "no host path of volkit.log printed: $(grep '== the log' "$work/out")"
[ -n "$root" ] && rm -rf "$root"

# Journal lines are whole: the long command-line line of the log appears to its end.
"$sim" --machine "$source_dir/examples/raid1_volume" -- -func13 3 VolumeWithData >"$work/out" 2>&1
grep -q 'started .*rstcli.exe" --accelerate --setAccelConfig --volume-to-accel VolumeWithData --mode enhanced *$' "$work/out" ||
    fail "a journal line is cut: $(grep 'setAccelConfig' "$work/out" | head -2)"

# A root given with --root stays.
mkdir "$work/root"
"$sim" --root "$work/root" -- -func7 >/dev/null 2>&1 || fail "--root run failed"
[ -f "$work/root/C/VOLKIT/volkit.log" ] || fail "--root did not keep what the run wrote"

[ "$failures" -eq 0 ] || exit 1
echo "volkit-sim runner checks passed"
