"""The venue's own devices as the tests and benchmarks play them: a jury phone on an address of its
own, each request on a new connection, and the desk's call of a command through the bridge; and the
crowd of one device: many connections opened at once from one address."""
import http.client
import socket


def open_connections(source, port, count, receive_buffer=None):
    """`count` non-blocking connections from `source` to 127.0.0.1:`port`, their connects under way."""
    held = []
    for _ in range(count):
        s = socket.socket()
        if receive_buffer is not None:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        s.bind((source, 0))
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        held.append(s)
    return held


def bridge_call(port, token, command, timeout):
    """POST /__bridge/invoke/<command> with the window's token; (status, body)."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        c.request("POST", f"/__bridge/invoke/{command}", body="{}",
                  headers={"X-Bridge-Token": token, "Content-Type": "application/json"})
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def phone_request(port, source, method, path, timeout, body=None, headers=None):
    """One request to the venue server from `source`, on a connection of its own; the status."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        r.read()
        return r.status
    finally:
        c.close()
