#!/bin/sh
# Fails when a folder of src/ includes a folder above it. The folders form layers, listed here
# from the bottom up; a folder may include itself and the folders below it, never one above, so
# that no two folders include each other, directly or through others. A folder of src/ that is
# not listed fails too: a new folder takes its place in the list first.
#   check-layers.sh [source root]
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src" || exit 2

layers="common os outside run platform disks irst config report app"

# The height of a folder in the list (1 = bottom), or nothing when it is not listed.
height() {
    n=0
    for layer in $layers; do
        n=$((n + 1))
        if [ "$layer" = "$1" ]; then
            echo "$n"
            return
        fi
    done
}

status=0
for dir in */; do
    dir=${dir%/}
    if [ -z "$(height "$dir")" ]; then
        echo "src/$dir is not in the list of layers (scripts/check-layers.sh)"
        status=1
    fi
done

# Every quoted include "folder/..." of every source file: file, line number, included folder.
found=$(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' -o -name '*.def' \) \
        -print | sort | xargs -r grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' |
        sed -E 's#^\./([^:]*):([0-9]+):[[:space:]]*\#[[:space:]]*include[[:space:]]*"([^"/]+)/.*$#\1 \2 \3#')

# The here-document keeps the loop in this shell, so that status survives it.
while read -r file line included; do
    [ -n "$file" ] || continue
    folder=${file%%/*}
    own=$(height "$folder")
    other=$(height "$included")
    [ -n "$own" ] || continue  # reported above
    if [ -z "$other" ]; then
        echo "src/$file:$line includes \"$included/...\", which is not a folder of src/"
        status=1
    elif [ "$other" -gt "$own" ]; then
        echo "src/$file:$line: $folder includes $included, a layer above it"
        status=1
    fi
done <<EOF
$found
EOF

if [ "$status" -eq 0 ]; then
    echo "the folders of src/ include only themselves and the layers below: $layers"
fi
exit "$status"
