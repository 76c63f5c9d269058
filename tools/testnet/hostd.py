#!/usr/bin/python3
"""The two small servers of a test printer host, besides its snmpd.

  hostd.py relay LOG SNMPD_PORT [nobroadcast]
      Listens on UDP port 161 of every address of the host (the host's own
      address, the subnet broadcast and 255.255.255.255 alike), hands each
      request to the host's snmpd on 127.0.0.1:SNMPD_PORT and sends the
      answer back from the host's address. snmpd cannot answer a request
      sent to a broadcast address itself (it answers from that address and
      the send fails); real printers do. Every request is one line in LOG
      (time, source, destination), so tests can count the probes. With
      "nobroadcast" a request sent to a broadcast address is logged and
      left unanswered (printers whose agent ignores broadcasts).

  hostd.py raw FOLDER PORT...
      Accepts TCP connections on each PORT (9100 raw, 515 LPR) and stores
      what each connection sent as FOLDER/PORT-N.bin, written under another
      name and renamed when the connection ends, so a file appears whole.

Standard library only; both run until they are killed.
"""
import os
import select
import socket
import sys
import threading
import time

# Linux value; Python 3.11 does not name it.
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)


def relay(log_path, snmpd_port, answer_broadcasts=True):
    front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    front.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    front.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    # IP_PKTINFO tells which address a request was sent to.
    front.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    front.bind(("0.0.0.0", 161))
    back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    back.bind(("127.0.0.1", 0))
    log = open(log_path, "a", buffering=1)
    log.write("ready\n")
    while True:
        data, ancillary, _flags, source = front.recvmsg(65535, socket.CMSG_SPACE(12))
        destination = "?"
        for level, kind, value in ancillary:
            if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(value) >= 12:
                destination = socket.inet_ntoa(value[8:12])
        log.write("%.6f request from %s:%d to %s bytes %d\n" % (time.time(), source[0], source[1], destination,
                                                               len(data)))
        if not answer_broadcasts and (destination == "255.255.255.255" or destination.endswith(".255")):
            continue
        # Drop any late answer of an earlier request.
        while select.select([back], [], [], 0)[0]:
            back.recv(65535)
        back.sendto(data, ("127.0.0.1", snmpd_port))
        if select.select([back], [], [], 1.0)[0]:
            answer = back.recv(65535)
            # A socket bound to the wildcard address answers from the
            # host's own address, also for a broadcast request.
            front.sendto(answer, source)
            log.write("%.6f answered %s bytes %d\n" % (time.time(), source[0], len(answer)))


def raw(folder, ports):
    os.makedirs(folder, exist_ok=True)
    counter = [0]
    lock = threading.Lock()

    def serve(connection, port):
        with lock:
            counter[0] += 1
            n = counter[0]
        partial = os.path.join(folder, ".%d-%d.part" % (port, n))
        with open(partial, "wb") as out:
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                out.write(chunk)
        connection.close()
        os.rename(partial, os.path.join(folder, "%d-%d.bin" % (port, n)))

    listeners = []
    for port in ports:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("0.0.0.0", port))
        s.listen(8)
        listeners.append((s, port))
    open(os.path.join(folder, "ready"), "w").close()
    while True:
        ready, _, _ = select.select([s for s, _ in listeners], [], [])
        for s, port in listeners:
            if s in ready:
                connection, _ = s.accept()
                threading.Thread(target=serve, args=(connection, port), daemon=True).start()


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "relay":
        relay(sys.argv[2], int(sys.argv[3]), not (len(sys.argv) > 4 and sys.argv[4] == "nobroadcast"))
    elif len(sys.argv) >= 4 and sys.argv[1] == "raw":
        raw(sys.argv[2], [int(p) for p in sys.argv[3:]])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
