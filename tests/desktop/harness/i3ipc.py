"""i3's and sway's IPC (the same protocol): commands, the tree, and waits on their window events."""

import json
import select
import socket
import struct
import time

MAGIC = b"i3-ipc"
COMMAND, SUBSCRIBE, GET_TREE = 0, 2, 4


class Ipc:
    def __init__(self, path):
        self.path = path

    def _connect(self):
        conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        conn.connect(self.path)
        return conn

    @staticmethod
    def _send(conn, kind, payload=b""):
        conn.sendall(MAGIC + struct.pack("=II", len(payload), kind) + payload)

    @staticmethod
    def _receive(conn):
        header = b""
        while len(header) < 14:
            chunk = conn.recv(14 - len(header))
            if not chunk:
                raise ConnectionError("the window manager closed its IPC socket")
            header += chunk
        length, kind = struct.unpack("=II", header[6:])
        body = b""
        while len(body) < length:
            body += conn.recv(length - len(body))
        return kind, json.loads(body)

    def request(self, kind, payload=b""):
        with self._connect() as conn:
            self._send(conn, kind, payload)
            return self._receive(conn)[1]

    def command(self, text):
        return self.request(COMMAND, text.encode())

    def tree(self):
        return self.request(GET_TREE)

    def nodes(self, match):
        """The tree's nodes (floating ones too) for which match(node) holds."""
        found, todo = [], [self.tree()]
        while todo:
            node = todo.pop()
            if match(node):
                found.append(node)
            todo.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return found

    def wait_for(self, condition, timeout, what):
        """Until condition() holds: checked again at each window event (a window came, went,
        moved, changed), and at least every 0.2 s."""
        deadline = time.monotonic() + timeout
        with self._connect() as conn:
            self._send(conn, SUBSCRIBE, b'["window"]')
            self._receive(conn)
            while True:
                value = condition()
                if value:
                    return value
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"expected within {timeout} s: {what}")
                if select.select([conn], [], [], min(left, 0.2))[0]:
                    self._receive(conn)
