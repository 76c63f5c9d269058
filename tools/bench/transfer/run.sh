#!/usr/bin/env bash
# Transfer benchmark: a 50 MB download and 100 consecutive text requests
# through the transfer window (under Wine), against curl on the same server in
# the same run. Needs a built x86_64 tree (scripts/build.sh x86_64).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
bin=$root/build/x86_64/bin
[ -x "$bin/transferbench.exe" ] || { echo "build first: scripts/build.sh x86_64" >&2; exit 1; }

export KT204_WINEPREFIX=${KT204_WINEPREFIX:-$root/build/bench-prefix}
source "$root/scripts/wine-env.sh"
[ -d "$WINEPREFIX" ] || kt204_prepare_prefix
kt204_ensure_display
kt204_start_server

state=$(mktemp -d)
started=0
if ! curl -sf http://127.0.0.1:8205/admin/health >/dev/null; then
  bash "$root/tools/webservice/ctl.sh" start "$state" >/dev/null
  started=1
fi
cleanup() {
  [ $started = 1 ] && bash "$root/tools/webservice/ctl.sh" stop "$state" >/dev/null
  rm -rf "$state"
}
trap cleanup EXIT

file_url=http://127.0.0.1:8204/files/big-50MB.bin
text_url='http://127.0.0.1:8204/Server/IsSupportedPrinter_3.0.0_.asp?userkey=BENCH&isdriver=1&language=KOR&os=6&c%5Fversion=3%2E2%2E0&printerinfo=LP%2D1200&osl=Korea&pl=KOR'
out=$(mktemp -d)
win_out=$(winepath -w "$out")

# Warm both sides once (server page cache, Wine start-up).
curl -s -o /dev/null "$file_url"
cd "$bin"
"$KT204_WINE" transferbench.exe requests "$text_url" 2 >/dev/null

t0=$(date +%s.%N); curl -s -o "$out/curl.bin" "$file_url"; t1=$(date +%s.%N)
curl_dl=$(echo "$t1 - $t0" | bc -l)
ours=$("$KT204_WINE" transferbench.exe download "$file_url" "$win_out\\ours.bin" | tr -d '\r')
ours_dl=$(echo "$ours" | sed 's/.*seconds=//')
cmp "$out/curl.bin" "$out/ours.bin" || { echo "downloads differ" >&2; exit 1; }

t0=$(date +%s.%N)
for i in $(seq 1 100); do curl -s -o /dev/null "$text_url"; done
t1=$(date +%s.%N)
curl_req=$(echo "$t1 - $t0" | bc -l)
ours_req=$("$KT204_WINE" transferbench.exe requests "$text_url" 100 | tr -d '\r' | sed 's/.*seconds=//')

printf 'download 50 MB: curl %.3f s, transfer window %.3f s, throughput ratio %.2f (goal >= 0.7)\n' \
  "$curl_dl" "$ours_dl" "$(echo "$curl_dl / $ours_dl" | bc -l)"
printf '100 text requests: curl %.3f s, transfer window %.3f s, overhead ratio %.2f (goal <= 2)\n' \
  "$curl_req" "$ours_req" "$(echo "$ours_req / $curl_req" | bc -l)"
rm -rf "$out"
