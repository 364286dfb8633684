#!/usr/bin/env bash
# Runs triode-grid (tools/triode-grid) in parallel shards and compares two builds' results.
#
#   scripts/triode-grid.sh run PROGRAM MODE OUT [JOBS]   PROGRAM's MODE (grid, programs, drums, valves,
#                                                        valve-programs) in JOBS shards (default
#                                                        4) into the file OUT
#   scripts/triode-grid.sh compare BEFORE AFTER          per row (oversampling and ratio, a program,
#                                                        a drum level) the loudest peak of each, the
#                                                        renders whose output differs, those in which
#                                                        the loop bound held, those that differ
#                                                        although it never held (should be none), and
#                                                        AFTER's non-finite renders, renders in
#                                                        which a stage's state was held within its
#                                                        bounds and peaks over +24 dBFS
#
# A BEFORE of an earlier version comes from the same source built with
# -DTRIODE_GRID_WITHOUT_COUNTERS and linked against that version's libraries.
set -euo pipefail

run() {
	local program=$1 mode=$2 out=$3 jobs=${4:-4} parts=()
	for ((k = 0; k < jobs; ++k)); do
		"$program" "$mode" --shard "$k/$jobs" >"$out.$k" &
		parts+=("$out.$k")
	done
	wait
	cat "${parts[@]}" >"$out"
	rm -f "${parts[@]}"
}

compare() {
	awk '
	function field(line, key,   n, i, parts, kv) {
		n = split(line, parts, " ")
		for (i = 1; i <= n; ++i)
			if (index(parts[i], key "=") == 1)
				return substr(parts[i], length(key) + 2)
		return ""
	}
	function name(line) { sub(/ peak=.*/, "", line); return line }
	function row(n,   w) {
		if (n ~ /^"/) { split(n, w, "\""); return w[2] }
		split(n, w, " ")
		if (w[1] ~ /^drums/) return w[1]
		return w[2] " " w[3]
	}
	FNR == NR { before[name($0)] = $0; next }
	{
		n = name($0); if (!(n in before)) next
		r = row(n); b = before[n]
		if (!(r in count)) order[++rows] = r
		count[r]++
		pb = field(b, "peak") + 0; pa = field($0, "peak") + 0
		if (!(r in worstBefore) || pb > worstBefore[r]) worstBefore[r] = pb
		if (!(r in worstAfter) || pa > worstAfter[r]) worstAfter[r] = pa
		differs = field(b, "hash") != field($0, "hash"); bound = field($0, "bounds") + 0 > 0
		diff[r] += differs; held[r] += bound; unexplained[r] += differs && !bound
		nonfinite[r] += field($0, "finite") != "1"; stateHeld[r] += field($0, "held") + 0 > 0
		over[r] += pa > 24
	}
	END {
		printf "%-28s %7s %8s %8s %6s %5s %12s %7s %5s %4s\n", "row", "renders", "before", "after", "differ", "bound",
			"differ/free", "nonfin", "held", ">24"
		for (i = 1; i <= rows; ++i) {
			r = order[i]
			printf "%-28s %7d %8.2f %8.2f %6d %5d %12d %7d %5d %4d\n", r, count[r], worstBefore[r], worstAfter[r], diff[r],
				held[r], unexplained[r], nonfinite[r], stateHeld[r], over[r]
		}
	}' "$1" "$2"
}

case ${1:-} in
run) shift; run "$@" ;;
compare) shift; compare "$@" ;;
*) echo "usage: $0 run PROGRAM MODE OUT [JOBS] | compare BEFORE AFTER" >&2; exit 2 ;;
esac
