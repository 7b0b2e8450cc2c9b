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

# CPU seconds (user + system) and elapsed seconds of one run; the machine may be shared, so the
# rates below use the CPU time and the elapsed time is shown beside it.
measure() {
  /usr/bin/time -f "%U %S %e" -o "$work/time.txt" "$@" > /dev/null
  awk '{print $1 + $2, $3}' "$work/time.txt"
}
best() { echo "$1 $2" | awk '{print ($1 < $2) ? $1 : $2}'; }
cpu_qk7=999999; wall_qk7=999999; cpu_peer=999999; wall_peer=999999
i=0
while [ $i -lt "$runs" ]; do
  set -- $(measure "$qk7" nmea "$big" --device-root "$work/device")
  cpu_qk7=$(best "$1" "$cpu_qk7"); wall_qk7=$(best "$2" "$wall_qk7")
  set -- $(measure sh -c 'exec gpsdecode < "$1"' sh "$big")
  cpu_peer=$(best "$1" "$cpu_peer"); wall_peer=$(best "$2" "$wall_peer")
  i=$((i + 1))
done
echo "$sentences $cpu_qk7 $wall_qk7 $cpu_peer $wall_peer" | awk '{
  q = $1 / $2; p = $1 / $4;
  printf "qk7 nmea:  %.2f s CPU (%.2f s elapsed)  %.0f sentences/s\n", $2, $3, q;
  printf "gpsdecode: %.2f s CPU (%.2f s elapsed)  %.0f sentences/s\n", $4, $5, p;
  printf "ratio:     %.1f x\n", q / p }'
