#!/usr/bin/env bash
# Runs the CTest suite N times in a row on the existing x86_64 build, in one
# fresh Wine prefix with the reference web service up, and prints per test
# program how many runs failed and the first failing test of each failed run.
# A tool for people hunting races; CI does not run it.
#
#   bash scripts/stress.sh N [ctest arguments...]
#   bash scripts/stress.sh 20 -R "service|system"
#
# Logs of every run stay in build/stress/ (run-K.log, run-K.xml).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

case ${1:-} in
  '' | *[!0-9]* | 0) echo "usage: $0 N [ctest arguments...]" >&2; exit 2 ;;
esac
runs=$1
shift
[ -f build/x86_64/CTestTestfile.cmake ] || { echo "stress: no build in build/x86_64 (run scripts/build.sh x86_64)" >&2; exit 1; }

# Inside the client namespace of a test network of its own (as test.sh).
[ -n "${KT204_TESTNET:-}" ] || exec bash tools/testnet/run-in-client.sh "$root/build/testnet" bash "$0" "$runs" "$@"

source scripts/wine-env.sh
kt204_prepare_prefix
kt204_start_webservice "$root/build/webservice"

out=$root/build/stress
rm -rf "$out"
mkdir -p "$out"
for k in $(seq 1 "$runs"); do
  start=$(date +%s)
  status=passed
  (cd build/x86_64 && ctest --timeout 900 --output-junit "$out/run-$k.xml" "$@") >"$out/run-$k.log" 2>&1 || status=failed
  echo "stress: run $k of $runs $status ($(($(date +%s) - start)) s)"
done

# One line per test program: failed runs out of all, then the first failing
# test (GoogleTest or unittest) of each failed run.
python3 - "$out" "$runs" <<'EOF'
import glob, os, re, sys
import xml.etree.ElementTree as ET

out, runs = sys.argv[1], int(sys.argv[2])
failed, seen = {}, {}
first = re.compile(r"^\[  FAILED  \] (\S+)|^(?:FAIL|ERROR): (.+)$", re.M)
for k in range(1, runs + 1):
    path = os.path.join(out, f"run-{k}.xml")
    if not os.path.exists(path):
        failed.setdefault("(ctest did not finish)", []).append((k, "see run-%d.log" % k))
        continue
    for case in ET.parse(path).getroot().iter("testcase"):
        name = case.get("name")
        seen[name] = seen.get(name, 0) + 1
        if case.get("status") in ("fail", "failed") or case.find("failure") is not None:
            text = case.findtext("system-out") or ""
            m = first.search(text)
            what = (m.group(1) or m.group(2)) if m else "no failing test named (crash or time-out?)"
            failed.setdefault(name, []).append((k, what))
total = 0
for name in sorted(set(seen) | set(failed)):
    bad = failed.get(name, [])
    total += len(bad)
    print(f"{name}: {len(bad)} of {seen.get(name, runs)} runs failed")
    for k, what in bad:
        print(f"    run {k}: {what}")
print(f"stress: {total} failed test-program runs in {runs} runs; logs in {out}")
sys.exit(1 if total else 0)
EOF
