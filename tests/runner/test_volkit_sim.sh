#!/bin/sh
# ctest labels: sim
# volkit-sim as its users meet it: its own exit codes, --help and --version, the temporary root
# removed unless kept, the journal without the log's lines and with several-line texts as lines,
# the summary and start verdict of every example machine's scan, switch and removal, several
# steps with a restart, --json, and where volkit.log lies.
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

# --help and --version answer with exit code 0.
for args in --help --version; do
    "$sim" $args >"$work/out" 2>&1 || fail "volkit-sim $args exited $?"
done
grep -q '^volkit-sim [0-9]' "$work/out" || fail "no version: $(cat "$work/out")"

# The journal leaves the log's lines out; --log prints them whole after it: the long line of the
# started command to its end.
"$sim" --log --machine "$source_dir/examples/raid1_volume" -- -func13 3 VolumeWithData >"$work/out" 2>&1
grep -q '^\[t=[0-9]*\] file.append C:\\VOLKIT\\volkit.log' "$work/out" &&
    fail "the journal repeats the log's lines"
grep -q '^== the log.s lines: C:\\VOLKIT\\volkit.log$' "$work/out" || fail "--log printed no log lines"
grep -q 'started .*rstcli.exe" --accelerate --setAccelConfig --volume-to-accel VolumeWithData --mode enhanced *$' "$work/out" ||
    fail "a log line is cut: $(grep 'setAccelConfig' "$work/out" | head -2)"
# A text a program wrote over several lines is shown as lines, under its entry.
"$sim" -- -func0 >"$work/out" 2>&1
grep -q '^    --CONTROLLER INFORMATION--$' "$work/out" || fail "rstcli's report is not shown as lines"

# Every example machine: -func0, -func3 and -func5 print the summary, the start verdict and the
# exit code's meaning.
for machine in "$source_dir"/examples/*/; do
    for op in -func0 -func3 -func5; do
        "$sim" --machine "$machine" -- $op >"$work/out" 2>&1
        status=$?
        [ "$status" -le 2 ] || fail "$machine $op exited $status"
        for line in '^== summary$' '^== would Windows start: ' '^== exit code [0-2]: '; do
            grep -q "$line" "$work/out" || fail "$machine $op: no line $line"
        done
    done
done

# The switch to RAID on the default machine: the firmware, the drivers, the verdict; after a
# restart the scan reports RAID as the current mode.
"$sim" -- -func3 --restart -- -func0 >"$work/out" 2>&1 || fail "-func3 --restart -- -func0 failed"
for line in "^firmware's saved SATA mode: AHCI -> RAID\$" \
    '^  HKLM.*\\Services\\iaStorV Start: REG_DWORD 3 -> REG_DWORD 0$' \
    '^  HKLM.*\\Services\\msahci Start: REG_DWORD 0 -> REG_DWORD 3$' \
    '^== would Windows start: Windows starts with iaStorV ' '^== step 2: restart$' \
    '^<Current>RAID</Current>'; do
    grep -q "$line" "$work/out" || fail "the switch, restart and scan: no line $line"
done

# Windows 7 without iaStorV and iaStor: the switch to RAID is refused and the start stays.
mkdir "$work/no_raid_driver"
python3 - "$source_dir/examples/default/machine.json" "$work/no_raid_driver/machine.json" <<'PY'
import json, re, sys
text = open(sys.argv[1]).read()
description = json.loads(re.sub(r"^\s*//.*$", "", text, flags=re.M))
services = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\"
for driver in ("iaStorV", "iaStor"):
    description["registry"].pop(services + driver, None)
json.dump(description, open(sys.argv[2], "w"))
PY
cp "$source_dir/examples/default/"*.txt "$work/no_raid_driver/" 2>/dev/null
"$sim" --machine "$work/no_raid_driver" -- -func3 >"$work/out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "the switch without a RAID driver exited $status, not 1"
grep -q '^nothing changed$' "$work/out" || fail "the refused switch changed something"
grep -q '^== would Windows start: Windows starts as before, with msahci' "$work/out" ||
    fail "no unchanged start: $(grep 'would Windows' "$work/out")"

# A replay stops at a restart after which Windows would not start, and its exit code is that of
# the first step that did not end with 0.
mkdir "$work/raid_left"
python3 - "$source_dir/examples/default/machine.json" "$work/raid_left/machine.json" <<'PY'
import json, re, sys
description = json.loads(re.sub(r"^\s*//.*$", "", open(sys.argv[1]).read(), flags=re.M))
description["pch"]["current"] = "RAID"
json.dump(description, open(sys.argv[2], "w"))
PY
cp "$source_dir/examples/default/"*.txt "$work/raid_left/" 2>/dev/null
"$sim" --machine "$work/raid_left" -- -func9 --restart -- -func0 >"$work/out" 2>&1
status=$?
[ "$status" -eq 2 ] || fail "the replay exited $status, not the 2 of its first step"
grep -q '^== the replay stops here: Windows would not start$' "$work/out" || fail "the replay did not stop"
grep -q '^== step 3' "$work/out" && fail "a step ran after a restart that does not start"

# A capture's notes on what it could not take as it was are printed with its header.
mkdir "$work/noted"
printf '{"capture": {"program": "volkit-capture", "version": "1.0.0", "time": "2026-12-01 10:00:00",
  "notes": ["diskpart did not run (exit code 9009); it is recorded as missing"]},
  "programs": {"diskpart": {"missing": true}}}\n' >"$work/noted/machine.json"
"$sim" --machine "$work/noted" >"$work/out" 2>&1
grep -q '^== capture note: diskpart did not run (exit code 9009); it is recorded as missing$' \
    "$work/out" || fail "the capture's note is not printed: $(head -4 "$work/out")"

# --json: one document that parses, every key of it named in examples/README.md.
"$sim" --json -- -func5 --restart -- -func0 >"$work/out.json" 2>"$work/err" ||
    fail "--json failed: $(cat "$work/err")"
python3 - "$work/out.json" "$source_dir/examples/README.md" <<'PY' || fail "the JSON document"
import json, sys
document = json.load(open(sys.argv[1]))
doc = open(sys.argv[2]).read()
keys = set()
def walk(value):
    if isinstance(value, dict):
        for key, item in value.items():
            keys.add(key)
            walk(item)
    elif isinstance(value, list):
        for item in value:
            walk(item)
walk({k: v for k, v in document.items() if k != "capture"})
missing = sorted(k for k in keys if "`%s`" % k not in doc)
steps = document["steps"]
problems = []
if missing:
    problems.append("keys not in examples/README.md: %s" % missing)
if [s["kind"] for s in steps] != ["run", "restart", "run"]:
    problems.append("steps %s" % [s["kind"] for s in steps])
if len(steps[0]["summary"]["productsRemoved"]) != 2:
    problems.append("the removal removed %s" % steps[0]["summary"]["productsRemoved"])
if steps[2]["report"] is None or "<root>" not in steps[2]["report"]:
    problems.append("no report after the restart")
if any(e["kind"] == "file.append" and "volkit.log" in e["detail"] for s in steps for e in s["journal"]):
    problems.append("the journal holds the log's lines")
for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
PY

# A root given with --root stays.
mkdir "$work/root"
"$sim" --root "$work/root" -- -func7 >/dev/null 2>&1 || fail "--root run failed"
[ -f "$work/root/C/VOLKIT/volkit.log" ] || fail "--root did not keep what the run wrote"

[ "$failures" -eq 0 ] || exit 1
echo "volkit-sim runner checks passed"
