#!/usr/bin/env bash
# Every test of the suite, from a fresh Debian 12 machine: installs what is
# missing, builds both architectures, makes a fresh Wine prefix and runs the
# tests (CTest; the Windows test programs run under wine64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The network printers are tested against a test network of this run
# (tools/testnet): after the build the script runs again inside the
# network's client namespace, so Wine and everything below work there.
if [ -z "${KT204_TESTNET:-}" ]; then
  bash scripts/install-packages.sh
  bash scripts/build.sh i686 x86_64
  exec bash tools/testnet/run-in-client.sh "$root/build/testnet" bash "$0" "$@"
fi

source scripts/wine-env.sh
kt204_prepare_prefix
# The reference web service on this machine's loopback addresses: the
# service tests talk to it, nothing leaves the machine.
kt204_start_webservice "$root/build/webservice"

status=0
(cd build/x86_64 && ctest --output-on-failure --timeout 900 "$@") || status=$?

# The parsers of outside input, fuzzed natively for a short while (about 20 s
# a target, several at once): any finding fails the run. A run limited to
# some tests (arguments given) skips it unless KT204_FUZZ_SECONDS is set;
# KT204_FUZZ_SECONDS=0 always skips it.
fuzz_seconds=${KT204_FUZZ_SECONDS:-}
[ -n "$fuzz_seconds" ] || { [ $# -eq 0 ] && fuzz_seconds=20 || fuzz_seconds=0; }
if [ "$fuzz_seconds" -gt 0 ]; then
  bash scripts/fuzz.sh --ci "$fuzz_seconds" || status=1
fi
exit $status
