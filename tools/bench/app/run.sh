#!/usr/bin/env bash
# Benchmarks of the main program where its user waits, each against a
# yardstick under the same Wine in the same run (rounds alternate which one
# goes first; medians of KT204_BENCH_RUNS rounds, default 7):
#   start   start -> tray icon, and the working set with the tray up after
#           the start-time version check, of KT204 against baretray (a bare
#           program of our own that adds a tray icon);
#   search  the printer search of 5, 10, 20 and 40 planted printers (Next on
#           the cable page -> the list shown) against the same requests to
#           the service made by the plain WinINet client of tools/bench/transfer,
#           and the working set after the search against baretray's.
# Usage: tools/bench/app/run.sh [start|search]... (default: both). Needs a
# built x86_64 tree (scripts/build.sh x86_64); uses a prefix of its own
# (build/appbench-prefix) and the reference service's fixed ports, so run it
# in a network namespace of its own when others test on the machine:
#   unshare -n bash -c 'ip link set lo up && bash tools/bench/app/run.sh'
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
bin=${KT204_BENCH_BIN:-$root/build/x86_64/bin}
runs=${KT204_BENCH_RUNS:-7}
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(start search)
for p in appbench.exe baretray.exe plainclient.exe KT204.exe Lang_KOR.dll; do
  [ -e "$bin/$p" ] || { echo "build first: scripts/build.sh x86_64 ($p missing)" >&2; exit 1; }
done

export KT204_WINEPREFIX=${KT204_WINEPREFIX:-$root/build/appbench-prefix}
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

# The scenario: no newer program (the start-time check offers nothing) and
# the 40 bench models, each supported.
/usr/bin/python3 - "$root/tools/webservice/scenarios/default.json" > "$out/scenario.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
s["name"] = "appbench"
s["program"]["newest_version"] = "3.2.0"
for i in range(1, 41):
    name = "Varnelo BN-%02d Series" % i
    s["models"].append({"names": [name], "supported": "TRUE", "printer_class": "LP", "driver_no": str(9000 + i),
                        "driver_name": name, "driver_names": [name]})
print(json.dumps(s, ensure_ascii=False))
PY
curl -sf -X POST -H 'Content-Type: application/json' --data-binary @"$out/scenario.json" \
  http://127.0.0.1:8205/admin/scenario >/dev/null

key='HKLM\SOFTWARE\Varnelo\KT204'
kt204_reg_add "$key" ProgramLng REG_SZ KOR
kt204_reg_add "$key" UserKey REG_SZ VRN24TEST000001
kt204_reg_add "$key" ProgramAutoExecPre REG_DWORD 1
kt204_reg_add "$key" ServiceBaseUrl REG_SZ http://127.0.0.1:8204/Server/
kt204_reg_add "$key" UpdateServiceBaseUrl REG_SZ http://127.0.0.2:8204/Server/
kt204_reg_add "$key" ProbeHost REG_SZ 127.0.0.3
kt204_reg_add 'HKLM\Software\Classes\CLSID\{D27CDB6E-AE6D-11CF-96B8-444553540000}\Version' '' REG_SZ 1.0

win_bin=$(winepath -w "$bin")
win_out=$(winepath -w "$out")
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
m() { printf '%s\n' "$@" | median; }
div() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# The median of the rounds' own ratios (each round's pair ran back to back).
pairs() {  # "a1 a2 ..." "b1 b2 ..."
  paste -d' ' <(tr ' ' '\n' <<<"$1") <(tr ' ' '\n' <<<"$2") | awk 'NF == 2 {printf "%.4f\n", $1 / $2}' | median
}
field() { tr -d '\r' | tr ' ' '\n' | sed -n "s/^$1=//p"; }
bench() { (cd "$bin" && "$KT204_WINE" appbench.exe "$@") > "$out/line.txt" || { echo "appbench $* failed" >&2; exit 1; }; cat "$out/line.txt"; }
load() { awk '{print $1, $2, $3}' /proc/loadavg; }
echo "machine: $(nproc) cores, load average $(load) at the start"

tray_round() {  # -> bare_start bare_ws
  bench start "$win_bin" baretray.exe "KT204 Bench Tray" > /dev/null
  b_start=$(field start < "$out/line.txt") b_ws=$(field ws < "$out/line.txt")
}
kt_round() {
  bench start "$win_bin" KT204.exe "KT204 Tray" check > /dev/null
  k_start=$(field start < "$out/line.txt") k_ws=$(field ws < "$out/line.txt") k_peak=$(field peak < "$out/line.txt")
}

