# Shared by the guard tests: a scratch tree that the test's own reset_tree fills, and the run of
# the guard on it for a clean tree and for each violation.
#   . lib.sh GUARD                           sets tree (removed at exit)
#   guard_cases "clean tree description" <<'CASES'
#   path/of/file|text that makes the guard fail
#   CASES
# guard_cases exits 1 when the guard passed a violation or failed the clean tree.
guard=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
guard_failures=0

guard_expect() {  # guard_expect <pass|fail> <description>
    if sh "$guard" "$tree" >/dev/null 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$1" ]; then
        echo "FAIL: $2: guard said $got, expected $1"
        guard_failures=$((guard_failures + 1))
    fi
}

# The clean tree must pass; each line of stdin (file|text) added to it must make the guard fail.
guard_cases() {
    rm -rf "${tree:?}"/*
    reset_tree
    guard_expect pass "$1"
    while IFS='|' read -r file text; do
        rm -rf "${tree:?}"/*
        reset_tree
        mkdir -p "$(dirname "$tree/$file")"
        printf '%s\n' "$text" >>"$tree/$file"
        guard_expect fail "$file: $text"
    done
    [ "$guard_failures" -eq 0 ] || exit 1
}
