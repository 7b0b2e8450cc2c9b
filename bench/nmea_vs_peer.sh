#!/bin/sh
# qk7 nmea against GPSD's gpsdecode (Debian gpsd-clients) on the same large receiver log: all of
# ../shared/nmea/*.log concatenated and repeated to at least 50 MB, written under /tmp.
# Usage: bench/nmea_vs_peer.sh [QK7_BINARY] [RUNS]   (after `make bench`)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
qk7=${1:-$here/build/bench/tools/qk7/qk7}
runs=${2:-3}
logs=$here/../shared/nmea
work=${TMPDIR:-/tmp}/qk7-nmea-bench
[ -x "$qk7" ] || { echo "no qk7 at $qk7 (run make bench)" >&2; exit 1; }
command -v gpsdecode >/dev/null || { echo "gpsdecode missing (apt-get install gpsd-clients)" >&2; exit 1; }
ls "$logs"/*.log >/dev/null 2>&1 || { echo "no receiver logs in $logs" >&2; exit 1; }

mkdir -p "$work/device"
big=$work/big.log
if [ ! -s "$big" ] || [ "$(stat -c %s "$big")" -lt 52428800 ]; then
  cat "$logs"/*.log > "$work/once.log"
  : > "$big"
  while [ "$(stat -c %s "$big")" -lt 52428800 ]; do cat "$work/once.log" >> "$big"; done
fi
lines=$(wc -l < "$big")
sentences=$(grep -c '^[$!]' "$big" || true)
echo "log: $big, $(( $(stat -c %s "$big") / 1048576 )) MB, $lines lines, $sentences sentences"

now() { date +%s.%N; }
best_qk7=999999
best_peer=999999
i=0
while [ $i -lt "$runs" ]; do
  t0=$(now); "$qk7" nmea "$big" --device-root "$work/device" > /dev/null; t1=$(now)
  gpsdecode < "$big" > /dev/null; t2=$(now)
  best_qk7=$(echo "$t0 $t1 $best_qk7" | awk '{d=$2-$1; print (d<$3)?d:$3}')
  best_peer=$(echo "$t1 $t2 $best_peer" | awk '{d=$2-$1; print (d<$3)?d:$3}')
  i=$((i + 1))
done
echo "$sentences $best_qk7 $best_peer" | awk '{
  q=$1/$2; p=$1/$3;
  printf "qk7 nmea:  %.3f s  %.0f sentences/s\n", $2, q;
  printf "gpsdecode: %.3f s  %.0f sentences/s\n", $3, p;
  printf "ratio:     %.1f x\n", q/p }'
