#!/usr/bin/env bash
# Transfer benchmark: a 50 MB download and 100 consecutive text requests, each
# by three clients on the same reference web service in one run:
#   curl           (native, whole process per request),
#   plainclient    (a plain WinINet client under the same Wine: one session,
#                   1 MB reads, no window; what Wine itself allows),
#   transferbench  (the transfer window, through our transport).
# Five rounds (KT204_BENCH_RUNS), medians; prints the transfer window's ratios
# to the plain client. Needs a built x86_64 tree (scripts/build.sh x86_64).
# Run it in a network namespace of its own when others test on the machine:
#   unshare -n bash -c 'ip link set lo up && bash tools/bench/transfer/run.sh'
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
bin=${KT204_BENCH_BIN:-$root/build/x86_64/bin}
runs=${KT204_BENCH_RUNS:-5}
for p in transferbench.exe plainclient.exe; do
  [ -x "$bin/$p" ] || { echo "build first: scripts/build.sh x86_64 ($p missing)" >&2; exit 1; }
done

export KT204_WINEPREFIX=${KT204_WINEPREFIX:-$root/build/bench-prefix}
source "$root/scripts/wine-env.sh"
[ -d "$WINEPREFIX" ] || kt204_prepare_prefix
kt204_ensure_display
kt204_start_server

state=$(mktemp -d)
out=$(mktemp -d)
started=0
if ! curl -sf http://127.0.0.1:8205/admin/health >/dev/null; then
  bash "$root/tools/webservice/ctl.sh" start "$state" >/dev/null
  started=1
fi
cleanup() {
  if [ $started = 1 ]; then bash "$root/tools/webservice/ctl.sh" stop "$state" >/dev/null; fi
  rm -rf "$state" "$out"
  kt204_stop   # the prefix's server and the Xvfb started here
}
trap cleanup EXIT

file_url=http://127.0.0.1:8204/files/big-50MB.bin
text_url='http://127.0.0.1:8204/Server/IsSupportedPrinter_3.0.0_.asp?userkey=BENCH&isdriver=1&language=KOR&os=6&c%5Fversion=3%2E2%2E0&printerinfo=LP%2D1200&osl=Korea&pl=KOR'
win_out=$(winepath -w "$out")
requests=100

now() { date +%s.%N; }
sub() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a - b}'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
seconds_of() { tr -d '\r' | sed -n 's/.*seconds=//p'; }

# A Windows client's own measurement (inside the process, without Wine's
# start); fails the run when the client does.
wine_client() {  # program args...
  local line
  line=$(cd "$bin" && "$KT204_WINE" "$@" | seconds_of)
  [ -n "$line" ] || { echo "$1 failed: $*" >&2; exit 1; }
  echo "$line"
}

curl_dl=() plain_dl=() ours_dl=() curl_req=() plain_req=() ours_req=()
for round in $(seq 0 "$runs"); do   # round 0 warms the server, the page cache and Wine
  # Each download starts with the disk done with the one before: no client
  # pays for another's 50 MB still being written out.
  sync; t0=$(now); curl -sf -o "$out/curl.bin" "$file_url"; t1=$(now)
  c_dl=$(sub "$t1" "$t0")
  # The two Wine clients take turns at going first, so neither gains from
  # its place in the round.
  if [ $((round % 2)) = 1 ]; then
    sync; p_dl=$(wine_client plainclient.exe download "$file_url" "$win_out\\plain.bin")
    sync; o_dl=$(wine_client transferbench.exe download "$file_url" "$win_out\\ours.bin")
  else
    sync; o_dl=$(wine_client transferbench.exe download "$file_url" "$win_out\\ours.bin")
    sync; p_dl=$(wine_client plainclient.exe download "$file_url" "$win_out\\plain.bin")
  fi
  cmp -s "$out/curl.bin" "$out/plain.bin" || { echo "the plain client's download differs" >&2; exit 1; }
  cmp -s "$out/curl.bin" "$out/ours.bin" || { echo "the transfer window's download differs" >&2; exit 1; }
  rm -f "$out"/*.bin

  t0=$(now)
  for _ in $(seq 1 $requests); do curl -sf -o /dev/null "$text_url"; done
  t1=$(now)
  c_req=$(sub "$t1" "$t0")
  if [ $((round % 2)) = 1 ]; then
    p_req=$(wine_client plainclient.exe requests "$text_url" $requests)
    o_req=$(wine_client transferbench.exe requests "$text_url" $requests)
  else
    o_req=$(wine_client transferbench.exe requests "$text_url" $requests)
    p_req=$(wine_client plainclient.exe requests "$text_url" $requests)
  fi
  if [ "$round" = 0 ]; then continue; fi
  echo "round $round: download curl $c_dl plain $p_dl ours $o_dl; $requests requests curl $c_req plain $p_req ours $o_req"
  curl_dl+=("$c_dl") plain_dl+=("$p_dl") ours_dl+=("$o_dl")
  curl_req+=("$c_req") plain_req+=("$p_req") ours_req+=("$o_req")
done

m() { printf '%s\n' "$@" | median; }
cd_=$(m "${curl_dl[@]}") pd=$(m "${plain_dl[@]}") od=$(m "${ours_dl[@]}")
cr=$(m "${curl_req[@]}") pr=$(m "${plain_req[@]}") or_=$(m "${ours_req[@]}")
echo "medians of $runs rounds:"
printf '50 MB download:     curl %.3f s, plain WinINet %.3f s, transfer window %.3f s\n' "$cd_" "$pd" "$od"
printf '%d text requests:  curl %.3f s, plain WinINet %.3f s, transfer window %.3f s\n' $requests "$cr" "$pr" "$or_"
printf 'download throughput, transfer window / plain WinINet: %s (goal >= 0.80)\n' "$(div "$pd" "$od")"
printf 'text requests time, transfer window / plain WinINet:  %s (goal <= 1.50)\n' "$(div "$or_" "$pr")"
