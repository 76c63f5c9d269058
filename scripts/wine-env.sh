# Sourced by the scripts that run programs under Wine. Sets up one isolated
# prefix, an X display and one persistent wineserver.
#   KT204_WINEPREFIX  prefix folder (default: build/wineprefix in the repository)
#   KT204_WINVER      Windows version the prefix reports (default winxp)

KT204_ROOT=${KT204_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export WINEPREFIX=${KT204_WINEPREFIX:-$KT204_ROOT/build/wineprefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts while the prefix is made, and no desktop
# menu entries made from shortcuts (winemenubuilder races the tests for them).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
# Code page 949 comes from the Unix locale.
export LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8

kt204_wine_bin() {
  if command -v wine64 >/dev/null 2>&1; then echo wine64
  elif [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64
  else echo wine; fi
}
KT204_WINE=$(kt204_wine_bin)

# Starts Xvfb when no display is set; the display stays for this shell.
# Each run owns its display number through a lock file that it holds open
# (flock) for as long as this shell or its Xvfb lives: two runs started at
# once, also in network namespaces of their own (whose abstract X sockets do
# not see each other, so Xvfb alone would give both the same number), never
# take the same display.
kt204_ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n fd i
  for n in $(seq 91 190); do
    exec {fd}>>"/tmp/.kt204-display-$n.lock" || continue
    if ! flock -n "$fd"; then exec {fd}>&-; continue; fi
    # A display held by a server outside these scripts stays its own.
    if [ -e "/tmp/.X$n-lock" ] && kill -0 "$(tr -d ' \n' < "/tmp/.X$n-lock" 2>/dev/null)" 2>/dev/null; then
      exec {fd}>&-
      continue
    fi
    rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    KT204_XVFB_PID=$!
    KT204_DISPLAY_LOCK_FD=$fd
    export DISPLAY=:$n
    for i in $(seq 1 100); do
      xdpyinfo >/dev/null 2>&1 && return 0
      kill -0 "$KT204_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$KT204_XVFB_PID" 2>/dev/null
    exec {fd}>&-
    unset DISPLAY KT204_XVFB_PID KT204_DISPLAY_LOCK_FD
  done
  echo "wine-env: could not start Xvfb" >&2
  return 1
}

kt204_reg_add() {  # key value type data
  "$KT204_WINE" reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null 2>&1
}

# Sets the Windows version the prefix reports (win95 ... win10), for all
# programs or, with a second argument, for one program file name.
kt204_set_winver() {
  if [ -n "${2:-}" ]; then
    kt204_reg_add "HKCU\\Software\\Wine\\AppDefaults\\$2" Version REG_SZ "$1"
  else
    kt204_reg_add 'HKCU\Software\Wine' Version REG_SZ "$1"
  fi
}

# Makes a fresh prefix: virtual desktop (so the notification area exists),
# no crash dialogs, the chosen Windows version; then keeps a wineserver.
kt204_prepare_prefix() {
  kt204_ensure_display || return 1
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  "$KT204_WINE" wineboot -i >/dev/null 2>&1 || { echo "wine-env: wineboot failed" >&2; return 1; }
  wineserver -w
  # Wine links the profile's Desktop, Documents, ... to the Unix home folder:
  # every prefix (and the user's own home) would share the shortcuts that the
  # programs and tests make. Each prefix gets folders of its own.
  local profile link
  for profile in "$WINEPREFIX"/drive_c/users/*/; do
    for link in Desktop Documents Downloads Music Pictures Videos Templates; do
      if [ -L "$profile$link" ]; then rm -f "$profile$link" && mkdir -p "$profile$link"; fi
    done
  done
  # Wine registers its print processors for the Windows 95/98/Me environment
  # ("Windows 4.0") but copies them only into its own folder: a program that
  # Wine runs as one of those versions saw every print job fail at EndDoc.
  # The prefix gets them where that environment looks, as Windows 98 has its own.
  local procs=$WINEPREFIX/drive_c/windows/system32/spool/prtprocs
  if [ -d "$procs/x64" ]; then mkdir -p "$procs/win40" && cp -n "$procs/x64/"* "$procs/win40/"; fi
  kt204_start_server
  kt204_reg_add 'HKCU\Software\Wine\Explorer' Desktop REG_SZ Default
  kt204_reg_add 'HKCU\Software\Wine\Explorer\Desktops' Default REG_SZ 1024x768
  kt204_reg_add 'HKCU\Software\Wine\WineDbg' ShowCrashDialog REG_DWORD 0
  kt204_set_winver "${KT204_WINVER:-winxp}"
  # The desktop mode is read when the desktop is made: end the prefix's
  # processes once so the next start comes up in the virtual desktop.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  kt204_start_server
  "$KT204_WINE" explorer /desktop=Default,1024x768 >/dev/null 2>&1 &
  # Programs started before the desktop is up would make one of their own.
  local i
  for i in $(seq 1 600); do
    # xwininfo can block for good when a window goes while it walks the
    # tree (seen while the desktop comes up): each look is bounded.
    timeout 5 xwininfo -root -tree 2>/dev/null | grep -q '"Default - Wine desktop"' && return 0
    sleep 0.1
  done
  echo "wine-env: the virtual desktop did not come up" >&2
  return 1
}

kt204_start_server() {
  wineserver -p >/dev/null 2>&1 || true
}

kt204_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${KT204_XVFB_PID:-}" ]; then kill "$KT204_XVFB_PID" 2>/dev/null || true; fi
  if [ -n "${KT204_DISPLAY_LOCK_FD:-}" ]; then eval "exec $KT204_DISPLAY_LOCK_FD>&-"; fi
}

# Starts the reference web service afresh with its state in the folder
# (stopping one left running there) and stops it, with Wine, when the calling
# script ends.
kt204_start_webservice() {  # state-folder
  KT204_WEBSERVICE_STATE=$1
  bash "$KT204_ROOT/tools/webservice/ctl.sh" stop "$KT204_WEBSERVICE_STATE" >/dev/null 2>&1 || true
  bash "$KT204_ROOT/tools/webservice/ctl.sh" start "$KT204_WEBSERVICE_STATE"
  trap 'bash "$KT204_ROOT/tools/webservice/ctl.sh" stop "$KT204_WEBSERVICE_STATE" >/dev/null 2>&1; kt204_stop' EXIT
}
