#!/bin/sh
# Makes a delay-import library from a system import library: the same
# functions, but the library is loaded at the first call of one of them.
# Usage: delaylib.sh NM DLLTOOL IMPORT_LIBRARY DLL_NAME OUTPUT
# Data exports (no code thunk in the import library) are left out: they
# cannot be delay-loaded.
set -eu
nm=$1 dlltool=$2 lib=$3 dll=$4 out=$5
def=$out.def
# A function has a thunk (T NAME) and its pointer (I __imp_NAME). On i686
# names carry a leading underscore and stdcall's @N; the library's export
# name is the name without either (dlltool -k).
"$nm" "$lib" 2>/dev/null | awk '
  $2 == "I" && $3 ~ /^__imp_/ { imp[substr($3, 7)] = 1; next }
  $2 == "T" { thunk[$3] = 1 }
  END { for (t in thunk) if (t in imp) print t }' | sort -u > "$def.raw"
printf 'LIBRARY "%s"\nEXPORTS\n' "$dll" > "$def"
case $(basename "$dlltool") in
  i686-*) i686=1 ;;
  *) i686=0 ;;
esac
# Told by the tools, not by the names: x86_64 libraries export names with a
# leading underscore too (ws2_32's __WSAFDIsSet, which FD_ISSET calls).
if [ "$i686" = 1 ]; then
  # i686: drop the leading underscore; stdcall names keep @N for the symbol.
  sed 's/^_//' "$def.raw" >> "$def"
  "$dlltool" -k --input-def "$def" --dllname "$dll" --output-delaylib "$out"
else
  cat "$def.raw" >> "$def"
  "$dlltool" --input-def "$def" --dllname "$dll" --output-delaylib "$out"
fi
rm -f "$def.raw"
