#!/usr/bin/env python3
"""One device with jury keys flooding the venue server with panel and state requests, beside a jury-3
phone's stream, a jury-5 phone's stream and an overlay's stream.

  panel_flood.py <venue_page_server> <view folder> <seconds> <connections>
  panel_flood.py attach <venue port> <bridge port> <window token> <seconds> <connections> <log file>...

Starts the venue test server (tests/venue_page_server: the real start-up, relays and stores, over a
kata side of five juries), or takes the running program (bench/panel_flood.sh), opens the three
streams, then for `seconds` keeps `connections`
connections busy with PUT "/jury-panel" {"jury":3} (jury 3's key), PUT "/jury-panel" {"jury":7}
(jury 7's key: a seat the side has no entry for, which the relay cannot answer) and PUT "/stream",
one after another on each. Prints the requests answered, the messages a second each stream received
during the flood, and the bytes the server logged meanwhile (its standard output, or the files named).
"""
import http.client
import json
import os
import socket
import subprocess
import sys
import threading
import time

logged = [0]
if sys.argv[1] == "attach":
    # The program already runs: its venue port, its bridge and window token, the log it writes.
    port, bridge_port, token = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    seconds, connections, log_files = float(sys.argv[5]), int(sys.argv[6]), sys.argv[7:]

    def bridge_key(arguments):
        c = http.client.HTTPConnection("127.0.0.1", bridge_port, timeout=5)
        c.request("POST", "/__bridge/invoke/get_jury_key", body=json.dumps(arguments),
                  headers={"X-Bridge-Token": token, "Content-Type": "application/json"})
        r = c.getresponse()
        return r.status, r.read()

    # Each jury's key, or from a program of one key for every jury, that one.
    answers = [bridge_key({"jury": jury}) for jury in range(1, 8)]
    if all(status == 200 for status, _ in answers):
        keys = [json.loads(body) for _, body in answers]
    else:
        keys = [json.loads(bridge_key({})[1])] * 7

    def log_size():
        return sum(os.path.getsize(f) for f in log_files if os.path.exists(f))
    server = None
else:
    server_program, view, seconds, connections = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
    server = subprocess.Popen([server_program, view], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    first = None
    patched = threading.Event()
    while first is None:
        line = server.stdout.readline().decode()
        if line.startswith("port "):
            first = line.split()
    port = int(first[1])
    # "port P keys K1 ... K7", or from a server of one key for every jury "port P key K".
    keys = first[3:] if first[2] == "keys" else [first[3]] * 7

    def read_output():
        for line in server.stdout:
            if line.strip() in (b"patched",) or line.startswith(b"refused: "):
                patched.set()
            else:
                logged[0] += len(line)

    def log_size():
        return logged[0]

    threading.Thread(target=read_output, daemon=True).start()
    # A side of five juries: jury 7 has no entry on it.
    scores = [{"id": None, "value": None, "locked": False} for _ in range(5)]
    side = {"scores": scores, "participant": {"name": "Ann Lee", "school": "North Dojo", "contingent": "North"},
            "kata": "Unsu"}
    server.stdin.write((json.dumps({"store": "kataMatch", "state": {"active": "aka", "aka": side}}) + "\n").encode())
    server.stdin.flush()
    patched.wait(10)


def request(method, path, body=b"", headers=()):
    head = f"{method} {path} HTTP/1.1\r\nHost: venue:{port}\r\nContent-Length: {len(body)}\r\n"
    head += "".join(f"{k}: {v}\r\n" for k, v in headers)
    return (head + "\r\n").encode() + body


class Stream:
    """A stream's data blocks as they arrive, with their times."""

    def __init__(self, path):
        self.times = []
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(request("GET", path))
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        buffer = b""
        while True:
            try:
                chunk = self.sock.recv(1 << 16)
            except OSError:
                return
            if not chunk:
                return
            buffer += chunk
            now = time.monotonic()
            self.times += [now] * buffer.count(b"data: {")
            buffer = buffer[buffer.rfind(b"\n") + 1:] if b"\n" in buffer else buffer

    def during(self, start, end):
        return sum(1 for t in self.times if start <= t < end) / (end - start)


streams = {
    "jury 3": Stream(f"/jury/sse?jury=3&key={keys[2]}"),
    "jury 5": Stream(f"/jury/sse?jury=5&key={keys[4]}"),
    "overlay": Stream("/stream/sse"),
}
time.sleep(1.5)

answered = [0]
lock = threading.Lock()
start = time.monotonic()
end = start + seconds
panel3 = request("PUT", "/jury-panel", b'{"jury":3}', [("Content-Type", "application/json"), ("X-Jury-Key", keys[2])])
panel7 = request("PUT", "/jury-panel", b'{"jury":7}', [("Content-Type", "application/json"), ("X-Jury-Key", keys[6])])
state = request("PUT", "/stream", b"", [("Content-Type", "text/plain")])


def device():
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(5)
    done = 0
    pending = b""
    try:
        while time.monotonic() < end:
            for message in (panel3, panel7, state):
                s.sendall(message)
                while b"\r\n\r\n" not in pending:
                    pending += s.recv(4096)
                head, pending = pending.split(b"\r\n\r\n", 1)
                length = 0
                for line in head.split(b"\r\n"):
                    if line.lower().startswith(b"content-length:"):
                        length = int(line.split(b":")[1])
                while len(pending) < length:
                    pending += s.recv(4096)
                pending = pending[length:]
                done += head.startswith(b"HTTP/1.1 200")
    except OSError:
        pass
    with lock:
        answered[0] += done


logged_before = log_size()
threads = [threading.Thread(target=device) for _ in range(connections)]
for t in threads:
    t.start()
for t in threads:
    t.join()
# No connections: the same seconds without a flood, for the phone's and the desk's figures alone.
time.sleep(max(0.0, end - time.monotonic()))
flood_end = time.monotonic()
logged_during = log_size() - logged_before
time.sleep(1)
print(f"{answered[0]} requests answered 200 in {flood_end - start:.1f} s from {connections} connections "
      f"({answered[0] / (flood_end - start):.0f}/s)")
for name, stream in streams.items():
    print(f"{name} stream: {stream.during(start, flood_end):.1f} messages a second during the flood")
print(f"logged during the flood: {logged_during} bytes ({logged_during / (flood_end - start):.0f} bytes/s)")
if server:
    server.stdin.close()
    server.wait(10)
