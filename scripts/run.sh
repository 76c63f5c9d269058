#!/usr/bin/env bash
# The main job: builds the suite and installs it into a Wine prefix the way a
# user does, with InstallKT204 from a folder that holds KT204.zip: the robot
# presses through the installer's pages and Finish starts the program, whose
# printer diagnosis opens by itself. With a display of your own the program
# stays running there; without one it runs on Xvfb, the demo walks the
# diagnosis and the main dialog, and screenshots go to build/screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The demo computer also has a network printer of the maker whose address
# changed: after the build the script runs again inside the client namespace
# of a test network of its own (tools/testnet; Wine makes its sockets in the
# wineserver's namespace), which run-in-client.sh removes when the run ends,
# also on failure or interruption. The namespace has a loopback of its own, so
# the reference web service's ports clash with no other run. Without a display
# of one's own the inner run is bounded in time.
if [ -z "${KT204_TESTNET:-}" ]; then
  bash scripts/install-packages.sh
  # Only what the demo needs: the x86_64 programs, no test program, in a
  # build folder of its own (scripts/test.sh builds everything).
  bash scripts/build.sh demo
  bound=()
  [ -n "${DISPLAY:-}" ] || bound=(timeout --foreground --kill-after=10 600)
  exec bash tools/testnet/run-in-client.sh "$root/build/demo-testnet" "${bound[@]}" bash "$0" "$@"
fi

had_display=${DISPLAY:-}
source tools/testnet/demo.sh

export KT204_WINEPREFIX=${KT204_WINEPREFIX:-$root/build/demo-prefix}
source scripts/wine-env.sh
kt204_prepare_prefix

bin=$root/build/demo/bin
robot() { "$KT204_WINE" "$bin/robot.exe" "$@"; }

# The reference web service stands in for the maker's service, on loopback.
webservice_state=$root/build/demo-webservice
bash tools/webservice/ctl.sh stop "$webservice_state" >/dev/null 2>&1 || true
bash tools/webservice/ctl.sh start "$webservice_state" >/dev/null
stop_all() { bash "$root/tools/webservice/ctl.sh" stop "$webservice_state" >/dev/null 2>&1; kt204_stop; }
trap stop_all EXIT
# The printer hosts: the LP-3500N now at 10.77.0.61 (it was at 10.77.0.21).
kt204_netdemo_network "$KT204_TESTNET" || { echo "The demo's printer hosts did not start." >&2; exit 1; }

# The settings the installer leaves alone: the program asks the reference
# service on loopback, never the maker's hosts.
kt204_reg_add 'HKLM\SOFTWARE\Varnelo\KT204' ServiceBaseUrl REG_SZ http://127.0.0.1:8204/Server/
kt204_reg_add 'HKLM\SOFTWARE\Varnelo\KT204' UpdateServiceBaseUrl REG_SZ http://127.0.0.2:8204/Server/
kt204_reg_add 'HKLM\SOFTWARE\Varnelo\KT204' ProbeHost REG_SZ 127.0.0.3
# No Flash player exists for Wine: the test stand-in (tools/flashstub, never
# shipped) plays the cable guide's animations in this prefix.
"$KT204_WINE" regsvr32 /s "$(winepath -w "$bin/FlashStandIn.dll")" >/dev/null 2>&1 || true
# What the demo printers print on LPT1: lands in a file.
shots=$root/build/screenshots
mkdir -p "$shots"
rm -f "$shots/lpt1.ps"
kt204_reg_add 'HKCU\Software\Wine\Printing\Spooler' LPT1: REG_SZ "$shots/lpt1.ps"

# A demo computer: two printers of the maker whose devices answer on the
# virtual parallel port and USB (the LP-1200 on the wrong port and offline),
# and one printer of another vendor.
"$KT204_WINE" "$bin/vhwctl.exe" start
"$KT204_WINE" "$bin/vhwctl.exe" printers
# And the LP-3500N on its Standard TCP/IP port, which still holds the old
# address, with the identity an earlier diagnosis recorded for it.
"$KT204_WINE" "$bin/vhwctl.exe" printer "Varnelo LP-3500N" "$KT204_NETDEMO_PORT"
kt204_netdemo_plant || { echo "The LP-3500N's port could not be planted." >&2; exit 1; }
# Wine's spooler has no Standard TCP/IP monitor: in this prefix what the
# port prints goes to the printer's print port at its new address (the
# printer host keeps what it receives), as the monitor does once the port
# has been re-pointed. The port's data is what the demo checks.
kt204_reg_add 'HKCU\Software\Wine\Printing\Spooler' "$KT204_NETDEMO_PORT" REG_SZ \
  "|timeout 20 bash -c 'cat >/dev/tcp/10.77.0.61/9100'"

