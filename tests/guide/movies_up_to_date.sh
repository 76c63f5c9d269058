#!/usr/bin/env bash
# The committed movies of the cable guide are exactly what the generator
# draws: run it into a scratch folder and compare byte for byte.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 "$root/tools/assets/gen_movies.py" --out "$scratch" >/dev/null
diff -r "$root/wizard/movies" "$scratch"
echo "movies: $(ls "$scratch" | wc -l) files identical to the committed ones"
