#!/usr/bin/env python3
"""Two copies of the program on one Documents folder, scoring at once: a few page clients of each
press points on the same match as fast as they are answered. Every press must be answered 200 and
be in the database, and the points must add up: a copy whose command meets the other's write lock
waits for it instead of refusing the press.

    two_copies_test.py <program> [presses per client]
"""
import http.client
import json
import os
import shutil
import signal
import sqlite3
import sys
import tempfile
import threading
import time

from program_support import ONE_KUMITE_MATCH, enter_private_network, read_text, start_headless

# Port 8080 as in the product, inside a private network namespace where one can be made: the second
# copy only retries the venue port, and its commands run all the same.
enter_private_network()

PROGRAM = os.path.abspath(sys.argv[1])
PRESSES = int(sys.argv[2]) if len(sys.argv) > 2 else 50
CLIENTS_PER_COPY = 2
START_WITHIN = 60.0  # seconds, for the sanitized build on a loaded machine
CALL_TIMEOUT = 30.0


def start(work, name):
    folder = os.path.join(work, name)
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "data"),
               XDG_DOCUMENTS_DIR=os.path.join(work, "Documents"))
    return start_headless(PROGRAM, folder, env, ready=("database ready",), start_within=START_WITHIN, name=name)


class Presser(threading.Thread):
    """Presses a point on one side, one call after another, and keeps every answer."""

    def __init__(self, port, token, side):
        super().__init__(daemon=True)
        self.port, self.token, self.side = port, token, side
        self.answers = []  # (status, body, seconds)

    def run(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=CALL_TIMEOUT)
        body = json.dumps({"bracketId": self.side, "score": "yuko", "time": 1})
        for _ in range(PRESSES):
            began = time.monotonic()
            try:
                connection.request("POST", "/__bridge/invoke/add_score", body=body,
                                   headers={"X-Bridge-Token": self.token, "Content-Type": "application/json"})
                response = connection.getresponse()
                text = response.read().decode()
                self.answers.append((response.status, text, time.monotonic() - began))
            except (OSError, http.client.HTTPException) as e:
                self.answers.append((0, str(e), time.monotonic() - began))
                connection.close()
                connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=CALL_TIMEOUT)


def main():
    work = tempfile.mkdtemp()
    copies = []
    try:
        copies.append(start(work, "first"))
        database = os.path.join(work, "Documents", "Quorvanel", "database", "quorvaneldb.sqlite")
        seed = sqlite3.connect(database, timeout=10)
        seed.executescript(ONE_KUMITE_MATCH)
        seed.close()
        copies.append(start(work, "second"))

        pressers = [Presser(port, token, side)
                    for _, _, port, token in copies
                    for side in ("aka", "ao")[:CLIENTS_PER_COPY]]
        for p in pressers:
            p.start()
        for p in pressers:
            p.join(PRESSES * CALL_TIMEOUT)

        sent = sum(len(p.answers) for p in pressers)
        answered = sum(1 for p in pressers for status, _, _ in p.answers if status == 200)
        refusals = sorted({body for p in pressers for status, body, _ in p.answers if status != 200})
        slowest = max((seconds for p in pressers for _, _, seconds in p.answers), default=0)
        check = sqlite3.connect(database, timeout=10)
        stored = check.execute("SELECT count(*) FROM kumite_score_histories").fetchone()[0]
        totals = dict(check.execute("SELECT id, ifnull(score, 0) FROM kumite_brackets WHERE id IN ('aka', 'ao')"))
        check.close()
        print(f"{answered} of {sent} presses answered 200, {stored} stored; slowest answer {slowest * 1000:.0f} ms")
        faults = []
        if sent != len(pressers) * PRESSES:
            faults.append(f"only {sent} presses were sent")
        if answered != sent:
            faults.append(f"{sent - answered} presses refused: {refusals[:3]}")
        if stored != answered:
            faults.append(f"{answered} presses answered 200, {stored} stored")
        # A yuko is worth one point; each side was pressed by one client of each copy.
        expected = {side: 2 * PRESSES for side in ("aka", "ao")[:CLIENTS_PER_COPY]}
        if totals != expected:
            faults.append(f"the sides' totals are {totals}, expected {expected}")
        for process, _, _, _ in copies:
            process.send_signal(signal.SIGINT)
        for name, (process, log, _, _) in zip(("first", "second"), copies):
            code = process.wait(30)
            if code != 0:
                faults.append(f"the {name} copy exited with {code}:\n{read_text(log)[-2000:]}")
        copies = []
        if faults:
            raise SystemExit("\n".join(faults))
        print("ok")
    finally:
        for process, _, _, _ in copies:
            process.kill()
            process.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
