#!/usr/bin/env python3
"""Opens kept-alive connections to the venue server as pages do between their polls: each sends one
whole "GET /jury HTTP/1.1" with keep-alive, reads the answer, then stays open and idle. The
connections come from several loopback addresses, fewer on each than the server's cap for one
address. Prints "ready <open> <statuses>" once all are idle, then holds them for <seconds> (or until
killed) and prints how many the server had closed by then.

    idle_clients.py <venue port> <connections> <seconds to hold> [addresses, default 5]
"""
import collections
import http.client
import resource
import sys
import time

port, count, hold = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
addresses = [f"127.0.0.{10 + i}" for i in range(int(sys.argv[4]) if len(sys.argv) > 4 else 5)]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

held, statuses = [], collections.Counter()
for i in range(count):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5, source_address=(addresses[i % len(addresses)], 0))
    c.request("GET", "/jury", headers={"Connection": "keep-alive"})
    r = c.getresponse()
    r.read()
    statuses[r.status] += 1
    if r.will_close:
        statuses["closed by the server"] += 1
    held.append(c)
print("ready", len(held), dict(statuses), flush=True)

end = time.monotonic() + hold
while time.monotonic() < end:
    time.sleep(0.5)
# A socket the server closed reads as an end of file at once; an open one has nothing to read.
closed = 0
for c in held:
    c.sock.setblocking(False)
    try:
        closed += c.sock.recv(1) == b""
    except BlockingIOError:
        pass
print("closed by the server while idle:", closed, flush=True)
