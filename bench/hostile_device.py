#!/usr/bin/env python3
"""One hostile or broken device on the venue network, from an address of its own, as the venue
server's bound benchmarks play it (bench/brotli_bombs.sh, bench/endless_lines.sh). Two ways:

  bombs <venue port> <source address> <seconds> <body file> [at once, default 32]
      PUT "/stream" with "Content-Encoding: br" and the body file (a small body that unpacks to far
      more than any route takes), `at once` requests in flight at all times, each on a new
      connection, until the time is up. Prints how many were sent and how they were answered.

  endless <venue port> <source address> <seconds> <connections> [extension|trailer]
      That many connections at once, each a chunked PUT "/stream" whose first chunk's size line never
      ends ("1;aaaa...") or, with "trailer", whose trailer never ends, written as fast as the server
      takes it until the server ends the connection or the time is up. Prints, for each connection,
      the bytes it got written, what the server answered and when the connection ended.

SIGTERM ends either early and still prints the figures.
"""
import collections
import selectors
import signal
import socket
import statistics
import sys
import threading
import time

mode, port, source, seconds = sys.argv[1], int(sys.argv[2]), sys.argv[3], float(sys.argv[4])
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
end = time.monotonic() + seconds


def running():
    return time.monotonic() < end and not stop.is_set()


def connect(timeout):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def status_of(answer):
    """The status code of an answer's first line, or what came instead."""
    line = answer.split(b"\r\n", 1)[0]
    parts = line.split(b" ")
    if len(parts) >= 2 and parts[0].startswith(b"HTTP/"):
        return parts[1].decode(errors="replace")
    return "nothing" if not answer else "garbage"


def bombs():
    body_file = sys.argv[5]
    at_once = int(sys.argv[6]) if len(sys.argv) > 6 else 32
    with open(body_file, "rb") as f:
        body = f.read()
    head = (f"PUT /stream HTTP/1.1\r\nHost: venue:{port}\r\nContent-Type: application/json\r\n"
            f"Content-Encoding: br\r\nContent-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode()
    lock = threading.Lock()
    answers = collections.Counter()
    times = []

    def sender():
        while running():
            start = time.monotonic()
            try:
                s = connect(10)
                try:
                    s.sendall(head + body)
                    answer = b""
                    while b"\r\n" not in answer:
                        got = s.recv(4096)
                        if not got:
                            break
                        answer += got
                    got = status_of(answer)
                finally:
                    s.close()
            except OSError as e:  # a timeout included
                got = type(e).__name__
            taken = time.monotonic() - start
            with lock:
                answers[got] += 1
                times.append(taken)

    threads = [threading.Thread(target=sender) for _ in range(at_once)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    sent = sum(answers.values())
    print(f"bombs: {len(body)}-byte bodies, {at_once} at once, {sent} sent in {seconds:.0f} s "
          f"({sent / seconds:.0f} a second); answers: "
          + ", ".join(f"{k} x{v}" for k, v in sorted(answers.items()))
          + (f"; time per bomb: median {statistics.median(times) * 1000:.1f} ms, "
             f"slowest {max(times) * 1000:.1f} ms" if times else ""), flush=True)


def endless():
    count = int(sys.argv[5])
    where = sys.argv[6] if len(sys.argv) > 6 else "extension"
    if where == "extension":
        head = b"1;"
    else:  # a whole body, then a trailer field whose value never ends
        head = b"1\r\na\r\n0\r\nX-Trailer: "
    request = (f"PUT /stream HTTP/1.1\r\nHost: venue:{port}\r\nContent-Type: application/json\r\n"
               f"Transfer-Encoding: chunked\r\n\r\n").encode() + head
    filler = b"a" * 65536
    started = time.monotonic()
    sel = selectors.DefaultSelector()
    conns = []
    for i in range(count):
        s = connect(5)
        s.setblocking(False)
        c = {"n": i, "socket": s, "sent": 0, "pending": request, "answer": b"", "ended": None, "how": None}
        conns.append(c)
        sel.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE, c)

    def finish(c, how):
        c["ended"] = time.monotonic() - started
        c["how"] = how
        sel.unregister(c["socket"])
        c["socket"].close()

    while running() and any(c["ended"] is None for c in conns):
        for key, events in sel.select(timeout=0.2):
            c = key.data
            if c["ended"] is not None:
                continue
            if events & selectors.EVENT_READ:
                try:
                    got = c["socket"].recv(65536)
                except ConnectionResetError:
                    finish(c, "reset")
                    continue
                except BlockingIOError:
                    got = None
                if got == b"":
                    finish(c, "closed")
                    continue
                if got:
                    c["answer"] += got[:4096]
            if events & selectors.EVENT_WRITE:
                try:
                    n = c["socket"].send(c["pending"])
                except BlockingIOError:
                    n = 0
                except (BrokenPipeError, ConnectionResetError):
                    finish(c, "reset")
                    continue
                c["sent"] += n
                c["pending"] = c["pending"][n:] or filler
    for c in conns:
        if c["ended"] is None:
            c["how"] = "still open"
            c["ended"] = time.monotonic() - started
            c["socket"].close()
        size = f"{c['sent'] / 1024:.1f} KiB" if c["sent"] < 1 << 20 else f"{c['sent'] / (1 << 20):.0f} MiB"
        print(f"connection {c['n']}: {c['sent']} bytes written ({size}); "
              f"answer {status_of(c['answer'])}; {c['how']} after {c['ended']:.3f} s", flush=True)


{"bombs": bombs, "endless": endless}[mode]()
