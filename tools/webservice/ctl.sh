#!/usr/bin/env bash
# Starts, stops and checks the reference web service in the background.
#
#   tools/webservice/ctl.sh start DIR [server options...]
#   tools/webservice/ctl.sh stop DIR
#   tools/webservice/ctl.sh status DIR
#
# DIR receives webservice.pid, webservice.log (the server's output) and
# webservice.json (its URLs, written once it listens). start returns when the
# admin health check answers (at most 20 s) and prints the ready line.
set -u
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3

usage() {
  echo "usage: $0 start DIR [server options...] | stop DIR | status DIR" >&2
  exit 2
}

[ $# -ge 2 ] || usage
cmd=$1
dir=$2
shift 2
pidfile=$dir/webservice.pid
logfile=$dir/webservice.log
readyfile=$dir/webservice.json

# The pid of our server from DIR, when that process still runs server.py.
our_pid() {
  [ -f "$pidfile" ] || return 1
  local pid
  pid=$(cat "$pidfile" 2>/dev/null) || return 1
  case $pid in '' | *[!0-9]*) return 1 ;; esac
  [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q "webservice/server.py" || return 1
  echo "$pid"
}

# Asks the admin health check named in the ready file; 0 when it answers.
healthy() {
  [ -f "$readyfile" ] || return 1
  "$python" - "$readyfile" <<'EOF' >/dev/null 2>&1
import json, sys, urllib.request
admin = json.load(open(sys.argv[1]))["admin"]
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
with opener.open(admin + "admin/health", timeout=2) as r:
    sys.exit(0 if json.load(r).get("ok") else 1)
EOF
}

case $cmd in
  start)
    mkdir -p "$dir"
    if pid=$(our_pid); then
      echo "webservice already running (pid $pid)"
      exit 0
    fi
    rm -f "$readyfile" "$pidfile"
    nohup "$python" "$here/server.py" --ready-file "$readyfile" "$@" >"$logfile" 2>&1 </dev/null &
    pid=$!
    echo "$pid" >"$pidfile"
    for _ in $(seq 1 100); do
      if ! kill -0 "$pid" 2>/dev/null; then
        echo "webservice failed to start; its log ($logfile):" >&2
        cat "$logfile" >&2
        rm -f "$pidfile"
        exit 1
      fi
      if healthy; then
        grep -m1 "^webservice ready" "$logfile" || echo "webservice ready (pid $pid)"
        exit 0
      fi
      sleep 0.2
    done
    echo "webservice did not answer its health check within 20 s; stopping it" >&2
    kill -TERM "$pid" 2>/dev/null
    exit 1
    ;;
  stop)
    if ! pid=$(our_pid); then
      echo "webservice not running"
      rm -f "$pidfile"
      exit 0
    fi
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "webservice did not stop within 10 s; killing pid $pid" >&2
      kill -KILL "$pid" 2>/dev/null
    fi
    rm -f "$pidfile" "$readyfile"
    echo "webservice stopped"
    ;;
  status)
    if pid=$(our_pid) && healthy; then
      echo "webservice running (pid $pid)"
      exit 0
    fi
    echo "webservice not running"
    exit 1
    ;;
  *)
    usage
    ;;
esac
