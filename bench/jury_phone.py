#!/usr/bin/env python3
"""A jury phone and the desk while the venue server is under a crowd: the phone (its own address)
loads "/jury?jury=1&key=<key>" and posts a score ("PUT /jury", X-Jury-Key, {"jury":1,"score":85})
every 200-250 ms, each on a new connection with a 2 s timeout; the desk, on a thread of its own,
every 500 ms calls the bridge (POST /__bridge/invoke/get_jury_key) and presses a score as the
operator window's kata score table does (update_score for jury 2 on the AKA side of a kata match
seeded first: a database write under the desk's lock). A score post counts as answered when the
desk gave its decision (stored, or refused with a reason: with no operator window open the desk
refuses every score at once). Prints, for each, how many were answered 200 within the timeout, of
how many, the share, the median and the slowest. SIGTERM ends the run early (the crowd has left)
and still prints the figures.

    jury_phone.py <bridge port> <window token> <venue port> <seconds> [phone address, default 127.0.0.3]
                  [seconds at the start not counted, default 0]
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
uncounted = float(sys.argv[6]) if len(sys.argv) > 6 else 0.0


def bridge_call(command, arguments=None):
    return venue_devices.bridge_call(bridge_port, token, command, TIMEOUT, arguments)


def phone_request(method, path, body=None, headers=None, decided=False):
    return venue_devices.phone_request(venue_port, phone, method, path, TIMEOUT, body, headers, decided)


def timed(results, f):
    """Appends (answered 200 within the timeout, seconds taken, what came) to `results`, past the
    uncounted start."""
    start = time.monotonic()
    counted = start >= counted_from
    try:
        got = f()
    except OSError as e:  # a timeout included
        got = type(e).__name__
    taken = time.monotonic() - start
    if counted:
        results.append((got == 200 and taken <= TIMEOUT, taken, got))


def bridge_ok(command, arguments):
    status, body = bridge_call(command, arguments)
    assert status == 200, f"{command}: {status} {body!r}"
    return json.loads(body) if body else None


# Jury 1's key; a program of one key for every jury takes no argument.
status, key = bridge_call("get_jury_key", {"jury": 1})
key_arguments = {"jury": 1} if status == 200 else {}
key = bridge_ok("get_jury_key", key_arguments)

# A kata class of one pool: match 1 is node kp-2, its AKA side kp-4 (the e2e jury scenarios' own).
created = "2025-03-01T09:00:00"
event_class = {"id": 30, "event_id": 1, "name": "Kata Open", "type_": "kata", "category": "single",
               "sub_category": "senior", "botb": False, "checksum": "c30", "drawn_at": created,
               "referchange_mode": "multiple", "downloaded_at": created, "tournament_system": "referchange"}
brackets = [{"id": f"kp-{i}", "parent_id": f"kp-{i // 2}" if i > 1 else None,
             "lft_uuid": f"kp-{2 * i}" if i < 4 else None, "rgt_uuid": f"kp-{2 * i + 1}" if i < 4 else None,
             "match_num": (3 if i == 1 else i - 1) if i < 4 else None, "kata_tournament_id": "kp", "kata": None,
             "status": None, "total_score": None, "type_": "athlete", "athlete_id": 200 + i if i >= 4 else None,
             "athlete_name": f"Performer {i}" if i >= 4 else None, "athlete_nickname": None,
             "athlete_school": f"Dojo {i}" if i >= 4 else None, "athlete_contingent": "South" if i >= 4 else None,
             "contingent_team_id": None, "scoring_mode": "number", "scores": [], "team": None} for i in range(1, 8)]
bridge_ok("save_event", {"event": {"id": 1, "name": "Open", "tournament_system": "referchange", "game_rule": "2023",
                                   "created_at": created, "updated_at": None}, "eventClasses": [event_class]})
bridge_ok("save_event_class_brackets", {"data": {"event_class": event_class, "data": {"type": "Kata", "data": [
    {"id": "kp", "event_class_id": 30, "pool": 0, "finalized": False, "checksum": "ck", "brackets": brackets}]},
    "teams": None, "medals": []}, "overwrite": True})
# The window sends its panel's jury count; a program from before that key takes the press without it.
press = {"bracketId": "kp-4", "jury": 2, "score": 8.5, "juries": 5}
if bridge_call("update_score", press)[0] != 200:
    del press["juries"]
    bridge_ok("update_score", press)

counted_from = time.monotonic() + uncounted
end = time.monotonic() + seconds
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
pages, posts, calls, presses = [], [], [], []


def running():
    return time.monotonic() < end and not stop.is_set()


def desk():
    tenths = 50
    while running():
        timed(calls, lambda: bridge_call("get_jury_key", key_arguments)[0])
        # A value other than the one before, as a press that changes the cell.
        tenths = 50 + (tenths - 49) % 50
        timed(presses, lambda: bridge_call("update_score", {**press, "score": tenths / 10})[0])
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

for name, results in (("phone page loads", pages), ("phone score posts", posts), ("bridge calls", calls),
                         ("operator score presses", presses)):
    answered = [t for ok, t, _ in results if ok]
    median = f"{statistics.median(answered) * 1000:.1f} ms" if answered else "n/a"
    worst = f"{max(answered) * 1000:.1f} ms" if answered else "n/a"
    share = 100 * len(answered) / len(results) if results else float("nan")
    missed = sorted({str(got) for ok, _, got in results if not ok})
    print(f"{name}: {len(answered)} of {len(results)} answered within {TIMEOUT:.0f} s ({share:.1f} %), "
          f"median {median}, slowest {worst}" + (f"; the rest: {', '.join(missed)}" if missed else ""), flush=True)