shot() { [ -n "$had_display" ] || import -window root "$shots/$1"; }

# The installation, as a user makes it: the installer started from the folder
# that holds the program archive (it looks for KT204.zip in its current folder).
setup_folder=$WINEPREFIX/drive_c/KT204Setup
mkdir -p "$setup_folder"
cp "$bin/InstallKT204.exe" "$bin/KT204.zip" "$setup_folder/"
(cd "$setup_folder" && exec "$KT204_WINE" InstallKT204.exe >/dev/null 2>&1) &
installer=$(robot wait-window --title "설치 - 퀸다프린터204" --visible --timeout 30000 | tr -d '\r')
sleep 0.5
shot install-1-welcome.png
# Next (0x3024) starts the installation; the page shows its text and a bar
# that moves while the worker unpacks and registers the suite.
robot click --hwnd "$installer" --id 0x3024 >/dev/null
mid_work=""
for _ in $(seq 1 100); do
  pos=$(robot send --hwnd "$installer" --id 1000 --msg 1032 2>/dev/null | tr -d '\r') || break   # PBM_GETPOS
  high=$(robot send --hwnd "$installer" --id 1000 --msg 1031 2>/dev/null | tr -d '\r') || break  # PBM_GETRANGE
  if [ "${high:-0}" -gt 0 ] && [ $((pos * 20)) -ge "$high" ] && [ $((pos * 10)) -le $((high * 9)) ]; then
    shot install-2-working.png
    mid_work="at $pos of $high"
    break
  fi
done
if ! robot wait-control --hwnd "$installer" --id 1002 --timeout 60000 >/dev/null; then
  echo "The installer did not reach its last page:" >&2
  robot msgbox --timeout 1000 >&2 || true
  stop_all
  exit 1
fi
sleep 0.5
shot install-3-finish.png
# Finish (0x3025) starts Diagnosis204, which starts KT204 and asks it for the
# diagnosis.
robot click --hwnd "$installer" --id 0x3025 >/dev/null
robot wait-gone --hwnd "$installer" --timeout 30000 >/dev/null || true
echo "Installed with InstallKT204 from $(winepath -w "$setup_folder"); the install page was seen ${mid_work:-only before or after its work}."
robot wait-window --class "KT204 Tray" --timeout 60000 >/dev/null

if [ -n "$had_display" ]; then
  echo "KT204 runs in the Wine desktop on $DISPLAY; its diagnosis opens by itself (else pick 프린터 진단 하기 in the tray menu)."
  echo "The reference web service runs on 127.0.0.1:8204 (admin 8205): tools/webservice/ctl.sh stop $webservice_state"
  echo "The Varnelo LP-3500N's port IP_10.77.0.21 holds its old address; the printer answers at 10.77.0.61 on the test network."
  echo "Stop KT204 with its menu item 종료, or: WINEPREFIX=$WINEPREFIX wineserver -k"
  echo "The test network stays until KT204 ends."
  trap - EXIT
  wineserver -w
  bash "$root/tools/webservice/ctl.sh" stop "$webservice_state" >/dev/null 2>&1
  exit 0
fi

# Finish promised that the program starts its diagnosis by itself: the
# wizard opens on the cable guide. A wake-up that reaches the program while
# it is still starting can be lost; the diagnosis is then opened from the
# tray as a user would, and the demo says so.
sleep 1
shot tray.png
wizard=$(robot wait-control --class "#32770" --id 1035 --timeout 20000 2>/dev/null | tr -d '\r') || wizard=""
if [ -n "$wizard" ]; then
  echo "Finish opened the printer diagnosis."
else
  echo "Finish did not open the printer diagnosis (the program had not finished starting): opening it from the tray."
  for _ in $(seq 1 12); do
    robot post --class "Varnelo Printer 204" --msg 273 --wparam 32771 >/dev/null
    wizard=$(robot wait-control --class "#32770" --id 1035 --timeout 5000 2>/dev/null | tr -d '\r') && break
    wizard=""
  done
  [ -n "$wizard" ] || { echo "The printer diagnosis did not open." >&2; stop_all; exit 1; }
