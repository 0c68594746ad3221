#!/usr/bin/env python3
"""The program stopped by SIGTERM while the windows write: round after round, a few page clients
write web storage and the interface's stores with increasing values (and call a database command,
so that commands wait behind the database lock) as the signal comes. Each round must end with exit
code 0, every write answered 200 must be in its file, no temporary file may be left beside those
files, and nothing may be written to the working folder.

    exit_during_writes_test.py <program> [rounds]
"""
import http.client
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from program_support import enter_private_network, read_text, start_headless

# Port 8080 as in the product, inside a private network namespace where one can be made.
enter_private_network()

PROGRAM = os.path.abspath(sys.argv[1])
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 12
WEB_STORAGE_WRITERS = 4
STORE_WRITERS = 4
COMMAND_CALLERS = 2
START_WITHIN = 60.0  # seconds, for the sanitized build on a loaded machine
EXIT_WITHIN = 30.0  # the serving layer gives running calls a few seconds; far more is a hang
CALL_TIMEOUT = 15.0
IDENTIFIER = "com.quorvanel.app"


class Client(threading.Thread):
    """One page's calls, one after another on a kept-alive connection, until the program has gone.
    `answered` is the newest value answered 200; `sent` the newest value sent at all."""

    def __init__(self, port, token, path, body_of):
        super().__init__(daemon=True)
        self.port, self.token, self.path, self.body_of = port, token, path, body_of
        self.answered = 0
        self.sent = 0
        self.statuses = {}
        self.gone = threading.Event()

    def run(self):
        connection = None
        value = 0
        while True:
            value += 1
            try:
                if connection is None:
                    connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=CALL_TIMEOUT)
                self.sent = value
                connection.request("POST", self.path, body=json.dumps(self.body_of(value)),
                                   headers={"X-Bridge-Token": self.token, "Content-Type": "application/json"})
                response = connection.getresponse()
                response.read()
                self.statuses[response.status] = self.statuses.get(response.status, 0) + 1
                if response.status == 200:
                    self.answered = value
                if response.will_close:
                    connection.close()
                    connection = None
            except ConnectionRefusedError:
                break  # the bridge no longer listens: the program is ending
            except (OSError, http.client.HTTPException):
                # Cut off by the exit, or a call the program dropped: never counted as answered.
                if connection is not None:
                    connection.close()
                connection = None
                time.sleep(0.01)
        self.gone.set()


def start(work):
    # An empty working folder of its own: whatever appears in it was written where nothing should be.
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_DOCUMENTS_DIR=os.path.join(work, "Documents"))
    return start_headless(PROGRAM, work, env, ready=("venue server listening on",), start_within=START_WITHIN)


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except FileNotFoundError:
        return None


def one_round(number, work):
    process, log, port, token = start(work)
    writers = []
    for i in range(WEB_STORAGE_WRITERS):
        key = f"w{i}"
        writers.append(("web storage key " + key, key, Client(
            port, token, "/__bridge/web-storage/set", lambda v, key=key: {"key": key, "value": str(v)})))
    for i in range(STORE_WRITERS):
        store = f"s{i}"
        writers.append(("store " + store, store, Client(
            port, token, "/__bridge/store/patch", lambda v, store=store: {"store": store, "state": {"v": v}})))
    callers = [Client(port, token, "/__bridge/invoke/get_events", lambda v: {}) for _ in range(COMMAND_CALLERS)]
    clients = [c for _, _, c in writers] + callers
    for c in clients:
        c.start()
    # The signal comes once every writer is under way, at a varying point of its calls.
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and any(c.answered < 3 for _, _, c in writers):
        time.sleep(0.01)
    time.sleep(random.uniform(0, 0.3))
    process.send_signal(signal.SIGTERM)
    faults = []
    try:
        code = process.wait(EXIT_WITHIN)
    except subprocess.TimeoutExpired:
        process.kill()
        code = process.wait()
        faults.append(f"it did not end within {EXIT_WITHIN:.0f} s of SIGTERM")
    for c in clients:
        c.join(CALL_TIMEOUT + 5)
    output = read_text(log)
    if code < 0:
        faults.append(f"it was ended by {signal.Signals(-code).name}")
    elif code != 0:
        faults.append(f"it exited with code {code}")

    web_storage_file = os.path.join(work, "data", IDENTIFIER, "web-storage.json")
    stores_folder = os.path.join(work, "Documents", "Quorvanel", "stores")
    web_storage = read_json(web_storage_file) or {}
    for what, name, c in writers:
        if c.answered == 0:
            faults.append(f"{what}: no write was answered before the signal")
            continue
        if what.startswith("web storage"):
            kept = web_storage.get(name)
            kept = int(kept) if kept is not None else None
        else:
            state = read_json(os.path.join(stores_folder, name + ".json")) or {}
            kept = state.get("v")
        if kept is None or kept < c.answered:
            faults.append(f"{what}: {c.answered} was answered 200, the file holds {kept}")
        elif kept > c.sent:
            faults.append(f"{what}: the file holds {kept}, never sent (the last sent was {c.sent})")
    for folder in (os.path.dirname(web_storage_file), stores_folder):
        left = [f for f in os.listdir(folder) if f.endswith(".tmp")] if os.path.isdir(folder) else []
        if left:
            faults.append(f"a write was cut short in {folder}: {', '.join(left)}")
    strays = os.listdir(os.fsencode(os.path.join(work, "cwd")))
    if strays:
        faults.append(f"new files in the working folder: {', '.join(map(repr, strays))}")
    answered = sum(c.answered for _, _, c in writers)
    statuses = {}
    for c in clients:
        for status, count in c.statuses.items():
            statuses[status] = statuses.get(status, 0) + count
    print(f"round {number}: exit code {code}, {answered} writes answered, answers {dict(sorted(statuses.items()))}")
    if faults:
        reports = re.findall(r"^(?:==\d+==ERROR|SUMMARY|.*runtime error).*$", output, re.M)
        detail = "\n".join(reports[:6]) if reports else "\n".join(output.splitlines()[-4:])
        faults.append("its output:\n" + detail)
    return faults


failed = []
for number in range(1, ROUNDS + 1):
    work = tempfile.mkdtemp()
    try:
        faults = one_round(number, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if faults:
        failed.append(number)
        print(f"round {number} failed:\n  " + "\n  ".join(faults), flush=True)
if failed:
    print(f"{len(failed)} of {ROUNDS} rounds lost answered writes or did not end cleanly: rounds {failed}")
    sys.exit(1)
print(f"ok: {ROUNDS} rounds, each exit 0 with every answered write kept")
