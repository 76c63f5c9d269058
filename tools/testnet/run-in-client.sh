#!/usr/bin/env bash
# Runs a command with a test network of its own (testnet.sh): makes the
# network in STATE, runs the command inside the network's client namespace
# and removes the network afterwards, also when the command fails or the run
# is interrupted. Wine makes its sockets in the wineserver's namespace, so
# the command starts its wineserver (and everything else) in there; loopback
# is up in that namespace, so services on loopback work as before.
#
#   run-in-client.sh STATE command [arguments...]
#
# The command finds the network through KT204_TESTNET (STATE) and
# KT204_TESTNET_TOOL (the Unix path of testnet.sh).
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
[ $# -ge 2 ] || { echo "usage: $0 STATE command [arguments...]" >&2; exit 2; }
state=$1
shift
bash "$here/testnet.sh" destroy "$state"
trap 'bash "$here/testnet.sh" destroy "$state"' EXIT
trap 'exit 130' INT TERM
lines=$(bash "$here/testnet.sh" create "$state") || { echo "run-in-client: no test network" >&2; exit 1; }
eval "$lines"
KT204_TESTNET=$state KT204_TESTNET_TOOL=$here/testnet.sh \
  nsenter --net="/run/netns/$KT204_TESTNET_CLIENT_NS" "$@"
