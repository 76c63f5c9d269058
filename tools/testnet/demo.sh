# Sourced by the demo (scripts/run.sh): a network printer of the maker whose
# address changed, found again by the diagnosis and re-pointed.
#
#   kt204_netdemo_network STATE   the printer hosts: the LP-3500N now at
#                                 10.77.0.61 (it was at 10.77.0.21) and a
#                                 printer of another model at 10.77.0.62
#   kt204_netdemo_plant           in the Wine prefix: the Standard TCP/IP
#                                 port IP_10.77.0.21 as its monitor keeps it
#                                 (old address) and the identity the earlier
#                                 diagnosis recorded for it (serial VN3500)
#   kt204_netdemo_port_address    the address the port's data holds now
#
# The demo runs inside the network's client namespace (Wine makes its
# sockets in the wineserver's namespace), for example:
#   bash tools/testnet/run-in-client.sh build/demo-testnet bash scripts/run.sh
# and installs a printer "Varnelo LP-3500N" on the port IP_10.77.0.21 beside
# its others (AddPrinter accepts the port name as it is). Choosing it in the
# search list, the diagnosis shows "네트워크에서 프린터를 찾는 중... (N%)",
# finds the printer by its serial number at 10.77.0.61, changes the port and
# goes on to the test print; the question before it names the repair.

KT204_NETDEMO_PORT=IP_10.77.0.21
KT204_NETDEMO_PORT_KEY='HKLM\System\CurrentControlSet\Control\Print\Monitors\Standard TCP/IP Port\Ports\IP_10.77.0.21'

kt204_netdemo_network() {  # STATE
  local tool
  tool=$(dirname "${BASH_SOURCE[0]}")/testnet.sh
  bash "$tool" host-add "$1" lp3500 10.77.0.61 serial=VN3500 mac=02:77:00:00:35:00 model=LP-3500N \
    "deviceid=MFG:Varnelo;CMD:PCL;MDL:LP-3500N;CLS:PRINTER;" &&
    bash "$tool" host-add "$1" lc500 10.77.0.62 serial=VN0500 mac=02:77:00:00:05:00 model=LC-500N \
      "deviceid=MFG:Varnelo;CMD:PCL;MDL:LC-500N;CLS:PRINTER;"
}

kt204_netdemo_plant() {
  kt204_reg_add "$KT204_NETDEMO_PORT_KEY" IPAddress REG_SZ 10.77.0.21 &&
    kt204_reg_add "$KT204_NETDEMO_PORT_KEY" PortNumber REG_DWORD 9100 &&
    kt204_reg_add "$KT204_NETDEMO_PORT_KEY" Protocol REG_DWORD 1 &&
    kt204_reg_add "HKLM\\SOFTWARE\\Varnelo\\KT204\\NetworkPrinters\\$KT204_NETDEMO_PORT" Serial REG_SZ VN3500 &&
    kt204_reg_add "HKLM\\SOFTWARE\\Varnelo\\KT204\\NetworkPrinters\\$KT204_NETDEMO_PORT" MAC REG_SZ 02:77:00:00:35:00 &&
    kt204_reg_add "HKLM\\SOFTWARE\\Varnelo\\KT204\\NetworkPrinters\\$KT204_NETDEMO_PORT" Model REG_SZ LP-3500N
}

kt204_netdemo_port_address() {
  "$KT204_WINE" reg query "$KT204_NETDEMO_PORT_KEY" /v IPAddress 2>/dev/null | tr -d '\r' |
    awk '/IPAddress/ {print $NF}'
}
