#!/bin/sh
# ctest labels: report
# The contract the starting program can check: docs/diskmode.xsd is what scripts/diskmode-xsd.py
# writes, every report of the tests validates against it (the golden reports and the scan of every
# example machine), and broken reports do not (an element missing, two elements swapped, a letter
# in a number, an element of a disk beyond the ones before it).
#   test_report_schema.sh <volkit-sim> <source dir>
sim=$1
source_dir=$2
schema=$source_dir/docs/diskmode.xsd
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
command -v xmllint >/dev/null || { echo "FAIL: xmllint is not installed (libxml2-utils)"; exit 1; }

python3 "$source_dir/scripts/diskmode-xsd.py" >"$work/generated.xsd" ||
    fail "scripts/diskmode-xsd.py failed"
cmp -s "$work/generated.xsd" "$schema" ||
    fail "docs/diskmode.xsd is not what scripts/diskmode-xsd.py writes; run it again"

validates() {  # validates <report> <what>
    xmllint --noout --schema "$schema" "$1" >"$work/xmllint.out" 2>&1
}

reports=0
for report in "$source_dir"/tests/scenario/golden/*.xml "$source_dir"/tests/scenario/golden_by_hand/*.xml; do
    validates "$report" || fail "$report does not validate: $(cat "$work/xmllint.out")"
    reports=$((reports + 1))
done
for machine in "$source_dir"/examples/*/; do
    name=$(basename "$machine")
    root=$work/root-$name
    "$sim" --machine "$machine" --root "$root" -- -func0 >/dev/null 2>&1
    report=$(find "$root" -name Diskmode.xml | head -n 1)
    if [ -z "$report" ]; then
        fail "examples/$name wrote no Diskmode.xml"
        continue
    fi
    validates "$report" || fail "the report of examples/$name does not validate: $(cat "$work/xmllint.out")"
    reports=$((reports + 1))
done

# Broken reports, each made from a golden one, must fail.
golden=$source_dir/tests/scenario/golden/b85_irst148_gpt.xml
broken() {  # broken <what> <sed script>
    sed "$2" "$golden" >"$work/broken.xml"
    if validates "$work/broken.xml"; then
        fail "a report with $1 validates"
    fi
}
broken "no OS element" '/<OS>/d'
broken "no HDD_Serial1" '/<HDD_Serial1>/d'
broken "no intel_HDD_Count" '/<intel_HDD_Count>/d'
broken "HDD_Cap0 and HDD_Uni0 swapped" '/<HDD_Cap0>/{h;d};/<HDD_Uni0>/G'
broken "IDE and AHCI swapped" '/<IDE>/{h;d};/<AHCI>/G'
broken "a letter in OS" 's/<OS>21<\/OS>/<OS>2x<\/OS>/'
broken "a letter in HDD_Count" 's/<HDD_Count>3<\/HDD_Count>/<HDD_Count>three<\/HDD_Count>/'
broken "a flag of 2" 's/<HDD_SSD0>1<\/HDD_SSD0>/<HDD_SSD0>2<\/HDD_SSD0>/'
broken "HDD_Size without its commas" 's/<HDD_Size0>\([0-9]*\),\([0-9]*\),/<HDD_Size0>\1\2/'
broken "a unit of PB" 's/<HDD_Uni0>GB<\/HDD_Uni0>/<HDD_Uni0>PB<\/HDD_Uni0>/'
broken "the drive numbers before the IRST sections" '/<HDD_Number/d;/<intel_IntelNvmRaid>/i<HDD_Number0>0</HDD_Number0>'
broken "an element it does not know" 's/<\/root>/<Extra>1<\/Extra><\/root>/'

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "docs/diskmode.xsd: $reports reports validate, 12 broken ones do not"