bare_starts=() bare_ws=()
if [[ " ${parts[*]} " == *" start "* ]]; then
  ks=() kw=() kp=()
  for round in $(seq 0 "$runs"); do   # round 0 warms the caches and Wine
    if [ $((round % 2)) = 1 ]; then tray_round; kt_round; else kt_round; tray_round; fi
    [ "$round" = 0 ] && continue
    echo "round $round: start KT204 $k_start s, bare tray $b_start s; working set KT204 $k_ws MB (peak $k_peak), bare tray $b_ws MB"
    ks+=("$k_start") kw+=("$k_ws") kp+=("$k_peak") bare_starts+=("$b_start") bare_ws+=("$b_ws")
  done
  echo "medians of $runs rounds:"
  printf 'start -> tray icon: KT204 %.3f s, bare tray %.3f s: %sx, round by round %.2fx (goal <= 1.25)\n' \
    "$(m "${ks[@]}")" "$(m "${bare_starts[@]}")" "$(div "$(m "${ks[@]}")" "$(m "${bare_starts[@]}")")" \
    "$(pairs "${ks[*]}" "${bare_starts[*]}")"
  printf 'working set, tray up after the start check: KT204 %.1f MB (peak %.1f), bare tray %.1f MB: %sx (goal <= 1.30)\n' \
    "$(m "${kw[@]}")" "$(m "${kp[@]}")" "$(m "${bare_ws[@]}")" "$(div "$(m "${kw[@]}")" "$(m "${bare_ws[@]}")")"
fi

if [[ " ${parts[*]} " == *" search "* ]]; then
  declare -A goal=([5]="" [10]="" [20]=" (goal <= 2.00)" [40]=" (goal <= 1.50)")
  summary=()
  sw_all=() bw_all=()
  for n in 5 10 20 40; do
    bench plant "$n" > /dev/null
    ours=() plain=() sws=() sps=()
    for round in $(seq 0 "$runs"); do
      plain_round() {
        # The requests of the search just run, by the plain client.
        /usr/bin/python3 -c '
import json, sys
for e in json.load(open(sys.argv[1]))["requests"]:
    if e.get("listener") == "main": print("http://127.0.0.1:8204" + e["target"])
' "$out/search.json" > "$out/urls.txt"
        (cd "$bin" && "$KT204_WINE" plainclient.exe urls "$win_out\\urls.txt") > "$out/plain.txt" ||
          { echo "plainclient failed" >&2; exit 1; }
        p=$(field seconds < "$out/plain.txt")
      }
      bench search "$win_bin" "$n" "$win_out\\search.json" > /dev/null
      s=$(field search < "$out/line.txt") sw=$(field searchws < "$out/line.txt") sp=$(field searchpeak < "$out/line.txt")
      plain_round
      requests=$(wc -l < "$out/urls.txt")
      tray_round
      [ "$round" = 0 ] && continue
      echo "$n printers, round $round: search $s s, plain client $p s ($requests requests); working set after the search $sw MB (peak $sp), bare tray $b_ws MB"
      ours+=("$s") plain+=("$p") sws+=("$sw") sps+=("$sp")
      sw_all+=("$sw") bw_all+=("$b_ws")
    done
    summary+=("$(printf 'search of %d printers: KT204 %.3f s, plain WinINet client %.3f s (%d requests): %sx, round by round %.2fx%s' \
      "$n" "$(m "${ours[@]}")" "$(m "${plain[@]}")" "$requests" "$(div "$(m "${ours[@]}")" "$(m "${plain[@]}")")" \
      "$(pairs "${ours[*]}" "${plain[*]}")" "${goal[$n]}")")
    summary+=("$(printf '  working set after the search of %d: %.1f MB (peak %.1f)' "$n" "$(m "${sws[@]}")" "$(m "${sps[@]}")")")
  done
  echo "medians of $runs rounds:"
  printf '%s\n' "${summary[@]}"
  printf 'working set after a search: KT204 %.1f MB, bare tray %.1f MB: %sx\n' \
    "$(m "${sw_all[@]}")" "$(m "${bw_all[@]}")" "$(div "$(m "${sw_all[@]}")" "$(m "${bw_all[@]}")")"
fi
echo "machine: load average $(load) at the end"
