#!/usr/bin/env bash
# A test network of printers made of network namespaces on this machine.
#
#   testnet.sh create STATE            bridge and client namespaces, no printer yet
#   testnet.sh destroy STATE           ends every process of the network, removes it
#   testnet.sh host-add STATE NAME ADDRESS [key=value...]
#                                      a printer host (keys below)
#   testnet.sh host-set STATE NAME key=value...
#                                      changes its description, restarts its agent
#   testnet.sh host-move STATE NAME ADDRESS
#   testnet.sh host-down STATE NAME    its link down: no ping, no SNMP, no TCP
#   testnet.sh host-up STATE NAME
#   testnet.sh host-noprint STATE NAME its print ports closed (ping and SNMP answer)
#   testnet.sh host-print STATE NAME   print ports open again
#   testnet.sh host-del STATE NAME
#   testnet.sh probes STATE NAME       SNMP requests the host received so far
#   testnet.sh env STATE               the client namespace and subnet, as shell lines
#
# STATE is a folder of this run: its name file holds a prefix of our own
# (kt204-XXXXXX) that every namespace name starts with, so several checkouts
# can run networks at once. The subnet 10.77.0.0/24 exists only inside these
# namespaces: the bridge namespace joins the hosts and the client (the side
# where Wine runs, 10.77.0.1), and no namespace has a route out of it.
#
# Host description keys (host-add, host-set): model, deviceid (IEEE 1284 ID),
# serial, mac, descr (sysDescr), devstatus (hrDeviceStatus, 2 running),
# prnstatus (hrPrinterStatus, 3 idle), errorstate (hrPrinterDetectedErrorState,
# two hex digits), supplies (name:level:max,...), broadcast (no: the agent
# leaves broadcast requests unanswered; set when the host is added).
#
# Every step is bounded; a step that fails leaves nothing half made behind it
# when the caller runs destroy (test.sh does, also on failure).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
python=/usr/bin/python3
SUBNET_PREFIX=10.77.0
CLIENT_ADDRESS=$SUBNET_PREFIX.1
SNMPD_PORT=1161

die() { echo "testnet: $*" >&2; exit 1; }

