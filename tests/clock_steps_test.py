#!/usr/bin/env python3
"""The program's own clock stepped while it runs and between two runs, as a time service or a wrong
time zone steps a venue laptop's: the program runs under libfaketime, whose offset the test changes
between two calls, in Europe/Berlin, with the monotonic clock left alone as a real step leaves it.

- Score History: a waza-ari, the clock back an hour, a second waza-ari, then the program started
  again on a clock two hours back and two more points. The history lists the points last scored
  first, and taking back a waza-ari as the interface does (the first of its kind in that list) takes
  back the last one scored, every time.
- Backups across the night the clocks go back: made before, in and after the repeated hour, their
  names sorted are the order they were made in, and a backup in an ordinary hour keeps its plain name.

    clock_steps_test.py <program>
"""
import datetime
import glob
import http.client
import json
import math
import os
import re
import shutil
import sqlite3
import sys
import tempfile
import time

from program_support import ONE_KUMITE_MATCH, enter_private_network, start_headless

enter_private_network()

PROGRAM = os.path.abspath(sys.argv[1])
START_WITHIN = 60.0  # seconds, for the sanitized build on a loaded machine
FAKETIME = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1") + glob.glob("/usr/lib/faketime/libfaketime.so.1"))


def utc(text):
    return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S").replace(tzinfo=datetime.timezone.utc).timestamp()


class Program:
    """The program under libfaketime: `set_clock` moves its wall clock, from the next call on."""

    def __init__(self, work):
        self.work = work
        self.clock = os.path.join(work, "clock")
        self.runs = 0
        self.process = None
        self.set_offset(0)

    def set_offset(self, seconds):
        # Whole seconds relative to the real clock, which keeps running: the program reads it anew at
        # every call (no cache), as a stepped system clock is read.
        with open(self.clock + ".new", "w") as f:
            f.write(f"{int(seconds):+d}\n")
        os.replace(self.clock + ".new", self.clock)

    def set_clock(self, instant):
        # Never before `instant`: the real clock has run on past the whole second.
        self.set_offset(math.ceil(instant - time.time()))

    def start(self):
        self.runs += 1
        folder = os.path.join(self.work, f"run{self.runs}")
        asan = os.environ.get("ASAN_OPTIONS", "")
        env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"),
                   XDG_DOCUMENTS_DIR=os.path.join(self.work, "Documents"), TZ="Europe/Berlin",
                   LD_PRELOAD=FAKETIME[0], FAKETIME_TIMESTAMP_FILE=self.clock, FAKETIME_NO_CACHE="1",
                   FAKETIME_DONT_FAKE_MONOTONIC="1",
                   # The sanitizer's runtime then comes second in the list of libraries, which it
                   # accepts when told; it works all the same.
                   ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0")
        self.process, self.log, self.port, self.token = start_headless(
            PROGRAM, folder, env, ready=("database ready",), start_within=START_WITHIN, name=f"run {self.runs}")

    def stop(self):
        self.process.terminate()
        if self.process.wait(30) != 0:
            raise SystemExit(f"run {self.runs} exited with {self.process.returncode}")

    def call(self, command, args=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        connection.request("POST", f"/__bridge/invoke/{command}", body=json.dumps(args or {}),
                           headers={"X-Bridge-Token": self.token, "Content-Type": "application/json"})
        response = connection.getresponse()
        text = response.read().decode()
        connection.close()
        if response.status != 200:
            raise SystemExit(f"{command} {args}: {response.status} {text}")
        return json.loads(text) if text else None


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"FAILED: {message}")


def aka_history(program):
    info = program.call("get_kumite_bracket_information", {"bracketId": "m"})
    return info["bracket"]["aka"]


def take_back(program, kind):
    """What the interface's remove button of a kind does: the first entry of that kind in the list."""
    entry = next(e for e in aka_history(program)["scores"] if e["score"] == kind)
    program.call("remove_score", {"bracketId": "aka", "scoreId": entry["id"]})
    return entry


