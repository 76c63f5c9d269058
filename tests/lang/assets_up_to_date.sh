#!/usr/bin/env bash
# The committed pictures are exactly what the generator draws: run it in a
# scratch copy and compare byte for byte.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tools/assets" "$scratch/lang/res"
cp "$root/tools/assets/gen_assets.py" "$scratch/tools/assets/"
/usr/bin/python3 "$scratch/tools/assets/gen_assets.py" >/dev/null
diff -r "$root/lang/res" "$scratch/lang/res"
diff "$root/lang/assets.rc" "$scratch/lang/assets.rc"
echo "assets: $(ls "$scratch/lang/res" | wc -l) files identical to the committed ones"
