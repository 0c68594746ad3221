#!/usr/bin/env python3
"""A jury phone and the desk while the venue server is under a crowd: the phone (its own address)
loads "/jury?jury=1&key=<key>" and posts a score ("PUT /jury", X-Jury-Key, {"jury":1,"score":85})
every 200-250 ms, each on a new connection with a 2 s timeout; the desk calls the bridge every
500 ms (POST /__bridge/invoke/get_jury_key) on a thread of its own. A score post counts as answered
when the desk gave its decision (stored, or refused with a reason: with no operator window open the
desk refuses every score). Prints, for each, how many were answered 200 within the timeout, of how many, the share and the median time. SIGTERM ends the run
early (the crowd has left) and still prints the figures.

    jury_phone.py <bridge port> <window token> <venue port> <seconds> [phone address, default 127.0.0.3]
"""
import json
import os
import random
import signal
import statistics
import sys
import threading
import time

# The phone and the desk are the crowd test's own.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "venue"))
import venue_devices  # noqa: E402

TIMEOUT = 2.0

bridge_port, token, venue_port, seconds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
phone = sys.argv[5] if len(sys.argv) > 5 else "127.0.0.3"


def bridge_call(command, arguments=None):
    return venue_devices.bridge_call(bridge_port, token, command, TIMEOUT, arguments)


def phone_request(method, path, body=None, headers=None, decided=False):
    return venue_devices.phone_request(venue_port, phone, method, path, TIMEOUT, body, headers, decided)


def timed(results, f):
    """Appends (answered 200 within the timeout, seconds taken, what came) to `results`."""
    start = time.monotonic()
    try:
        got = f()
    except OSError as e:  # a timeout included
        got = type(e).__name__
    taken = time.monotonic() - start
    results.append((got == 200 and taken <= TIMEOUT, taken, got))


status, key = bridge_call("get_jury_key", {"jury": 1})
assert status == 200, f"the jury key: {status} {key!r}"
key = json.loads(key)

end = time.monotonic() + seconds
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
pages, posts, calls = [], [], []


def running():
    return time.monotonic() < end and not stop.is_set()


def desk():
    while running():
        timed(calls, lambda: bridge_call("get_jury_key", {"jury": 1})[0])
        stop.wait(0.5)


desk_thread = threading.Thread(target=desk)
desk_thread.start()
score = json.dumps({"jury": 1, "score": 85})
while running():
    timed(pages, lambda: phone_request("GET", f"/jury?jury=1&key={key}"))
    timed(posts, lambda: phone_request("PUT", "/jury", score,
                                       {"Content-Type": "application/json", "X-Jury-Key": key}, decided=True))
    stop.wait(random.uniform(0.2, 0.25))
desk_thread.join()

for name, results in (("phone page loads", pages), ("phone score posts", posts), ("bridge calls", calls)):
    answered = [t for ok, t, _ in results if ok]
    median = f"{statistics.median(answered) * 1000:.1f} ms" if answered else "n/a"
    worst = f"{max(answered) * 1000:.1f} ms" if answered else "n/a"
    share = 100 * len(answered) / len(results) if results else float("nan")
    missed = sorted({str(got) for ok, _, got in results if not ok})
    print(f"{name}: {len(answered)} of {len(results)} answered within {TIMEOUT:.0f} s ({share:.1f} %), "
          f"median {median}, slowest {worst}" + (f"; the rest: {', '.join(missed)}" if missed else ""), flush=True)
