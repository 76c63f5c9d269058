#!/usr/bin/env bash
# The main job: builds the suite, installs it into a Wine prefix as the
# installer would, and starts KT204 in a Wine virtual desktop so its tray
# icon shows. With a display of your own the program stays running; without
# one it runs on Xvfb, and screenshots of the tray and its open menu are
# saved to build/screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

had_display=${DISPLAY:-}
bash scripts/install-packages.sh
# Only what the demo needs: the x86_64 programs, no test program, in a
# build folder of its own (scripts/test.sh builds everything).
bash scripts/build.sh demo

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

# Install the program files and the settings the installer writes.
program_files=$("$KT204_WINE" cmd /c echo %ProgramFiles% 2>/dev/null | tr -d '\r')
target=$(winepath -u "$program_files\\Varnelo\\KT204" 2>/dev/null)
mkdir -p "$target"
cp "$bin/KT204.exe" "$bin/Lang_KOR.dll" "$bin/VuzIvid.sys" "$bin/paral.swf" "$bin/usb.swf" "$target/"
# No Flash player exists for Wine: the test stand-in (tools/flashstub, never
# shipped) plays the cable guide's animations in this prefix.
"$KT204_WINE" regsvr32 /s "$(winepath -w "$bin/FlashStandIn.dll")" >/dev/null 2>&1 || true
kt204_reg_add 'HKLM\SOFTWARE\Varnelo\KT204' ProgramLng REG_SZ KOR
kt204_reg_add 'HKLM\SOFTWARE\Varnelo\KT204' IsInstalled REG_DWORD 1
kt204_reg_add 'HKLM\SOFTWARE\Varnelo\KT204' ServiceBaseUrl REG_SZ http://127.0.0.1:8204/Server/
kt204_reg_add 'HKLM\SOFTWARE\Varnelo\KT204' UpdateServiceBaseUrl REG_SZ http://127.0.0.2:8204/Server/
kt204_reg_add 'HKLM\SOFTWARE\Varnelo\KT204' ProbeHost REG_SZ 127.0.0.3
# What the demo printers print on LPT1: lands in a file.
mkdir -p "$root/build/screenshots"
rm -f "$root/build/screenshots/lpt1.ps"
kt204_reg_add 'HKCU\Software\Wine\Printing\Spooler' LPT1: REG_SZ "$root/build/screenshots/lpt1.ps"

# A demo computer: two printers of the maker whose devices answer on the
# virtual parallel port and USB (the LP-1200 on the wrong port and offline),
# and one printer of another vendor.
"$KT204_WINE" "$bin/vhwctl.exe" start
"$KT204_WINE" "$bin/vhwctl.exe" printers

"$KT204_WINE" "$target/KT204.exe" >/dev/null 2>&1 &
robot wait-window --class "Varnelo Printer 204" --timeout 20000 >/dev/null

if [ -n "$had_display" ]; then
  echo "KT204 runs in the Wine desktop on $DISPLAY: right-click its tray icon and pick 프린터 진단 하기."
  echo "The reference web service runs on 127.0.0.1:8204 (admin 8205): tools/webservice/ctl.sh stop $webservice_state"
  echo "Stop KT204 with its menu item 종료, or: WINEPREFIX=$WINEPREFIX wineserver -k"
  exit 0
fi

shots=$root/build/screenshots
mkdir -p "$shots"
sleep 1
import -window root "$shots/tray.png"
# Open the tray menu as a right-click on the icon does, near the tray.
robot set-cursor --x 940 --y 740 >/dev/null || true
robot post --class "KT204 Tray" --msg 1034 --wparam 130 --lparam 517 >/dev/null
robot menu-items --timeout 10000 > "$shots/menu.txt"
sleep 0.5
import -window root "$shots/tray-menu.png"
robot menu-close >/dev/null || true
cat "$shots/menu.txt"
# The printer diagnosis from the tray: the wizard opens on the cable guide,
# Next searches the demo computer and lists what the service supports.
robot post --class "Varnelo Printer 204" --msg 273 --wparam 32771 >/dev/null
wizard=$(robot wait-control --class "#32770" --id 1035 --timeout 30000 | tr -d '\r')
sleep 0.5
import -window root "$shots/wizard-cable-guide.png"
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
echo "Diagnosis: $(robot text --hwnd "$wizard" --id 12325 | tr -d '\r') / the test page came out of LPT1:"
gs -q -sDEVICE=png16m -r60 -o "$shots/testpage.png" "$shots/lpt1.ps" >/dev/null 2>&1 || true
echo "Screenshots in $shots: tray.png, tray-menu.png, wizard-cable-guide.png, wizard-search.png, wizard-diagnosis.png, testpage.png"

# The main dialog from the tray: Finish ends the wizard, a double-click on
# the tray icon (WM_LBUTTONDBLCLK, 515) opens the dialog on its main page,
# and its side buttons (1001 to 1004) walk the other four pages. The program
# ignores the double-click until the job has wound up, so it is repeated
# until the dialog's logo button (1074, on every page) shows.
robot click --hwnd "$wizard" --id 12325 >/dev/null || true
robot wait-gone --hwnd "$wizard" --timeout 30000 >/dev/null || true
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
# The user key the program asked the service for at its start.
"$KT204_WINE" reg query 'HKLM\SOFTWARE\Varnelo\KT204' /v UserKey 2>/dev/null | tr -d '\r' | grep UserKey || true
stop_all