def score_history(program, work):
    real = time.time()
    program.start()
    seed = sqlite3.connect(os.path.join(work, "Documents", "Quorvanel", "database", "quorvaneldb.sqlite"), timeout=10)
    seed.executescript(ONE_KUMITE_MATCH)
    seed.close()
    first = program.call("add_score", {"bracketId": "aka", "score": "wazaari", "time": 10})
    program.set_clock(real - 3600)
    second = program.call("add_score", {"bracketId": "aka", "score": "wazaari", "time": 20})
    program.stop()
    program.set_clock(real - 7200)
    program.start()
    third = program.call("add_score", {"bracketId": "aka", "score": "yuko", "time": 30})
    fourth = program.call("add_score", {"bracketId": "aka", "score": "wazaari", "time": 40})
    scored = [first, second, third, fourth]

    # The steps bit: the stamps run backwards, and the new run's ids sort before the first run's.
    check(second["created_at"] < first["created_at"], f"the step back shows in created_at: {scored}")
    check(third["id"] < first["id"], f"the run on the earlier clock makes smaller ids: {scored}")

    side = aka_history(program)
    check([e["id"] for e in side["scores"]] == [p["id"] for p in reversed(scored)],
          f"Score History lists the last scored first: got {[e['time'] for e in side['scores']]}, "
          f"expected [40, 30, 20, 10]")
    check(side["score"] == 7, f"aka holds 7 points: {side['score']}")
    taken = take_back(program, "wazaari")
    check(taken["time"] == 40, f"aka -2 takes back the waza-ari scored last (at 40): it took the one at {taken['time']}")
    taken = take_back(program, "wazaari")
    check(taken["time"] == 20, f"aka -2 again takes back the one at 20: it took the one at {taken['time']}")
    side = aka_history(program)
    check([e["time"] for e in side["scores"]] == [30, 10], f"left: {[e['time'] for e in side['scores']]}")
    check(side["score"] == 3, f"aka holds 3 points: {side['score']}")


def backups(program, work):
    folder = os.path.join(work, "Documents", "Quorvanel", "database", "backups")
    made = []

    def backup_at(instant):
        program.set_clock(instant)
        before = set(os.listdir(folder)) if os.path.isdir(folder) else set()
        program.call("backup_db")
        new = sorted(set(os.listdir(folder)) - before)
        check(len(new) == 1, f"one new backup: {new}")
        made.extend(new)
        return new[0] if new else ""

    ordinary = backup_at(utc("2025-03-01 13:03:09"))
    check(re.fullmatch(r"2025-03-01_14-03-\d\d\.sqlite", ordinary) is not None,
          f"an ordinary hour keeps the plain local name: {ordinary}")
    # 02:59:20 summer time, then 02:00:03 and 02:00:05 winter time, then 03:00:10.
    for instant in ("2025-10-26 00:59:20", "2025-10-26 01:00:03", "2025-10-26 01:00:05", "2025-10-26 02:00:10"):
        backup_at(utc(instant))
    print("backups in the order made:", made)
    check(sorted(made) == made, f"sorted by name, the backups are in the order made: {sorted(made)}")
    check(re.fullmatch(r"2025-10-26_02-59-\d\d\.sqlite", made[1]) is not None, f"the first time round: {made[1]}")
    for name in made[2:4]:
        check(re.fullmatch(r"2025-10-26_02_UTC\+0100-00-\d\d\.sqlite", name) is not None,
              f"the second time round names its offset: {name}")
    check(re.fullmatch(r"2025-10-26_03-00-\d\d\.sqlite", made[4]) is not None, f"the hour after: {made[4]}")


def main():
    if not FAKETIME:
        raise SystemExit("libfaketime is not installed (Debian package faketime; scripts/setup installs it)")
    work = tempfile.mkdtemp()
    program = Program(work)
    try:
        score_history(program, work)
        backups(program, work)
    finally:
        if program.process and program.process.poll() is None:
            program.stop()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        raise SystemExit(f"{len(failures)} checks failed")
    print("ok")


if __name__ == "__main__":
    main()