# Waits (at most N tenths of a second) until the command succeeds.
wait_for() {  # tenths command...
  local n=$1 i
  shift
  for ((i = 0; i < n; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

load_state() {  # STATE
  STATE=$1
  [ -f "$STATE/name" ] || die "no network in $STATE (run create first)"
  PREFIX=$(cat "$STATE/name")
  BRIDGE_NS=$PREFIX-br
  CLIENT_NS=$PREFIX-cl
}

in_ns() {  # namespace command...
  local ns=$1
  shift
  timeout 20 ip netns exec "$ns" "$@"
}

# Ends every process of a namespace (ip netns del leaves them running).
end_ns_processes() {  # namespace
  local pids pid i
  pids=$(ip netns pids "$1" 2>/dev/null) || return 0
  [ -n "$pids" ] || return 0
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  for ((i = 0; i < 30; i++)); do
    [ -z "$(ip netns pids "$1" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  for pid in $(ip netns pids "$1" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
}

cmd_create() {
  local state=$1
  mkdir -p "$state"
  if [ -f "$state/name" ]; then
    load_state "$state"
    ip netns list | grep -q "^$BRIDGE_NS\b" && ip netns list | grep -q "^$CLIENT_NS\b" && { cmd_env "$state"; return 0; }
    cmd_destroy "$state"
  fi
  mkdir -p "$state"
  echo "kt204-$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')" >"$state/name"
  load_state "$state"
  mkdir -p "$STATE/hosts"
  ip netns add "$BRIDGE_NS" || die "cannot make namespace $BRIDGE_NS"
  ip netns add "$CLIENT_NS" || die "cannot make namespace $CLIENT_NS"
  in_ns "$BRIDGE_NS" ip link set lo up
  in_ns "$BRIDGE_NS" ip link add br0 type bridge
  in_ns "$BRIDGE_NS" ip link set br0 up
  ip link add eth0 netns "$CLIENT_NS" type veth peer name vcl netns "$BRIDGE_NS" || die "cannot make the client link"
  in_ns "$BRIDGE_NS" ip link set vcl master br0
  in_ns "$BRIDGE_NS" ip link set vcl up
  in_ns "$CLIENT_NS" ip link set lo up
  in_ns "$CLIENT_NS" ip addr add "$CLIENT_ADDRESS/24" brd + dev eth0
  in_ns "$CLIENT_NS" ip link set eth0 up
  cmd_env "$state"
}

cmd_env() {
  load_state "$1"
  echo "KT204_TESTNET_CLIENT_NS=$CLIENT_NS"
  echo "KT204_TESTNET_CLIENT_ADDRESS=$CLIENT_ADDRESS"
  echo "KT204_TESTNET_SUBNET=$SUBNET_PREFIX.0/24"
}

cmd_destroy() {
  local state=$1 ns
  [ -f "$state/name" ] || return 0
  PREFIX=$(cat "$state/name")
  for ns in $(ip netns list | awk '{print $1}' | grep "^$PREFIX-"); do
    end_ns_processes "$ns"
    ip netns del "$ns" 2>/dev/null
  done
  rm -rf "$state"
}

host_ns() { echo "$PREFIX-h-$1"; }
host_dir() { echo "$STATE/hosts/$1"; }

check_name() {
  case $1 in '' | *[!a-z0-9]*) die "a host name is lower-case letters and digits: '$1'" ;; esac
  [ ${#1} -le 8 ] || die "host name too long: $1"
}

check_address() {
  case $1 in "$SUBNET_PREFIX".*) ;; *) die "address outside the test subnet: $1" ;; esac
  local last=${1##*.}
  case $last in '' | *[!0-9]*) die "bad address $1" ;; esac
  [ "$last" -ge 2 ] && [ "$last" -le 254 ] || die "bad address $1"
}

# Reads KEY from the host's description file.
desc() {  # dir key default
  local line
  line=$(grep -m1 "^$2=" "$1/desc" 2>/dev/null) || { echo "$3"; return; }
  echo "${line#*=}"
}

set_desc() {  # dir key=value...
  local dir=$1 pair key
  shift
  touch "$dir/desc"
  for pair in "$@"; do
    key=${pair%%=*}
    [ "$key" != "$pair" ] || die "not key=value: $pair"
    grep -v "^$key=" "$dir/desc" >"$dir/desc.new"
    printf '%s\n' "$pair" >>"$dir/desc.new"
    mv "$dir/desc.new" "$dir/desc"
  done
}

# snmpd's quoting: an override value in double quotes, quotes and
# backslashes escaped.
quoted() { local v=${1//\\/\\\\}; v=${v//\"/\\\"}; printf '"%s"' "$v"; }

write_snmpd_conf() {  # dir
  local dir=$1 model deviceid serial mac descr macHex supplies i entry sname slevel smax
  model=$(desc "$dir" model "LP-1200N")
  deviceid=$(desc "$dir" deviceid "MFG:Varnelo;CMD:PCL;MDL:$model;CLS:PRINTER;")
  serial=$(desc "$dir" serial "VN0000001")
  mac=$(desc "$dir" mac "02:77:00:00:00:01")
  descr=$(desc "$dir" descr "Varnelo $model")
  macHex=0x$(echo "$mac" | tr -d ':')
  {
    echo "agentAddress udp:127.0.0.1:$SNMPD_PORT"
    for i in $PRINTER_VIEW; do echo "view printer included $i"; done
    echo "rocommunity public 127.0.0.1 -V printer"
    echo "override .1.3.6.1.2.1.1.1.0 octet_str $(quoted "$descr")"
    echo "override .1.3.6.1.2.1.1.2.0 object_id .1.3.6.1.4.1.64123.1.204"
    echo "override .1.3.6.1.2.1.1.5.0 octet_str $(quoted "$(basename "$1")")"
    echo "override .1.3.6.1.2.1.2.2.1.6.1 octet_str $macHex"
    echo "override .1.3.6.1.2.1.25.3.2.1.2.1 object_id .1.3.6.1.2.1.25.3.1.5"
    echo "override .1.3.6.1.2.1.25.3.2.1.3.1 octet_str $(quoted "$descr")"
    echo "override .1.3.6.1.2.1.25.3.2.1.5.1 integer $(desc "$dir" devstatus 2)"
    echo "override .1.3.6.1.2.1.25.3.5.1.1.1 integer $(desc "$dir" prnstatus 3)"
    echo "override .1.3.6.1.2.1.25.3.5.1.2.1 octet_str 0x$(desc "$dir" errorstate 00)"
    echo "override .1.3.6.1.2.1.43.5.1.1.17.1 octet_str $(quoted "$serial")"
    supplies=$(desc "$dir" supplies "black toner:80:100")
    i=0
    IFS=',' read -r -a entries <<<"$supplies"
    for entry in "${entries[@]}"; do
      i=$((i + 1))
      IFS=':' read -r sname slevel smax <<<"$entry"
      echo "override .1.3.6.1.2.1.43.11.1.1.6.1.$i octet_str $(quoted "$sname")"
      echo "override .1.3.6.1.2.1.43.11.1.1.8.1.$i integer ${smax:-100}"
      echo "override .1.3.6.1.2.1.43.11.1.1.9.1.$i integer ${slevel:-0}"
    done
    echo "override .1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1 octet_str $(quoted "$deviceid")"
  } >"$dir/snmpd.conf"
}

# The agent serves only what its configuration names: the host-resources
# modules of the build machine are left out (their device table would hold
# its processors and disks), and the community sees only a printer's view.
SNMPD_MODULES=-hr_system,hr_device,hr_storage,hr_filesys,hr_swrun,hr_swinst,hr_disk,hr_network,hr_proc,hr_print,hr_other
PRINTER_VIEW=".1.3.6.1.2.1.1.1 .1.3.6.1.2.1.1.2 .1.3.6.1.2.1.1.5 .1.3.6.1.2.1.2.2.1.6.1 .1.3.6.1.2.1.25.3.2.1.2.1
.1.3.6.1.2.1.25.3.2.1.3.1 .1.3.6.1.2.1.25.3.2.1.5.1 .1.3.6.1.2.1.25.3.5.1 .1.3.6.1.2.1.43 .1.3.6.1.4.1.2699.1.2"

start_snmpd() {  # name
  local dir ns
  dir=$(host_dir "$1")
  ns=$(host_ns "$1")
  write_snmpd_conf "$dir"
  mkdir -p "$dir/persist"
  SNMP_PERSISTENT_DIR=$dir/persist MIBS= in_ns "$ns" /usr/sbin/snmpd -C -c "$dir/snmpd.conf" -p "$dir/snmpd.pid" \
    -Lf "$dir/snmpd.log" -I "$SNMPD_MODULES" || die "snmpd of $1 did not start"
  wait_for 100 in_ns "$ns" snmpget -v2c -c public -t 0.2 -r 0 127.0.0.1:$SNMPD_PORT .1.3.6.1.2.1.1.1.0 ||
    die "snmpd of $1 does not answer"
}

stop_pidfile() {  # pidfile
  local pid i
  [ -f "$1" ] || return 0
  pid=$(cat "$1")
  rm -f "$1"
  case $pid in '' | *[!0-9]*) return 0 ;; esac
  kill "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 30; i++)); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null
}

start_print_ports() {  # name
  local dir ns
  dir=$(host_dir "$1")
  ns=$(host_ns "$1")
  rm -f "$dir/received/ready"
  ip netns exec "$ns" setsid "$python" "$here/hostd.py" raw "$dir/received" 9100 515 >>"$dir/raw.log" 2>&1 &
  echo $! >"$dir/raw.pid"
  wait_for 100 test -f "$dir/received/ready" || die "the print ports of $1 did not open"
}

cmd_host_add() {  # state name address key=value...
  load_state "$1"
  local name=$2 address=$3 dir ns mac
  shift 3
  check_name "$name"
  check_address "$address"
  dir=$(host_dir "$name")
  ns=$(host_ns "$name")
  [ ! -d "$dir" ] || cmd_host_del "$STATE" "$name"
  mkdir -p "$dir/received"
  # A MAC address of its own unless the description gives one.
  set_desc "$dir" "mac=$(printf '02:77:00:00:00:%02x' "${address##*.}")" "$@"
  echo "$address" >"$dir/address"
  ip netns add "$ns" || die "cannot make namespace $ns"
  ip link add eth0 netns "$ns" type veth peer name "v$name" netns "$BRIDGE_NS" || die "cannot make the link of $name"
  in_ns "$BRIDGE_NS" ip link set "v$name" master br0
  in_ns "$BRIDGE_NS" ip link set "v$name" up
  in_ns "$ns" ip link set lo up
  mac=$(desc "$dir" mac "")
  [ -z "$mac" ] || in_ns "$ns" ip link set eth0 address "$mac"
  in_ns "$ns" ip addr add "$address/24" brd + dev eth0
  in_ns "$ns" ip link set eth0 up
  start_snmpd "$name"
  : >"$dir/relay.log"
  local broadcast=""
  [ "$(desc "$dir" broadcast yes)" = no ] && broadcast=nobroadcast
  ip netns exec "$ns" setsid "$python" "$here/hostd.py" relay "$dir/relay.log" $SNMPD_PORT $broadcast >>"$dir/relay.err" 2>&1 &
  echo $! >"$dir/relay.pid"
  wait_for 100 grep -q '^ready' "$dir/relay.log" || die "the relay of $name did not start"
  start_print_ports "$name"
}

host_loaded() {  # state name
  load_state "$1"
  check_name "$2"
  [ -d "$(host_dir "$2")" ] || die "no host $2"
}

cmd_host_set() {
  host_loaded "$1" "$2"
  local name=$2 dir
  dir=$(host_dir "$name")
  shift 2
  set_desc "$dir" "$@"
  stop_pidfile "$dir/snmpd.pid"
  start_snmpd "$name"
}

# The old address goes first: adding the new one first and then deleting the
# old one in the same subnet would remove both.
cmd_host_move() {
  host_loaded "$1" "$2"
  check_address "$3"
  local dir ns
  dir=$(host_dir "$2")
  ns=$(host_ns "$2")
  in_ns "$ns" ip addr flush dev eth0
  in_ns "$ns" ip addr add "$3/24" brd + dev eth0
  echo "$3" >"$dir/address"
}

cmd_host_down() { host_loaded "$1" "$2"; in_ns "$BRIDGE_NS" ip link set "v$2" down; }
# Up again once its bridge port forwards and its own link has carrier.
cmd_host_up() {
  host_loaded "$1" "$2"
  in_ns "$BRIDGE_NS" ip link set "v$2" up
  wait_for 100 sh -c "ip netns exec '$BRIDGE_NS' bridge link show dev 'v$2' | grep -q 'state forwarding'" ||
    die "the bridge port of $2 does not forward"
  wait_for 100 sh -c "ip netns exec '$(host_ns "$2")' cat /sys/class/net/eth0/operstate | grep -q up" ||
    die "the link of $2 does not come up"
}
cmd_host_noprint() { host_loaded "$1" "$2"; stop_pidfile "$(host_dir "$2")/raw.pid"; }
cmd_host_print() {
  host_loaded "$1" "$2"
  [ -f "$(host_dir "$2")/raw.pid" ] || start_print_ports "$2"
}

cmd_host_del() {
  host_loaded "$1" "$2"
  local ns
  ns=$(host_ns "$2")
  end_ns_processes "$ns"
  ip netns del "$ns" 2>/dev/null
  rm -rf "$(host_dir "$2")"
}

cmd_probes() { host_loaded "$1" "$2"; grep -c ' request from ' "$(host_dir "$2")/relay.log"; }

[ $# -ge 2 ] || { sed -n '2,20p' "$0"; exit 2; }
command=$1
shift
case $command in
  create) cmd_create "$@" ;;
  destroy) cmd_destroy "$@" ;;
  env) cmd_env "$@" ;;
  host-add) cmd_host_add "$@" ;;
  host-set) cmd_host_set "$@" ;;
  host-move) cmd_host_move "$@" ;;
  host-down) cmd_host_down "$@" ;;
  host-up) cmd_host_up "$@" ;;
  host-noprint) cmd_host_noprint "$@" ;;
  host-print) cmd_host_print "$@" ;;
  host-del) cmd_host_del "$@" ;;
  probes) cmd_probes "$@" ;;
  *) die "unknown command $command" ;;
esac
