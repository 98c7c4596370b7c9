#!/bin/bash
# merge-shards puts a sweep's parts together only when they are the sweep's:
# a part of another sweep, a part missing, cut short or out of order, and a
# cut-off last line each make it fail, saying why, where all of them once
# merged with exit 0.
#
#   merge_shards.sh QUARVEL-CLI EXAMPLES-FOLDER
set -euo pipefail
cli=$1
merge=$2/merge-shards

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sweep=(--vary capacitance=10000:30000:7 --vary "rail-length=200:300:3" --time-step 50) # 21 points
"$cli" sweep "${sweep[@]}" > "$work/whole.csv"
for part in 1 2 3 4; do # 5, 5, 5 and 6 rows
    "$cli" sweep "${sweep[@]}" --threads 1 --shard "$part/4" > "$work/part-$part.csv"
done
"$cli" sweep --vary charge-voltage=300:310:2 --time-step 50 --shard 1/2 > "$work/other.csv"

# Whole parts merge to the whole sweep, from files and from a stream.
"$merge" "$work"/part-{1..4}.csv | cmp - "$work/whole.csv"
"$merge" --points 21 --parts 4 "$work"/part-{1..4}.csv | cmp - "$work/whole.csv"
cat "$work"/part-{1..4}.csv | "$merge" --points=21 --parts=4 | cmp - "$work/whole.csv"

failures=0
# refused NAME INPUT MERGE-ARGUMENT...: the merge of INPUT (a file for its
# standard input, or - for none) must fail and say why.
refused() {
    local name=$1 input=$2 status=0
    shift 2
    if [ "$input" = - ]; then
        "$merge" "$@" > "$work/out.csv" 2> "$work/err.txt" || status=$?
    else
        "$merge" "$@" < "$input" > "$work/out.csv" 2> "$work/err.txt" || status=$?
    fi
    if [ "$status" -eq 0 ] || ! grep -q '^merge-shards: ' "$work/err.txt"; then
        echo "merge-shards did not refuse: $name (status $status)" >&2
        failures=$((failures + 1))
    fi
}
p=("$work"/part-{1..4}.csv)
cat "${p[1]}" "$work/other.csv" > "$work/mixed-2.csv"
head -c -5 "${p[3]}" > "$work/cut-4.csv"
head -n -1 "${p[2]}" > "$work/short-3.csv"
: > "$work/empty.csv"
cat "${p[0]}" "$work/other.csv" "${p[2]}" > "$work/mixed-stream.csv"
cat "${p[@]}" | head -c -5 > "$work/cut-stream.csv"

refused "a part of another sweep" - "${p[0]}" "$work/other.csv" "${p[2]}" "${p[3]}"
refused "another sweep's part inside a part" - "${p[0]}" "$work/mixed-2.csv" "${p[2]}" "${p[3]}"
refused "another sweep's part in the stream" "$work/mixed-stream.csv"
refused "a missing part" - --points 21 "${p[0]}" "${p[1]}" "${p[3]}"
refused "fewer parts than said" - --parts 4 "${p[0]}" "${p[1]}" "${p[3]}"
refused "a cut-off last line" - "${p[0]}" "${p[1]}" "${p[2]}" "$work/cut-4.csv"
refused "a cut-off last line in the stream" "$work/cut-stream.csv"
refused "a part short of its last row" - --points 21 "${p[0]}" "${p[1]}" "$work/short-3.csv" "${p[3]}"
refused "parts out of order" - --points 21 "${p[3]}" "${p[0]}" "${p[1]}" "${p[2]}"
refused "an empty part" - "${p[0]}" "$work/empty.csv"
refused "a file that is not there" - "${p[0]}" "$work/absent.csv"
refused "a count that is not a number" - --points 2x "${p[@]}"
[ "$failures" -eq 0 ] || exit 1
echo "merge-shards: whole parts merged, 12 kinds of bad parts refused"
