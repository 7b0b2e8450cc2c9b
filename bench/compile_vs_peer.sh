#!/usr/bin/env bash
# Compiles an OpenStreetMap extract with `qk7 compile` and with Navit's maptool (the peer) in the
# same run, several times each, and reports the median wall time, the median peak memory and the
# output size of both. Usage: bench/compile_vs_peer.sh [EXTRACT.osm.pbf] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
input=${1:-$here/../shared/osm/andorra.osm.pbf}
runs=${2:-5}
qk7=${QK7:-$here/build/release/tools/qk7/qk7}
[ -f "$input" ] || { echo "no input: $input (the shared OpenStreetMap extracts are absent)"; exit 0; }
input=$(realpath "$input")
[ -x "$qk7" ] || { echo "no qk7 at $qk7: build it first (make build-run)"; exit 1; }
command -v maptool >/dev/null || { echo "maptool is not installed (Debian package maptool)"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a command once; appends "seconds kilobytes" to the given file.
measure() {
  local out=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
  cat "$work/time" >>"$out"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# maptool reads PBF with --protobuf, XML from its input (decompressed here).
case "$input" in
  *.pbf) peer=(maptool --protobuf -i "$input" "$work/peer.bin") ;;
  *.gz) peer=(sh -c 'zcat "$1" | maptool "$2"' sh "$input" "$work/peer.bin") ;;
  *.bz2) peer=(sh -c 'bzcat "$1" | maptool "$2"' sh "$input" "$work/peer.bin") ;;
  *) peer=(maptool -i "$input" "$work/peer.bin") ;;
esac
for i in $(seq "$runs"); do
  measure "$work/qk7" "$qk7" compile "$input" --home "$work/home" --name bench
  (cd "$work" && measure "$work/peer" "${peer[@]}")
done
qk7_size=$(stat -c %s "$work/home/VSDB/bench.multi")
peer_size=$(stat -c %s "$work/peer.bin")
printf '%-14s %10s %12s %12s\n' "" "time (s)" "peak (KiB)" "size (B)"
printf '%-14s %10s %12s %12s\n' "qk7 compile" "$(cut -d' ' -f1 "$work/qk7" | median)" \
  "$(cut -d' ' -f2 "$work/qk7" | median)" "$qk7_size"
printf '%-14s %10s %12s %12s\n' "maptool" "$(cut -d' ' -f1 "$work/peer" | median)" \
  "$(cut -d' ' -f2 "$work/peer" | median)" "$peer_size"
echo "input: $input, $runs runs each"
