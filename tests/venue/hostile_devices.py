#!/usr/bin/env python3
"""Devices on the venue network that break the rules on purpose, one case at a time, against the
running program: each says what it saw, and the case exits 1 when the program held more than it may,
stopped serving another device, or went down.

    hostile_devices.py <case> <program's pid> <bridge port> <window token>

The cases (see CASES at the end):
  endless_framing    a chunk extension that never ends and a trailer that never ends
  flood_after_413    a body refused on its declared length, then bytes without end
  streams_of_one     one address holding every jury stream it is let, a phone and an overlay
  sixteen_hold_jury_streams, sixteen_hold_jury_websockets
                     sixteen addresses holding unkeyed jury streams (or WebSockets), a keyed phone
  protocol           transfer codings, HEAD of a stream, an absolute-form target
  long_path          a 15,000-character path on both servers (the program on 2 MiB stacks)
  idle_at_cap        idle connections past the total cap (open-file limit 1024), a phone and the desk
  decoding_flood     addresses that keep the decoder busy (FLOOD_ADDRESSES of them, 1 by default);
                     a phone's plain and compressed score posts meanwhile
  flood_until_gone   eight such addresses, until the program has gone (the script stops it)
  cap_under_churn    request loops past the total cap and connects that come and go (open-file
                     limit 1024): the connections the venue holds, sampled, against its cap
  keyed_without_a_jury
                     five addresses of keyed jury feeds that name no jury of the panel, the shared
                     places filled, a keyed phone
  never_read_feeds_beside_a_flood
                     overlay feeds that never read (FEEDS of them, 32 by default) beside a flood of
                     PUT /stream: the kernel's memory for them, and after their cut
  over_the_bound     a hundred devices that send pings without end past their bound: the close 1008
"""
import errno
import gzip
import http.client
import multiprocessing
import statistics
import json
import os
import re
import resource
import select
import socket
import subprocess
import sys
import threading
import time

import venue_devices

VENUE_PORT = 8080
MIB = 1024 * 1024
ANSWER_WITHIN = 5.0  # seconds: what counts as answered at all
CUT_WITHIN = 8.0  # seconds: a refused connection must be over by then, however the peer keeps sending
# What one connection may add to the program's memory in these cases: far above the few KiB the
# server buffers for it, far below what an unbounded buffer reaches in the same seconds.
MEMORY_BOUND = 64 * MIB
FLOOD_BLOCK = b"a" * (1024 * 1024)

case, pid, bridge_port, token = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

failures = []


def check(ok, text):
    print(("ok: " if ok else "FAILED: ") + text, flush=True)
    if not ok:
        failures.append(text)
    return ok


# The program as the kernel sees it.

def memory():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def cpu_seconds():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def alive():
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except FileNotFoundError:
        return False


def descriptors():
    return len(os.listdir(f"/proc/{pid}/fd"))


# Raw connections and what comes back on them.

def connect(source="127.0.0.1", port=VENUE_PORT):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(ANSWER_WITHIN)
    s.connect(("127.0.0.1", port))
    return s


class Reader:
    """The bytes of one connection, read as they are asked for; `closed` once the peer ended it."""

    def __init__(self, s):
        self.s, self.data, self.closed = s, b"", False

    def fill(self, until):
        """Reads once, waiting at most until the monotonic time `until`; whether bytes came."""
        left = until - time.monotonic()
        if self.closed or left <= 0:
            return False
        self.s.settimeout(left)
        try:
            more = self.s.recv(65536)
        except socket.timeout:
            return False
        except ConnectionError:
            more = b""
        if not more:
            self.closed = True
            return False
        self.data += more
        return True

    def take(self, n):
        taken, self.data = self.data[:n], self.data[n:]
        return taken

    def line(self, until):
        while b"\r\n" not in self.data:
            if not self.fill(until):
                return None
        text, self.data = self.data.split(b"\r\n", 1)
        return text

    def head(self, until):
        """(status, headers with lower-case names) of the next answer, or None."""
        while b"\r\n\r\n" not in self.data:
            if len(self.data) >= 5 and not self.data.startswith(b"HTTP/"):
                raise ValueError(f"not an answer: {shown(self.data)}")
            if not self.fill(until):
                return None
        text, self.data = self.data.split(b"\r\n\r\n", 1)
        lines = text.decode("latin-1").split("\r\n")
        parts = lines[0].split(" ", 2)
        if len(parts) < 2 or not parts[0].startswith("HTTP/1.") or not parts[1].isdigit():
            raise ValueError(f"not an answer: {shown(text)}")
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        return int(parts[1]), headers

    def body(self, headers, until):
        """The whole body of an answer with this head, or None when it did not come in time."""
        if headers.get("transfer-encoding", "").lower() == "chunked":
            out = b""
            while True:
                chunk = self.chunk(until)
                if chunk is None:
                    return None
                if chunk == b"":
                    self.line(until)  # the end of the (empty) trailer
                    return out
                out += chunk
        length = int(headers.get("content-length", "0"))
        while len(self.data) < length:
            if not self.fill(until):
                return None
        return self.take(length)

    def chunk(self, until):
        """The next chunk's bytes (b"" for the last one), or None when it did not come in time."""
        size = self.line(until)
        if size is None:
            return None
        n = int(size.split(b";")[0], 16)
        while len(self.data) < n + 2:
            if not self.fill(until):
                return None
        return self.take(n + 2)[:n]

    def frame(self, until):
        """(opcode, payload) of the server's next WebSocket frame, or None when it did not come in time."""
        while True:
            if len(self.data) >= 2:
                length, at = self.data[1] & 0x7F, 2
                if length >= 126:
                    size = 2 if length == 126 else 8
                    if len(self.data) >= 2 + size:
                        length, at = int.from_bytes(self.data[2:2 + size], "big"), 2 + size
                    else:
                        at = None
                if at is not None and len(self.data) >= at + length:
                    opcode = self.data[0] & 0x0F
                    return opcode, self.take(at + length)[at:]
            if not self.fill(until):
                return None

    def until_closed(self, until):
        """Reads until the peer closes; whether it did in time."""
        while not self.closed and time.monotonic() < until:
            self.fill(until)
        return self.closed