fi
sleep 0.5
shot wizard-cable-guide.png
# Next, as PSM_PRESSBUTTON (1137) with PSBTN_NEXT.
robot post --hwnd "$wizard" --msg 1137 --wparam 1 >/dev/null
robot wait-control --class "#32770" --id 1019 --timeout 120000 >/dev/null
echo "Printers found:"
robot list-rows --hwnd "$wizard" --id 1019 | tr -d '\r' | tee "$shots/printers.txt"
sleep 0.5
import -window root "$shots/wizard-search.png"

# The diagnosis of the LP-1200: every question answered Yes (the page margins,
# the test print, whether the page came out right). Wine's spooler writes
# what goes to LPT1: into a file, rendered as the test page's picture.
row=$(grep -n "^Varnelo LP-1200" "$shots/printers.txt" | cut -d: -f1)
robot select-row --hwnd "$wizard" --id 1019 --row $((row - 1)) >/dev/null
robot post --hwnd "$wizard" --msg 1137 --wparam 1 >/dev/null
for _ in $(seq 1 90); do
  robot wait-control --class "#32770" --id 1065 --timeout 1000 >/dev/null 2>&1 && break
  robot msgbox-answer --button YES --timeout 2000 >/dev/null 2>&1 || true
done
sleep 0.5
import -window root "$shots/wizard-diagnosis.png"
printed="no test page came out of LPT1:"
if grep -q '%%EOF' "$shots/lpt1.ps" 2>/dev/null; then
  printed="the test page came out of LPT1:"
  gs -q -sDEVICE=png16m -r60 -o "$shots/testpage.png" "$shots/lpt1.ps" >/dev/null 2>&1 || true
fi
echo "Diagnosis: $(robot text --hwnd "$wizard" --id 1017 | tr -d '\r') / $printed"

# The main dialog from the tray: Finish ends the wizard, a double-click on
# the tray icon (WM_LBUTTONDBLCLK, 515) opens the dialog on its main page,
# and its side buttons (1001 to 1004) walk the other four pages. The program
# ignores the double-click until the job has wound up, so it is repeated
# until the dialog's logo button (1074, on every page) shows.
robot click --hwnd "$wizard" --id 12325 >/dev/null || true
robot wait-gone --hwnd "$wizard" --timeout 30000 >/dev/null || true

# The second diagnosis, opened from the tray: the user picks the LP-3500N.
# Its port's address no longer answers; the diagnosis searches the network
# (its progress on the diagnosis page), finds the printer by the recorded
# serial at 10.77.0.61, re-points the port and goes on to the test print,
# whose question names the repair. Every question is answered Yes.
wizard=""
for _ in $(seq 1 30); do
  robot post --class "Varnelo Printer 204" --msg 273 --wparam 32771 >/dev/null
  wizard=$(robot wait-control --class "#32770" --id 1035 --timeout 2000 2>/dev/null | tr -d '\r') && break
  wizard=""
done
[ -n "$wizard" ] || { echo "The second diagnosis did not open from the tray." >&2; exit 1; }
robot post --hwnd "$wizard" --msg 1137 --wparam 1 >/dev/null
robot wait-control --class "#32770" --id 1019 --timeout 120000 >/dev/null
robot list-rows --hwnd "$wizard" --id 1019 | tr -d '\r' > "$shots/net-printers.txt"
row=$(grep -n "^Varnelo LP-3500N" "$shots/net-printers.txt" | cut -d: -f1 | head -1)
[ -n "$row" ] || { echo "The search list has no Varnelo LP-3500N:" >&2; cat "$shots/net-printers.txt" >&2; exit 1; }
robot select-row --hwnd "$wizard" --id 1019 --row $((row - 1)) >/dev/null
sleep 0.5
import -window root "$shots/net-1-search-list.png"
robot post --hwnd "$wizard" --msg 1137 --wparam 1 >/dev/null
# The search's progress line (IDC_PAGE_STATUS, 1034): "... (N%)".
searching=""
for _ in $(seq 1 300); do
  status=$(robot text --hwnd "$wizard" --id 1034 2>/dev/null | tr -d '\r') || status=""
  if printf '%s' "$status" | grep -q '([0-9]*%)'; then
    import -window root "$shots/net-2-searching.png"
    searching=$status
    break
  fi
  robot msgbox --timeout 1 >/dev/null 2>&1 && break
  sleep 0.05
