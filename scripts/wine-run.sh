#!/usr/bin/env bash
# Runs one Windows program under Wine in the prepared prefix; the program's
# exit code becomes this script's. CTest uses it as the cross-compiling emulator.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
[ -d "$WINEPREFIX" ] || { echo "wine-run: no prefix at $WINEPREFIX (run scripts/test.sh)" >&2; exit 125; }
if [ -z "${DISPLAY:-}" ]; then echo "wine-run: DISPLAY is not set" >&2; exit 125; fi
exec "$KT204_WINE" "$@"
