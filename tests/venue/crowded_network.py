#!/usr/bin/env python3
"""One device on the venue network holds far more connections than it may, dripping its headers or
its bodies, while a jury phone on another address loads its page and posts scores and the desk calls
the bridge. Prints what each got; exits 1 when the phone or the bridge went unanswered.

    crowded_network.py <bridge port> <window token> <venue port> <connections> <seconds per attack>
"""
import json
import resource
import statistics
import sys
import threading
import time

import venue_devices

ATTACKER = "127.0.0.2"
PHONE = "127.0.0.3"
ANSWER_WITHIN = 5.0  # seconds: what counts as answered at all
QUICK = 2.0  # seconds: what a phone's user would call prompt

bridge_port, token, venue_port, connections, seconds = (
    int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def bridge_call(command, arguments=None):
    return venue_devices.bridge_call(bridge_port, token, command, ANSWER_WITHIN, arguments)


def phone_request(method, path, body=None, headers=None, decided=False):
    return venue_devices.phone_request(venue_port, PHONE, method, path, ANSWER_WITHIN, body, headers, decided)


status, key = bridge_call("get_jury_key", {"jury": 1})
assert status == 200, f"the jury key: {status} {key!r}"
key = json.loads(key)


def attack(kind, stop):
    """Opens `connections` connections from one address and keeps each dripping until `stop`."""
    held = venue_devices.open_connections(ATTACKER, venue_port, connections)
    head = (b"GET /jury HTTP/1.1\r\nHost: venue\r\n" if kind == "header"
            else b"PUT /stream HTTP/1.1\r\nHost: venue\r\nContent-Length: 8192\r\n\r\n")
    drip = b"X-Drip: y\r\n" if kind == "header" else b"a"
    first = True
    while not stop.is_set():
        for s in held:
            try:
                s.send(head if first else drip)
            except OSError:
                pass
        first = False
        stop.wait(1.0)
    for s in held:
        s.close()


def run(kind):
    stop = threading.Event()
    attacker = threading.Thread(target=attack, args=(kind, stop))
    attacker.start()
    time.sleep(1.0)  # the crowd is in place
    pages, posts, calls = [], [], []

    def timed(results, f):
        start = time.monotonic()
        try:
            ok = f() == 200
        except OSError:
            ok = False
        results.append((ok, time.monotonic() - start))

    end = time.monotonic() + seconds
    bridge_next = time.monotonic()
    while time.monotonic() < end:
        timed(pages, lambda: phone_request("GET", f"/jury?jury=1&key={key}"))
        timed(posts, lambda: phone_request("PUT", "/jury", json.dumps({"jury": 1, "score": 85}),
                                           {"Content-Type": "application/json", "X-Jury-Key": key}, True))
        if time.monotonic() >= bridge_next:
            timed(calls, lambda: bridge_call("get_jury_key", {"jury": 1})[0])
            bridge_next = time.monotonic() + 0.5
        time.sleep(0.2)
    stop.set()
    attacker.join()

    def figures(results):
        answered = [t for ok, t in results if ok]
        quick = sum(1 for t in answered if t <= QUICK)
        median = statistics.median(answered) * 1000 if answered else float("nan")
        return len(answered), quick, len(results), median

    failed = False
    for name, results in (("page loads", pages), ("score posts", posts), ("bridge calls", calls)):
        answered, quick, total, median = figures(results)
        print(f"{kind} attack, {connections} connections: {name}: {answered} of {total} answered, "
              f"{quick} within {QUICK:.0f} s, median {median:.1f} ms")
        failed = failed or answered != total
    return failed


failed = run("header")
failed = run("body") or failed
sys.exit(1 if failed else 0)