done
[ -n "$searching" ] || echo "The search's progress line was not seen." >&2
# The question before the test print names the re-pointing.
robot msgbox --timeout 60000 > "$shots/net-question.txt" 2>/dev/null ||
  { echo "No question came after the network search." >&2; exit 1; }
sleep 0.5
import -window root "$shots/net-3-repointed.png"
for _ in $(seq 1 90); do
  robot wait-control --class "#32770" --id 1065 --timeout 1000 >/dev/null 2>&1 && break
  robot msgbox-answer --button YES --timeout 2000 >/dev/null 2>&1 || true
done
if ! robot wait-control --class "#32770" --id 1065 --timeout 1000 >/dev/null 2>&1; then
  import -window root "$shots/net-failed.png"
  echo "The LP-3500N's diagnosis did not complete: $(robot text --hwnd "$wizard" --id 1017 | tr -d '\r') (net-failed.png)" >&2
  exit 1
fi
sleep 0.5
import -window root "$shots/net-4-complete.png"
address=$(kt204_netdemo_port_address)
echo "Network printer: $(robot text --hwnd "$wizard" --id 1017 | tr -d '\r'); the port $KT204_NETDEMO_PORT now holds ${address:-nothing}."
received=$(cat "$KT204_TESTNET"/hosts/lp3500/received/* 2>/dev/null | wc -c)
echo "The LP-3500N's print port at 10.77.0.61 received $received bytes."
if [ "$address" != 10.77.0.61 ]; then
  echo "FAILED: the port $KT204_NETDEMO_PORT was not re-pointed to 10.77.0.61 (it holds '${address}')." >&2
  exit 1
fi
robot click --hwnd "$wizard" --id 12325 >/dev/null || true
robot wait-gone --hwnd "$wizard" --timeout 30000 >/dev/null || true
# The tray menu, opened as a right-click on the icon (WM_RBUTTONUP, 517) does,
# near the tray; like the double-click it is given again until the job has
# wound up.
robot set-cursor --x 940 --y 740 >/dev/null || true
for _ in $(seq 1 15); do
  robot post --class "KT204 Tray" --msg 1034 --wparam 130 --lparam 517 >/dev/null
  if robot menu-items --timeout 2000 > "$shots/menu.txt" 2>/dev/null; then
    sleep 0.5
    import -window root "$shots/tray-menu.png"
    robot menu-close >/dev/null || true
    cat "$shots/menu.txt"
    break
  fi
done
main=""
for _ in $(seq 1 30); do
  robot post --class "KT204 Tray" --msg 1034 --wparam 130 --lparam 515 >/dev/null
  main=$(robot wait-control --class "#32770" --id 1074 --timeout 1000 2>/dev/null | tr -d '\r') && break
  main=""
done
if [ -n "$main" ]; then
  main_shots=""
  for page in 0:main 1001:update 1002:settings 1003:user-log 1004:program-info; do
    [ "${page%%:*}" = 0 ] || robot click --hwnd "$main" --id "${page%%:*}" >/dev/null
    sleep 0.5
    import -window root "$shots/main-dialog-${page#*:}.png"
    main_shots="$main_shots main-dialog-${page#*:}.png"
  done
  robot click --hwnd "$main" --id 1005 >/dev/null || true
  echo "Main dialog pages in $shots:$main_shots"
else
  echo "The main dialog did not open from the tray."
fi
echo "Screenshots in $shots: install-1-welcome.png, install-2-working.png, install-3-finish.png, tray.png,"
echo "  wizard-cable-guide.png, wizard-search.png, wizard-diagnosis.png, testpage.png, net-1-search-list.png,"
echo "  net-2-searching.png, net-3-repointed.png, net-4-complete.png, tray-menu.png, main-dialog-*.png"
# The user key the program asked the service for at its start.
"$KT204_WINE" reg query 'HKLM\SOFTWARE\Varnelo\KT204' /v UserKey 2>/dev/null | tr -d '\r' | grep UserKey || true
