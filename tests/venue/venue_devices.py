"""The venue's own devices as the tests and benchmarks play them: a jury phone on an address of its
own, each request on a new connection, and the desk's call of a command through the bridge; and the
crowd of one device: many connections opened at once from one address."""
import http.client
import json
import socket


def connect_without_waiting(source, port, receive_buffer=None):
    """A non-blocking connection from `source` to 127.0.0.1:`port`, its connect under way."""
    s = socket.socket()
    if receive_buffer is not None:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.bind((source, 0))
    s.setblocking(False)
    try:
        s.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    return s


def open_connections(source, port, count, receive_buffer=None):
    """`count` non-blocking connections from `source` to 127.0.0.1:`port`, their connects under way."""
    return [connect_without_waiting(source, port, receive_buffer) for _ in range(count)]


def bridge_call(port, token, command, timeout, arguments=None):
    """POST /__bridge/invoke/<command> with the window's token and its arguments; (status, body)."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        c.request("POST", f"/__bridge/invoke/{command}", body=json.dumps(arguments or {}),
                  headers={"X-Bridge-Token": token, "Content-Type": "application/json"})
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def phone_request(port, source, method, path, timeout, body=None, headers=None, decided=False):
    """One request to the venue server from `source`, on a connection of its own; the status. With
    `decided`, a score post the desk answered with its decision counts as answered (200) whether it
    stored the score or refused it with a reason (here there is no operator window to score for)."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        text = r.read()
        if decided and r.status != 200 and r.getheader("Content-Type", "").startswith("application/json"):
            try:
                return 200 if "reason" in json.loads(text) else r.status
            except ValueError:
                return r.status
        return r.status
    finally:
        c.close()


# A device that keeps the decoder busy: compressed bodies that cost the most work for their size.

class _Bits:
    """Bits in the order deflate reads them: values from their lowest bit, Huffman codes from their
    highest."""

    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, value, count):
        self.acc |= value << self.n
        self.n += count
        while self.n >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.n -= 8

    def code(self, code, length):
        self.put(int(f"{code:0{length}b}"[::-1], 2), length)

    def flush(self):
        if self.n:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


_CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]


def costly_gzip(size=64 * 1024):
    """A gzip body of about `size` bytes made of empty blocks with Huffman tables of their own: each
    block makes the decoder build its tables, and the whole unpacks to nothing."""
    b = _Bits()
    while len(b.out) < size - 32:
        b.put(0, 1)  # not the last block
        b.put(2, 2)  # dynamic Huffman codes
        b.put(0, 5)  # 257 literal/length codes
        b.put(0, 5)  # 1 distance code
        b.put(14, 4)  # 18 code length codes
        lengths = {18: 1, 0: 2, 1: 2}
        for symbol in _CODE_LENGTH_ORDER[:18]:
            b.put(lengths.get(symbol, 0), 3)
        b.code(0, 1)  # 138 zeros
        b.put(127, 7)
        b.code(0, 1)  # 118 zeros
        b.put(107, 7)
        b.code(3, 2)  # the end of block, with a code of length 1
        b.code(2, 2)  # no distance code
        b.code(0, 1)  # the block ends at once
    b.put(1, 1)  # the last block: fixed codes, only its end
    b.put(1, 2)
    b.code(0, 7)
    return b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff" + b.flush() + b"\x00" * 8


def gzip_put(path, body):
    """A PUT of `body` to `path` announced as gzip."""
    return (f"PUT {path} HTTP/1.1\r\nHost: venue\r\nContent-Type: application/json\r\n"
            f"Content-Encoding: gzip\r\nContent-Length: {len(body)}\r\n\r\n").encode() + body


def request_loops(source, port, connections, message, keep_going):
    """`connections` kept-alive connections from `source`, each sending `message`, reading the
    answer and sending it again, while `keep_going()`; a connection the server ends is opened again.
    Gives the count of answers."""
    import selectors
    selector = selectors.DefaultSelector()
    answers = 0

    def open_one():
        try:
            s = connect_without_waiting(source, port)
        except OSError:
            return
        selector.register(s, selectors.EVENT_WRITE, {"out": memoryview(message), "in": b""})

    for _ in range(connections):
        open_one()
    while keep_going():
        for key, events in selector.select(0.1):
            s, state = key.fileobj, key.data
            try:
                if events & selectors.EVENT_WRITE and state["out"]:
                    sent = s.send(state["out"])
                    state["out"] = state["out"][sent:]
                    if not state["out"]:
                        selector.modify(s, selectors.EVENT_READ, state)
                    continue
                more = s.recv(65536)
                if not more:
                    raise ConnectionError
                state["in"] += more
                if b"\r\n\r\n" in state["in"]:
                    head_text, rest = state["in"].split(b"\r\n\r\n", 1)
                    length = 0
                    for line in head_text.split(b"\r\n")[1:]:
                        name, _, value = line.partition(b":")
                        if name.strip().lower() == b"content-length":
                            length = int(value)
                    if len(rest) >= length:
                        answers += 1
                        if b"connection: close" in head_text.lower():
                            raise ConnectionError
                        state["in"], state["out"] = rest[length:], memoryview(message)
                        selector.modify(s, selectors.EVENT_WRITE, state)
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                selector.unregister(s)
                s.close()
                open_one()
    for key in list(selector.get_map().values()):
        key.fileobj.close()
    selector.close()
    return answers
