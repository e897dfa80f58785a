"""A small client of Chromium's DevTools protocol, on the standard library.

Chromium runs headless with a fresh profile and an ephemeral debugging port
on 127.0.0.1; the client talks to its one page over a WebSocket (RFC 6455,
text frames only, which is all the protocol uses).
"""

import base64
import http.client
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time

START_TIMEOUT = 30   # seconds for Chromium to open its debugging port
CALL_TIMEOUT = 60    # seconds for one protocol call, a whole run included


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class ProtocolError(Exception):
    pass


class WebSocket:
    def __init__(self, host, port, path):
        self.sock = socket.create_connection((host, port), timeout=CALL_TIMEOUT)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        self.buffer = b""
        head = self._until(b"\r\n\r\n")
        if not head.startswith(b"HTTP/1.1 101"):
            raise ProtocolError("WebSocket upgrade refused: %r" % head[:200])

    def _until(self, marker):
        while marker not in self.buffer:
            self._fill()
        head, self.buffer = self.buffer.split(marker, 1)
        return head

    def _fill(self):
        data = self.sock.recv(1 << 16)
        if not data:
            raise ProtocolError("the browser closed the connection")
        self.buffer += data

    def _take(self, n):
        while len(self.buffer) < n:
            self._fill()
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def send(self, text):
        payload = text.encode()
        header = bytes([0x81])  # a final text frame
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)  # a client masks every frame
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self):
        message = b""
        while True:
            first, second = self._take(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._take(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._take(8))[0]
            payload = self._take(n)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise ProtocolError("the browser closed the WebSocket")
            if opcode in (0x9, 0xA):  # ping and pong carry nothing for us
                continue
            message += payload
            if first & 0x80:
                return message.decode()

    def close(self):
        self.sock.close()


class Browser:
    """Headless Chromium with one page, driven through the protocol."""

    def __init__(self, chromium):
        """A browser with a new, empty profile: nothing kept from an earlier one."""
        self.profile = tempfile.mkdtemp(prefix="velmor-chromium-")
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--user-data-dir=" + self.profile, "--remote-debugging-address=127.0.0.1",
                 "--remote-debugging-port=0", "--window-size=1280,900"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to run as root inside its sandbox
        self.process = subprocess.Popen([chromium, *flags, "about:blank"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            port = self._debugging_port()
            page = next(t for t in self._targets(port) if t["type"] == "page")
            path = page["webSocketDebuggerUrl"].split(str(port), 1)[1]
            self.socket = WebSocket("127.0.0.1", port, path)
        except BaseException:
            self.close()
            raise
        self.next_id = 0

    def _debugging_port(self):
        marker = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise ProtocolError("Chromium ended at start with status %d" % self.process.returncode)
            try:
                with open(marker) as f:
                    lines = f.read().split("\n")
                if lines[0].isdigit():
                    return int(lines[0])
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        raise ProtocolError("Chromium opened no debugging port within %d s" % START_TIMEOUT)

    def _targets(self, port):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=CALL_TIMEOUT)
        connection.request("GET", "/json/list")
        targets = json.loads(connection.getresponse().read())
        connection.close()
        return targets

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.socket.receive())
            if reply.get("id") != self.next_id:
                continue  # an event; none is subscribed to, but some arrive anyway
            if "error" in reply:
                raise ProtocolError("%s: %s" % (method, reply["error"]))
            return reply["result"]

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page; a promise is awaited."""
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True, userGesture=True)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise ProtocolError("in the page: %s" % details.get("exception", {}).get("description", details))
        return result["result"].get("value")

    def open(self, url, ready):
        """Loads url and waits until the expression `ready` is true in the new
        document (the old one, marked, may still answer for a while)."""
        try:
            self.evaluate("window.velmorLeaving = true")
        except ProtocolError:
            pass
        ready = "!window.velmorLeaving && (%s)" % ready
        self.call("Page.navigate", url=url)
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            try:
                if self.evaluate(ready):
                    return
            except ProtocolError:
                pass  # the old document went away mid-call
            time.sleep(0.05)
        raise ProtocolError("%s did not become ready" % url)

    def click(self, selector):
        """A real mouse click in the middle of the element, through the browser's input."""
        box = self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)

    def hover(self, selector):
        """Moves the mouse over the middle of the element."""
        box = self.evaluate("(() => { const r = document.querySelector(%s).getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))
        self.call("Input.dispatchMouseEvent", type="mouseMoved", x=box[0], y=box[1])

    def type_text(self, text):
        """Types text as the keyboard would, line by line, Enter between lines."""
        for i, line in enumerate(text.split("\n")):
            if i:
                self.press("Enter", "Enter", 13)
            if line:
                self.call("Input.insertText", text=line)

    def press(self, key, code, key_code, modifiers=0):
        """One key, pressed and released; modifiers: 2 Ctrl, 8 Shift."""
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code, windowsVirtualKeyCode=key_code,
                      modifiers=modifiers)

    def set_width(self, width, height=900):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                  mobile=False)

    def wait_for(self, expression, timeout=CALL_TIMEOUT):
        """The expression's value once it is true."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value or time.monotonic() > deadline:
                return value
            time.sleep(0.05)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        if getattr(self, "socket", None):
            self.socket.close()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