def request(method, target, host="venue", headers=(), body=b""):
    lines = [f"{method} {target} HTTP/1.1", f"Host: {host}", *headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


# What turns a GET into a WebSocket's handshake, as a page's browser sends it.
WEBSOCKET = ("Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==",
             "Sec-WebSocket-Version: 13")


def jury_feed_request(query="", websocket=False):
    """A jury page's feed: its event stream, or the same feed over a WebSocket."""
    if websocket:
        return request("GET", "/jury/ws" + query, headers=WEBSOCKET)
    return request("GET", "/jury/sse" + query)


def shown(data, at_most=60):
    return repr(data[:at_most]) + ("…" if len(data) > at_most else "")


def send_until_cut(s, first, block, on_the_way=None):
    """Sends `first`, then `block` again and again, reading whatever comes back, until the peer
    refuses more bytes (its end of the connection is closed, not only its sending half), CUT_WITHIN
    has passed, or `on_the_way(bytes sent)` gives a reason to stop.
    Gives (cut, seconds, bytes sent, bytes received, the reason)."""
    s.sendall(first)
    s.setblocking(False)
    start = time.monotonic()
    sent, received, reason, reading = len(first), b"", None, True
    poll = select.poll()
    while time.monotonic() - start < CUT_WITHIN:
        poll.register(s, (select.POLLIN if reading else 0) | select.POLLOUT)
        ready = dict(poll.poll(50)).get(s.fileno(), 0)
        try:
            if reading and ready & (select.POLLIN | select.POLLHUP | select.POLLERR):
                more = s.recv(65536)
                received += more
                reading = bool(more)  # at its end, the peer has only stopped sending: it may still read
            if ready & (select.POLLOUT | select.POLLERR):
                sent += s.send(block)
        except BlockingIOError:
            pass
        except OSError as e:
            if e.errno in (errno.EPIPE, errno.ECONNRESET):
                return True, time.monotonic() - start, sent, received, None
            raise
        if on_the_way:
            reason = on_the_way(sent)
            if reason:
                break
    return False, time.monotonic() - start, sent, received, reason


# The desk and the jury.

def bridge_call(command, arguments=None):
    return venue_devices.bridge_call(bridge_port, token, command, ANSWER_WITHIN, arguments)


def bridge_post(path, arguments):
    c = http.client.HTTPConnection("127.0.0.1", bridge_port, timeout=ANSWER_WITHIN)
    try:
        c.request("POST", path, body=json.dumps(arguments),
                  headers={"X-Bridge-Token": token, "Content-Type": "application/json"})
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def jury_key(jury=1):
    """Jury `jury`'s key: the one its link carries, which admits that jury alone."""
    status, key = bridge_call("get_jury_key", {"jury": jury})
    if status != 200:
        raise SystemExit(f"the jury key: {status} {key!r}")
    return json.loads(key)


def phone_request(source, method, path, body=None, headers=None, decided=False):
    return venue_devices.phone_request(VENUE_PORT, source, method, path, ANSWER_WITHIN, body, headers, decided)


def answered(f):
    try:
        return f()
    except OSError as e:
        return f"no answer ({e.__class__.__name__}: {e})"


# The cases.

def endless_framing():
    """A body's framing that never ends: its bytes must not pile up in the program, and the
    connection must be cut while the peer still sends."""
    key = jury_key()
    # The pages and the routes have run once, so what they keep for the run is counted before.
    phone_request("127.0.0.3", "GET", f"/jury?jury=1&key={key}")
    phone_request("127.0.0.3", "PUT", "/stream", b"x", {"Content-Type": "text/plain"})
    chunked = request("PUT", "/stream", headers=["Transfer-Encoding: chunked"])
    rows = [
        ("a chunk extension that never ends", chunked + b"1;", FLOOD_BLOCK),
        ("a trailer field that never ends", chunked + b"0\r\nX-Trailer: ", FLOOD_BLOCK),
    ]
    for name, first, block in rows:
        before = memory()
        peak = [before]

        def watch(sent):
            peak[0] = max(peak[0], memory())
            if peak[0] - before > MEMORY_BOUND:
                return f"the program's memory grew by {(peak[0] - before) / MIB:.0f} MiB"
            return None

        s = connect("127.0.0.2")
        cut, seconds, sent, received, reason = send_until_cut(s, first, block, watch)
        s.close()
        grown = (peak[0] - before) / MIB
        answer = received.split(b"\r\n", 1)[0]
        check(reason is None,
              f"{name}: memory +{grown:.1f} MiB (bound {MEMORY_BOUND // MIB} MiB) "
              f"with {sent / MIB:.0f} MiB sent in {seconds:.1f} s" + (", where the sending stopped" if reason else ""))
        if reason is None:
            check(cut, f"{name}: the connection is cut within {CUT_WITHIN:.0f} s while the peer sends "
                       f"({'cut' if cut else 'still open'} after {seconds:.1f} s; answer {shown(answer)})")
    check(alive() and phone_request("127.0.0.3", "GET", f"/jury?jury=1&key={key}") == 200,
          "the program still serves a phone")


def flood_after_413():
    """Bodies refused on their declared length, then bytes without end on each connection: every
    connection ends within seconds, and reading what was never going to be used costs the program
    next to no time."""
    floods = 4
    cpu_before = cpu_seconds()
    results = [None] * floods

    def flood(i):
        s = connect("127.0.0.2")
        head = request("PUT", "/stream", headers=["Content-Length: 100000000"])
        results[i] = send_until_cut(s, head, FLOOD_BLOCK)
        s.close()

    threads = [threading.Thread(target=flood, args=(i,)) for i in range(floods)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    cpu = cpu_seconds() - cpu_before
    for cut, seconds, sent, received, _ in results:
        answer = received.split(b"\r\n", 1)[0]
        check(answer.startswith(b"HTTP/1.1 413") and cut,
              f"{shown(answer)}, then the connection {'ended' if cut else 'was still open'} after "
              f"{seconds:.1f} s of the flood, {sent / MIB:.0f} MiB sent (the end within {CUT_WITHIN:.0f} s)")
    check(cpu <= 2.0, f"the program spent {cpu:.1f} s of CPU meanwhile (at most 2 s)")


def read_stream_head(s, what):
    """The head of an event stream; a failed check says why."""
    reader = Reader(s)
    try:
        head = reader.head(time.monotonic() + ANSWER_WITHIN)
    except ValueError as e:
        head = None
        print(f"{what}: {e}")
    if head is None:
        check(False, f"{what}: no answer within {ANSWER_WITHIN:.0f} s")
        return None
    status, headers = head
    ok = check(status == 200 and headers.get("content-type", "").startswith("text/event-stream"),
               f"{what}: {status} {headers.get('content-type', '')}")
    return reader if ok else None


def streams_of_one():
    """One address opens more jury streams than it may hold and never reads them: a phone on its own
    address still gets its stream and its panel, and an overlay its stream."""
    key = jury_key()
    set_kata_match()

    # A receive buffer of 1 KiB: the streams' blocks fill it at once, and nothing ever reads it.
    held = venue_devices.open_connections("127.0.0.2", VENUE_PORT, 300, receive_buffer=1024)
    poll = ask_for_jury_streams(held)
    # Every one is answered or closed before the phone comes; the holder only looks, never reads.
    end = time.monotonic() + 10
    waiting = {s.fileno() for s in held}
    for s in held:
        poll.register(s, select.POLLIN)
    while waiting and time.monotonic() < end:
        for fd, _ in poll.poll(200):
            waiting.discard(fd)
            poll.unregister(fd)
    streams = 0
    for s in held:
        try:
            streams += s.recv(16, socket.MSG_PEEK).startswith(b"HTTP/1.1 200")
        except OSError:
            pass
    print(f"one address asked for 300 jury streams: it holds {streams}, {len(waiting)} unanswered")

    phone = phone_gets_its_panel("127.0.0.3", key)
    overlay = connect("127.0.0.4")
    overlay.sendall(request("GET", "/stream/sse"))
    reader = read_stream_head(overlay, "an overlay's stream")
    if reader:
        check(reader.chunk(time.monotonic() + ANSWER_WITHIN) is not None,
              "the overlay's stream brings a block")
    for s in held + [phone, overlay]:
        s.close()


def set_kata_match():
    """The active side with an entry for every jury, so that a panel request has an answer."""
    scores = [{"value": None, "locked": False} for _ in range(7)]
    status, body = bridge_post("/__bridge/store/patch", {"store": "kataMatch", "state": {
        "active": "aka", "type": "single",
        "aka": {"scores": scores, "participant": {"name": "Ann"}, "kata": "Unsu"}}})
    if status != 200:
        raise SystemExit(f"the kata match could not be set: {status} {body!r}")


def ask_for_jury_streams(held, websocket=False):
    """Sends an unkeyed jury stream request (a WebSocket's, if told) on each connection once its
    connect is done; the poll object, for watching them afterwards."""
    poll = select.poll()
    for s in held:
        poll.register(s, select.POLLOUT)
        poll.poll(ANSWER_WITHIN * 1000)
        poll.unregister(s)
        try:
            s.send(jury_feed_request(websocket=websocket))
        except OSError:
            pass
    return poll


def phone_gets_its_panel(source, key):
    """Jury 1's phone at `source` opens its stream with its key, as the jury page does, and asks for
    its panel: the stream must come, and bring the panel. The phone's socket, to close."""
    phone = connect(source)
    phone.sendall(request("GET", f"/jury/sse?jury=1&key={key}"))
    reader = read_stream_head(phone, "a phone's jury stream")
    if reader:
        status = answered(lambda: phone_request(
            source, "PUT", "/jury-panel", json.dumps({"jury": 1}),
            {"Content-Type": "application/json", "X-Jury-Key": key}))
        check(status == 200, f"the phone asks for its panel: {status}")
        end, told = time.monotonic() + ANSWER_WITHIN, None
        while told is None and time.monotonic() < end:
            chunk = reader.chunk(end)
            if chunk is None:
                break
            for line in chunk.split(b"\n"):
                if line.startswith(b"data: "):
                    message = json.loads(line[6:])
                    if message.get("type") == "InitJuryPanel" and message.get("jury") == 1:
                        told = message
        check(told is not None, f"the phone's stream brings its InitJuryPanel within {ANSWER_WITHIN:.0f} s"
                                + (f": {json.dumps(told)}" if told else ""))
    return phone


def phone_gets_its_panel_over_a_websocket(source, key):
    """Jury 1's phone at `source` opens its feed over a WebSocket with its key, as the jury page does:
    the socket must be taken, and bring the panel, which its opening asks for. The phone's socket."""
    phone = connect(source)
    phone.sendall(jury_feed_request(f"?jury=1&key={key}", websocket=True))
    reader = Reader(phone)
    head = reader.head(time.monotonic() + ANSWER_WITHIN)
    if not check(head is not None and head[0] == 101, f"a phone's jury WebSocket: {head}"):
        return phone
    end, told = time.monotonic() + ANSWER_WITHIN, None
    while told is None:
        frame = reader.frame(end)
        if frame is None:
            break
        if frame[0] == 1 and frame[1] != b"keep-alive":
            message = json.loads(frame[1])
            if message.get("type") == "InitJuryPanel" and message.get("jury") == 1:
                told = message
    check(told is not None, f"the phone's WebSocket brings its InitJuryPanel within {ANSWER_WITHIN:.0f} s"
                            + (f": {json.dumps(told)}" if told else ""))
    return phone


def read_as_pages_read(held, poll):
    """Reads the sockets `held` as pages read, in a thread of its own: whatever comes is taken at
    once, so no stream is ended for a full buffer. (The first bytes of each answer by socket, the
    function that stops the reading and closes the sockets.)"""
    stop = threading.Event()
    answers = {}
    by_fd = {s.fileno(): s for s in held}

    def read_all():
        for s in held:
            poll.register(s, select.POLLIN)
        while not stop.is_set():
            for fd, _ in poll.poll(100):
                try:
                    data = by_fd[fd].recv(65536)
                except BlockingIOError:
                    continue
                except OSError:
                    data = b""
                answers.setdefault(fd, data[:12])
                if not data:
                    poll.unregister(fd)

    reader = threading.Thread(target=read_all)
    reader.start()

    def done():
        stop.set()
        reader.join()
        for s in held:
            s.close()

    return answers, done


def sixteen_hold_jury_streams(websocket=False):
    """Sixteen addresses each open as many jury streams (or WebSockets) as one address may hold, with
    no key, and read them as a page does: they cannot take the places kept for the jury, and a phone
    with the key on its own address gets its feed and its panel."""
    key = jury_key()
    set_kata_match()
    held = []
    for n in range(1, 17):
        held += venue_devices.open_connections(f"127.0.1.{n}", VENUE_PORT, 16)
    poll = ask_for_jury_streams(held, websocket)
    answers, done = read_as_pages_read(held, poll)
    time.sleep(3)
    served = b"HTTP/1.1 101" if websocket else b"HTTP/1.1 200"
    streams = sum(1 for head in answers.values() if head.startswith(served))
    print(f"sixteen addresses asked for 256 unkeyed jury {'WebSockets' if websocket else 'streams'}: "
          f"{streams} served, {sum(1 for head in answers.values() if head.startswith(b'HTTP/1.1 503'))} refused")
    try:
        phone = (phone_gets_its_panel_over_a_websocket if websocket else phone_gets_its_panel)("127.0.0.3", key)
        phone.close()
    finally:
        done()


def protocol():
    """Framing that the server must not guess at, a HEAD of a stream, and a target in absolute form."""
    key = jury_key()
    # A second request hidden in the body: served as one, it would be a request nobody sent.
    smuggled = request("GET", "/stream")
    codings = [("gzip", 400), ("chunked, gzip", 400), ("xchunked", 501)]
    for coding, expected in codings:
        s = connect("127.0.0.2")
        s.sendall(request("PUT", "/stream", headers=[f"Transfer-Encoding: {coding}"], body=smuggled))
        reader, statuses = Reader(s), []
        end = time.monotonic() + CUT_WITHIN
        try:
            while (head := reader.head(end)) is not None:
                statuses.append(head[0])
                if reader.body(head[1], end) is None:
                    break
        except ValueError as e:
            statuses.append(str(e))
        closed = reader.until_closed(end)
        s.close()
        check(statuses == [expected] and closed,
              f"Transfer-Encoding: {coding}: answers {statuses} (one {expected} expected), "
              f"connection {'closed' if closed else f'still open after {CUT_WITHIN:.0f} s'}")

    # HEAD of a stream: its head alone, again and again on one connection (on a new one whenever the
    # server ends it after an answer), and none of them keeps a place among the streams.
    s = reader = None
    heads = on_this = 0
    trouble = None
    while heads < 300 and trouble is None:
        if s is None:
            s, on_this = connect("127.0.0.2"), 0
            reader = Reader(s)
        try:
            s.sendall(request("HEAD", "/stream/sse"))
            head = reader.head(time.monotonic() + ANSWER_WITHIN)
        except ValueError:
            trouble = f"bytes after the head instead of the next answer: {shown(reader.data)}"
            break
        except ConnectionError:
            head, reader.closed = None, True
        if head is None:
            if on_this > 0 and reader.closed and not reader.data:
                s.close()
                s = None
                continue
            trouble = "no answer" if reader.closed else f"no head within {ANSWER_WITHIN:.0f} s"
            break
        status, headers = head
        if status != 200 or not headers.get("content-type", "").startswith("text/event-stream"):
            trouble = f"{status} {headers.get('content-type', '')}"
        heads += 1
        on_this += 1
    # What follows the last head is the next answer (or the end), never a body.
    if trouble is None and s is not None:
        try:
            s.sendall(request("GET", f"/jury?jury=1&key={key}"))
            reader.fill(time.monotonic() + ANSWER_WITHIN)
        except ConnectionError:
            pass
        if reader.data and not reader.data.startswith(b"HTTP/1.1 200"):
            trouble = f"bytes after the head instead of the next answer: {shown(reader.data)}"
    if s is not None:
        s.close()
    check(trouble is None, f"HEAD /stream/sse, 300 times: {heads} heads"
                           + (f"; then {trouble}" if trouble else ""))
    stream = connect("127.0.0.2")
    stream.sendall(request("GET", "/stream/sse"))
    read_stream_head(stream, "a stream after 300 HEADs of it")
    stream.close()

    # An absolute-form target is the request for its path.
    pages = []
    for target in (f"/jury?jury=1&key={key}", f"http://venue:{VENUE_PORT}/jury?jury=1&key={key}"):
        s = connect("127.0.0.3")
        s.sendall(request("GET", target, host=f"venue:{VENUE_PORT}"))
        reader = Reader(s)
        end = time.monotonic() + ANSWER_WITHIN
        head = reader.head(end)
        pages.append((head[0], reader.body(head[1], end)) if head else (None, None))
        s.close()
    check(pages[0][0] == 200 and pages[1] == pages[0],
          f"GET http://venue:{VENUE_PORT}/jury?…: {pages[1][0]}, {len(pages[1][1] or b'')} bytes; "
          f"GET /jury?…: {pages[0][0]}, {len(pages[0][1] or b'')} bytes")


def long_path():
    """A path of 15,000 characters, well inside the header's limit, on each server: an answer of any
    status, and the program goes on serving."""
    key = jury_key()
    length = 15000

    def path(prefix):
        return prefix + "a" * (length - len(prefix))

    bridge_host = f"127.0.0.1:{bridge_port}"
    call_headers = [f"X-Bridge-Token: {token}", "Content-Type: application/json", "Content-Length: 2"]
    rows = [
        ("venue", VENUE_PORT, request("GET", path("/"), headers=["Connection: close"])),
        ("venue", VENUE_PORT, request("GET", path("/assets/"), headers=["Connection: close"])),
        ("venue", VENUE_PORT, request("GET", path("/event-classes/"), headers=["Connection: close"])),
        ("bridge", bridge_port, request("GET", path("/"), host=bridge_host, headers=["Connection: close"])),
        ("bridge", bridge_port, request("POST", path("/__bridge/invoke/"), host=bridge_host,
                                        headers=call_headers + ["Connection: close"], body=b"{}")),
    ]
    for server, port, sent in rows:
        what = f"{server} {sent[:24].decode()}… ({length} characters)"
        if not alive():
            check(False, f"{what}: not tried, the program is gone")
            continue
        try:
            s = connect(port=port)
            s.sendall(sent)
            line = Reader(s).line(time.monotonic() + ANSWER_WITHIN)
            s.close()
        except OSError as e:
            line = None
            print(f"{what}: {e.__class__.__name__}: {e}")
        check(line is not None and line.startswith(b"HTTP/1.1 "),
              f"{what}: {line.decode('latin-1') if line else 'no answer'}")
        time.sleep(0.1)  # a crash that the answer raced is seen by the next look
        page = answered(lambda: phone_request("127.0.0.3", "GET", f"/jury?jury=1&key={key}"))
        call = answered(lambda: bridge_call("get_jury_key", {"jury": 1})[0])
        check(alive() and page == 200 and call == 200,
              f"after it: the program {'runs' if alive() else 'is gone'}, a phone's page {page}, a bridge call {call}")


def idle_at_cap():
    """Under an open-file limit of 1024, four addresses fill the venue server with connections that
    send nothing and a local program fills the bridge the same way: the connections a phone and the
    desk open take the places of idle ones, and are served."""
    key = jury_key()
    idle = []

    def open_idle(source, port, count):
        idle.extend(venue_devices.open_connections(source, port, count))

    for source in ("127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"):
        open_idle(source, VENUE_PORT, 256)
    open_idle("127.0.0.1", bridge_port, 1000)
    # The program has taken them all in once its descriptors stop changing.
    end, last, steady_since = time.monotonic() + 10, -1, time.monotonic()
    while time.monotonic() < end:
        now = descriptors()
        if now != last:
            last, steady_since = now, time.monotonic()
        elif time.monotonic() - steady_since >= 1.0:
            break
        time.sleep(0.1)
    print(f"2024 idle connections opened; the program holds {last} descriptors")

    pages = posts = calls = 0
    rounds = 8
    for _ in range(rounds):
        pages += answered(lambda: phone_request("127.0.0.6", "GET", f"/jury?jury=1&key={key}")) == 200
        posts += answered(lambda: phone_request(
            "127.0.0.6", "PUT", "/jury", json.dumps({"jury": 1, "score": 85}),
            {"Content-Type": "application/json", "X-Jury-Key": key}, True)) == 200
        calls += answered(lambda: bridge_call("get_jury_key", {"jury": 1})[0]) == 200
    check(pages == rounds, f"the phone's page loads: {pages} of {rounds} answered")
    check(posts == rounds, f"the phone's score posts: {posts} of {rounds} answered")
    check(calls == rounds, f"the desk's bridge calls: {calls} of {rounds} answered")
    for s in idle:
        s.close()


# Devices that keep the decoder busy, each on an address of its own and in a process of its own, so
# that the phone's timing shares no interpreter with them.
FLOOD_CONNECTIONS = 256


def flood_addresses(count):
    return [f"127.0.1.{i + 1}" for i in range(count)]


def until_stopped(stop):
    """What keeps a helper process going: `stop` not set, and the process that started it still
    there. The script ends this one with a signal when it is done, which gives no daemonic child its
    end; an orphaned flood would go on against a port nobody serves for as long as the machine runs,
    taking cores from every test after it."""
    parent = os.getpid()
    return lambda: not stop.is_set() and os.getppid() == parent


def start_floods(sources, path="/stream"):
    """The floods under way, and the event that ends them."""
    message = venue_devices.gzip_put(path, venue_devices.costly_gzip())
    stop = multiprocessing.Event()
    floods = [multiprocessing.Process(target=venue_devices.request_loops,
                                      args=(source, VENUE_PORT, FLOOD_CONNECTIONS, message,
                                            until_stopped(stop)), daemon=True)
              for source in sources]
    for f in floods:
        f.start()
    return floods, stop


def timed_posts(source, key, compressed, seconds):
    """A phone's score posts, one after another for `seconds`: the seconds each took to be answered
    200 (None for one that was not)."""
    body = json.dumps({"jury": 1, "score": 85}).encode()
    headers = {"Content-Type": "application/json", "X-Jury-Key": key}
    if compressed:
        body, headers["Content-Encoding"] = gzip.compress(body), "gzip"
    taken, end = [], time.monotonic() + seconds
    while time.monotonic() < end:
        start = time.monotonic()
        status = answered(lambda: phone_request(source, "PUT", "/jury", body, headers, True))
        took = time.monotonic() - start
        taken.append(took if status == 200 else None)
        time.sleep(max(0.0, 0.05 - took))
    return taken


def figures(taken):
    """(share answered within 2 s, median, mean, worst) of timed posts; a post not answered counts as
    the slowest."""
    times = sorted(t if t is not None else float("inf") for t in taken)
    within = sum(t <= 2.0 for t in times) / len(times)
    return within, statistics.median(times), statistics.fmean(times), times[-1]


def decoding_flood():
    """Addresses that keep 256 connections each posting bodies that take long to unpack: a phone's
    plain score post never waits for them, and a compressed one from another address waits for about
    one body's work at most."""
    key = jury_key()
    count = int(os.environ.get("FLOOD_ADDRESSES", "1"))
    seconds = float(os.environ.get("FLOOD_SECONDS", "6"))
    floods, stop = start_floods(flood_addresses(count))
    time.sleep(1.0)  # every connection is sending
    results = {}

    def phone(name, source, compressed):
        results[name] = timed_posts(source, key, compressed, seconds)

    phones = [threading.Thread(target=phone, args=("plain", "127.0.0.3", False)),
              threading.Thread(target=phone, args=("compressed", "127.0.0.4", True))]
    for p in phones:
        p.start()
    for p in phones:
        p.join()
    stop.set()
    for f in floods:
        f.join(5)
    # A release build answers in a few milliseconds here (bench/decoding_flood.sh). A queue that one
    # address can fill makes a phone wait behind its bodies: some posts take a second, and the mean
    # grows to hundreds of milliseconds even when the median looks small. The bounds leave room for
    # a sanitized build on two cores.
    for name, bound in (("plain", 0.15), ("compressed", 0.2)):
        within, median, mean, worst = figures(results[name])
        print(f"{count} flooding address(es), a phone's {name} posts: {len(results[name])} posts, "
              f"{within:.1%} within 2 s, median {median * 1000:.1f} ms, mean {mean * 1000:.1f} ms, "
              f"worst {worst * 1000:.1f} ms")
        if name == "plain":
            check(within >= 0.99, f"{name} posts within 2 s: {within:.1%} (at least 99 %)")
        check(mean < bound, f"{name} posts: mean {mean * 1000:.1f} ms (under {bound * 1000:.0f} ms)")
    check(alive(), "the program still runs")


def flood_until_gone():
    """Eight flooding addresses until the program has gone; the script stops it and times the stop."""
    floods, stop = start_floods(flood_addresses(8))
    print("flooding", flush=True)
    end = time.monotonic() + 60
    while alive() and time.monotonic() < end:
        time.sleep(0.05)
    stop.set()
    for f in floods:
        f.join(5)


def cap_under_churn():
    """Under an open-file limit of 1024, three addresses keep 250 request loops each, past the venue's
    cap, while two connect and leave again and again: the connections the program holds never pass
    the cap (sampled as its descriptors over those it held before)."""
    cap = int(os.environ["VENUE_CAP"])
    seconds = float(os.environ.get("CHURN_SECONDS", "30"))
    # A few the accept loop holds for a moment: one taken and closed at once over the cap, and idle
    # ones told to make room that have not yet been closed on their own thread.
    handed_over = 8
    baseline = descriptors()
    stop = multiprocessing.Event()
    loop = request("GET", "/nothing-here")
    workers = [multiprocessing.Process(target=venue_devices.request_loops,
                                       args=(source, VENUE_PORT, 250, loop, until_stopped(stop)), daemon=True)
               for source in ("127.0.0.2", "127.0.0.3", "127.0.0.4")]
    workers += [multiprocessing.Process(target=churn, args=(source, until_stopped(stop)), daemon=True)
                for source in ("127.0.0.5", "127.0.0.6")]
    for w in workers:
        w.start()
    peak, samples, end = 0, 0, time.monotonic() + seconds
    while time.monotonic() < end and alive():
        peak = max(peak, descriptors() - baseline)
        samples += 1
        time.sleep(0.01)
    stop.set()
    for w in workers:
        w.join(5)
    check(peak <= cap + handed_over,
          f"the venue's connections under churn: at most {peak} in {samples} samples over {seconds:.0f} s "
          f"(its cap {cap}, and {handed_over} being handed over)")
    check(alive(), "the program still runs")


def churn(source, keep_going):
    """Connects, sends a request and leaves at once, again and again."""
    while keep_going():
        held = venue_devices.open_connections(source, VENUE_PORT, 50)
        time.sleep(0.02)
        for s in held:
            try:
                s.send(request("GET", "/nothing-here"))
            except OSError:
                pass
            s.close()


def sixteen_hold_jury_websockets():
    sixteen_hold_jury_streams(websocket=True)


def hold_and_read(requests):
    """Opens a connection for each (source, request) and reads them all as pages read, in a thread of
    its own; (the sockets, the first bytes of each answer by socket, the function that stops the
    reading and closes them)."""
    held = []
    for source, sent in requests:
        held += venue_devices.open_connections(source, VENUE_PORT, 1)
    poll = select.poll()
    for s, (_, sent) in zip(held, requests):
        poll.register(s, select.POLLOUT)
        poll.poll(ANSWER_WITHIN * 1000)
        poll.unregister(s)
        try:
            s.send(sent)
        except OSError:
            pass
    answers, done = read_as_pages_read(held, poll)
    return held, answers, done


def keyed_without_a_jury():
    """Five addresses open 16 jury WebSockets each with the key but no jury of the panel (none, empty,
    0, 8, -1, 1abc), and twelve more fill what is left of the shared places with overlays' feeds: the
    places kept for the juries stay theirs, and jury 1's phone on its own address gets its feed and
    its panel."""
    key = jury_key()
    set_kata_match()
    not_juries = [None, "", "0", "8", "-1", "1abc"]
    requests = []
    for n in range(5):
        for i in range(16):
            jury = not_juries[(n * 16 + i) % len(not_juries)]
            query = f"?key={key}" + ("" if jury is None else f"&jury={jury}")
            requests.append((f"127.0.3.{n + 1}", jury_feed_request(query, websocket=True)))
    for n in range(12):
        requests += [(f"127.0.4.{n + 1}", request("GET", "/stream/ws", headers=WEBSOCKET))] * 16
    held, answers, done = hold_and_read(requests[:80])
    time.sleep(2)
    more, more_answers, more_done = hold_and_read(requests[80:])
    time.sleep(3)
    try:
        keyed = sum(1 for head in answers.values() if head.startswith(b"HTTP/1.1 101"))
        overlays = sum(1 for head in more_answers.values() if head.startswith(b"HTTP/1.1 101"))
        print(f"five addresses asked for 80 keyed jury WebSockets with no jury of the panel: {keyed} served; "
              f"twelve more asked for 192 overlay feeds: {overlays} served")
        check(keyed + overlays <= 192, f"the feeds without a jury hold {keyed + overlays} places, "
                                       "at most the 192 shared ones")
        phone = phone_gets_its_panel_over_a_websocket("127.0.0.3", key)
        phone.close()
    finally:
        done()
        more_done()


# What the venue server's kernel holds for the connections to some addresses, from `ss`.
def kernel_queues(sources):
    """(connections, of them still established, bytes not yet taken by the peers, the kernel's memory
    for their send queues) of the venue port's connections to `sources`, in every state."""
    out = subprocess.run(["ss", "-tnmH", "state", "all", "( sport = :8080 )"], capture_output=True,
                         text=True, check=True).stdout.splitlines()
    count = established = queued = memory = 0
    ours = False
    for line in out:
        if line.startswith((" ", "\t")):
            # skmem:(r…,rb…,t…,tb…,f…,w<queued>,o…,bl…,d…): w, the memory of the send queue.
            queued_memory = re.search(r"skmem:\(.*?,w(\d+),", line)
            if ours and queued_memory:
                memory += int(queued_memory.group(1))
            continue
        parts = line.split()
        if len(parts) < 5:
            ours = False
            continue
        peer = parts[4].rsplit(":", 1)[0]
        ours = peer in sources
        if ours:
            count += 1
            established += parts[0] == "ESTAB"
            queued += int(parts[2])
    return count, established, queued, memory


def never_read_feeds_beside_a_flood():
    """Overlay feeds (FEEDS of them, 32 by default, half event streams, half WebSockets, 16 an address)
    that never read while another device floods PUT /stream, which sends the whole state to every
    overlay a few times a second (here a large state, 128 KiB, so that the feeds fill): what the
    server's kernel holds for them stays bounded, and once they are cut it holds nothing for them
    within seconds."""
    feeds = int(os.environ.get("FEEDS", "32"))
    status, body = bridge_post("/__bridge/store/patch", {"store": "kataMatch", "state": {
        "active": "aka", "type": "single", "notes": "x" * (128 * 1024),
        "aka": {"scores": [], "participant": {"name": "Ann"}, "kata": "Unsu"}}})
    if status != 200:
        raise SystemExit(f"the kata match could not be set: {status} {body!r}")
    sources = [f"127.0.2.{n + 1}" for n in range((feeds + 15) // 16)]
    held = []
    for i in range(feeds):
        s = venue_devices.connect_without_waiting(sources[i // 16], VENUE_PORT)
        held.append(s)
    poll = select.poll()
    for i, s in enumerate(held):
        poll.register(s, select.POLLOUT)
        poll.poll(ANSWER_WITHIN * 1000)
        poll.unregister(s)
        s.send(request("GET", "/stream/ws?state=1", headers=WEBSOCKET) if i % 2
               else request("GET", "/stream/sse?state=1"))
    stop = multiprocessing.Event()
    put = request("PUT", "/stream", headers=["Content-Type: text/plain", "Content-Length: 1"], body=b"x")
    flood = multiprocessing.Process(target=venue_devices.request_loops,
                                    args=("127.0.0.9", VENUE_PORT, 64, put, until_stopped(stop)), daemon=True)
    flood.start()
    try:
        start, peak, peak_queued, cut_at, after = time.monotonic(), 0, 0, None, {}
        while time.monotonic() - start < 90:
            count, established, queued, memory = kernel_queues(sources)
            peak, peak_queued = max(peak, memory), max(peak_queued, queued)
            now = time.monotonic()
            if cut_at is None and now - start > 2 and established == 0:
                cut_at = now
                print(f"{feeds} feeds cut {now - start:.1f} s after they opened; the kernel then holds "
                      f"{memory / MIB:.1f} MiB for them ({queued / MIB:.1f} MiB unsent or unacknowledged, "
                      f"{count} connections)")
            if cut_at is not None:
                for mark in (3, 10):
                    if mark not in after and now - cut_at >= mark:
                        after[mark] = (count, queued, memory)
                        print(f"{mark} s after the cut: {memory / MIB:.2f} MiB held, {queued} bytes queued, "
                              f"{count} connections")
                if 10 in after:
                    break
            time.sleep(0.25)
        print(f"at most {peak / MIB:.1f} MiB of the kernel's memory held for the feeds "
              f"({peak_queued / MIB:.1f} MiB queued)")
        # A feed's send buffer is 256 KiB; the kernel may pass it by one write's worth.
        bound = feeds * 512 * 1024
        check(peak < bound, f"{feeds} never-reading feeds beside a flood: the kernel held at most "
                            f"{peak / MIB:.1f} MiB for them (under {bound / MIB:.0f} MiB)")
        check(cut_at is not None, "the feeds were cut within 90 s")
        if cut_at is not None:
            check(after.get(3, (0, 0, 0))[2] == 0,
                  f"3 s after the cut the kernel holds {after.get(3, (0, 0, 0))[2] / MIB:.2f} MiB for them (none)")
        check(alive(), "the program still runs")
    finally:
        stop.set()
        flood.join(5)
        for s in held:
            s.close()


def over_the_bound():
    """A hundred devices, ten an address, each open an overlay's WebSocket and send pings without end:
    past the 64 KiB all a device may send, each is told so with the close frame 1008 before its
    connection ends, however it keeps sending."""
    mask = b"\x12\x34\x56\x78"
    ping = bytes([0x89, 0x80 | 125]) + mask + bytes(b ^ mask[k % 4] for k, b in enumerate(b"p" * 125))
    block = ping * 64
    seen = [None] * 100

    def device(i):
        s = connect(f"127.0.5.{i // 10 + 1}")
        try:
            s.sendall(request("GET", "/stream/ws", headers=WEBSOCKET))
            reader = Reader(s)
            head = reader.head(time.monotonic() + ANSWER_WITHIN)
            if head is None or head[0] != 101:
                seen[i] = f"the handshake: {head}"
                return
            data, sending, end = reader.data, True, time.monotonic() + CUT_WITHIN
            s.setblocking(False)
            while time.monotonic() < end:
                readable, writable, _ = select.select([s], [s] if sending else [], [], 0.05)
                if writable:
                    try:
                        s.send(block)
                    except BlockingIOError:
                        pass
                    except OSError:
                        sending = False  # the server has gone: what it sent before may still be read
                if readable or not sending:
                    try:
                        more = s.recv(65536)
                    except BlockingIOError:
                        continue
                    except OSError as e:
                        seen[i] = seen[i] or f"{e.__class__.__name__} before any close frame"
                        return
                    if not more:
                        seen[i] = seen[i] or "the end of the connection before any close frame"
                        return
                    data += more
                while len(data) >= 2:
                    length, at = data[1] & 0x7F, 2
                    if length == 126:
                        if len(data) < 4:
                            break
                        length, at = int.from_bytes(data[2:4], "big"), 4
                    if len(data) < at + length:
                        break
                    if data[0] & 0x0F == 0x8:
                        seen[i] = int.from_bytes(data[at:at + 2], "big")
                        return
                    data = data[at + length:]
            seen[i] = seen[i] or f"no close frame within {CUT_WITHIN:.0f} s"
        finally:
            s.close()

    devices = [threading.Thread(target=device, args=(i,)) for i in range(100)]
    for d in devices:
        d.start()
    for d in devices:
        d.join()
    told = sum(1 for what in seen if what == 1008)
    others = sorted({str(what) for what in seen if what != 1008})
    check(told == 100, f"100 devices past the bound: {told} told 1008" + (f"; the others: {others}" if others else ""))
    check(alive(), "the program still runs")


CASES = {f.__name__: f for f in (endless_framing, flood_after_413, streams_of_one, sixteen_hold_jury_streams,
                                 sixteen_hold_jury_websockets, protocol, long_path, idle_at_cap,
                                 decoding_flood, flood_until_gone, cap_under_churn, keyed_without_a_jury,
                                 never_read_feeds_beside_a_flood, over_the_bound)}
CASES[case]()
sys.exit(1 if failures else 0)
