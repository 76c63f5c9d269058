#!/usr/bin/env bash
# Checks that the 32-bit release programs and libraries still load on Windows
# XP: none imports a function that XP lacks (the ones a compiler runtime or a
# newer API call pulls in), and each asks for subsystem version 4.0.
# Usage: scripts/check-xp-imports.sh BIN_FOLDER   (build.sh runs it on build/i686/bin)
set -euo pipefail
bin=${1:?usage: check-xp-imports.sh BIN_FOLDER}

# What the suite ships: the installer, the programs and libraries it unpacks,
# and every program or library inside the program archive.
release=(InstallKT204.exe KT204.exe Lang_KOR.dll KTCleaner.exe Update204.exe Lang_OTHER_KOR.dll
         Diagnosis204.exe Uninstall204.exe usbsetup.exe)

# Functions Windows XP does not have (Vista and later), as a whole name.
deny='GetTickCount64|GetSystemTimePreciseAsFileTime|GetCurrentProcessorNumber(Ex)?'
deny+='|InitializeSRWLock|(Try)?AcquireSRWLock(Exclusive|Shared)|ReleaseSRWLock(Exclusive|Shared)'
deny+='|InitializeConditionVariable|SleepConditionVariable(CS|SRW)|Wake(All)?ConditionVariable'
deny+='|InitOnce[A-Za-z]*|Fls(Alloc|Free|GetValue|SetValue)|[A-Za-z]*Threadpool[A-Za-z]*'
deny+='|InitializeCriticalSectionEx|Create(Event|Mutex|Semaphore|WaitableTimer)Ex[AW]|CancelIoEx'
deny+='|GetThreadId|GetProcessIdOfThread|GetErrorMode|RaiseFailFastException|SetThreadStackGuarantee'
deny+='|GetFileInformationByHandleEx|SetFileInformationByHandle|GetFinalPathNameByHandle[AW]'
deny+='|CreateSymbolicLink[AW]|QueryFullProcessImageName[AW]'
deny+='|GetLocaleInfoEx|LCMapStringEx|CompareStringEx|GetUserDefaultLocaleName|LocaleNameToLCID|LCIDToLocaleName'
deny+='|WSAPoll|inet_pton|inet_ntop|InetPton[AW]|InetNtop[AW]|if_nametoindex|if_indextoname'

objdump=$(command -v i686-w64-mingw32-objdump || command -v x86_64-w64-mingw32-objdump || true)
[ -n "$objdump" ] || { echo "check-xp-imports: no mingw-w64 objdump found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=()
for name in "${release[@]}"; do
  [ -f "$bin/$name" ] && files+=("$bin/$name")
done
if [ -f "$bin/KT204.zip" ]; then
  unzip -q -o "$bin/KT204.zip" -d "$work/KT204.zip"
  while IFS= read -r -d '' f; do files+=("$f"); done \
    < <(find "$work/KT204.zip" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
fi
[ ${#files[@]} -gt 0 ] || { echo "check-xp-imports: no release program in $bin" >&2; exit 1; }

failed=0
for f in "${files[@]}"; do
  shown=${f#"$work/"}
  shown=${shown#"$bin/"}
  dump=$("$objdump" -p "$f")
  # Imports: "DLL Name: X" heads each library's list of "<vma> <hint> <name>" lines.
  bad=$(awk -v deny="^($deny)\$" '
    /^The Import Tables/ { inside = 1; next }
    /^[^ \t]/ && inside { inside = 0 }
    inside && /DLL Name:/ { dll = $3; next }
    inside && /^\t[0-9a-f]+\t *[0-9]+ +[^ ]+$/ { if ($3 ~ deny) print dll "!" $3 }' <<<"$dump")
  if [ -n "$bad" ]; then
    echo "check-xp-imports: $shown imports what Windows XP lacks:" $bad >&2
    failed=1
  fi
  # Delay-loaded functions (the main program's) are not in the import
  # table; their names are plain strings of the file.
  late=$(strings -a "$f" | grep -xE "($deny)" | sort -u || true)
  if [ -n "$late" ]; then
    echo "check-xp-imports: $shown names functions Windows XP lacks:" $late >&2
    failed=1
  fi
  major=$(awk '/^MajorSubsystemVersion/ { print $2 }' <<<"$dump")
  minor=$(awk '/^MinorSubsystemVersion/ { print $2 }' <<<"$dump")
  if [ "$major.$minor" != "4.0" ]; then
    echo "check-xp-imports: $shown asks for subsystem version $major.$minor, not 4.0" >&2
    failed=1
  fi
done
[ $failed -eq 0 ] || exit 1
echo "check-xp-imports: ${#files[@]} release files load on Windows XP (no newer imports, subsystem 4.0)"
