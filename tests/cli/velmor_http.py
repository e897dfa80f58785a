"""Shared pieces of the command-line tests: a local HTTP server that stands
in for the download server and the repositories, and running velmor."""

import argparse
import functools
import http.server
import os
import shlex
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

RUN_TIMEOUT = 60        # seconds one velmor run may take before it counts as hung
SERVER_LIFETIME = 280   # the server stops by itself after this, even if a test hangs
FAULT_LIFETIME = 30     # seconds a misbehaving answer holds its connection at most
TRICKLE_GAP = 3         # seconds between the bytes of a trickling answer
DRIP_GAP = 0.5          # seconds between the bytes of a dripping answer
ENDLESS_CAP = 256 << 20  # an endless body gives up after this many bytes all the same

# A proxy from the environment would take requests for 127.0.0.1 elsewhere.
_PROXY_VARIABLES = ("http_proxy", "https_proxy", "all_proxy", "ftp_proxy")


def clean_env(path=None):
    env = {k: v for k, v in os.environ.items() if k.lower() not in _PROXY_VARIABLES}
    env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
    if path is not None:
        env["PATH"] = path
    return env


def run(argv, cwd, env=None):
    return subprocess.run(argv, cwd=cwd, env=env if env is not None else clean_env(),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)


def _until_closed(handler, seconds):
    """Waits until the client hangs up or `seconds` pass; True if it hung up."""
    handler.connection.settimeout(0.1)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            if handler.connection.recv(4096) == b"":
                return True
        except socket.timeout:
            continue
        except OSError:
            return True
    return False


def _headers(handler, length=None):
    handler.send_response(200)
    handler.send_header("Content-Type", "application/octet-stream")
    if length is not None:
        handler.send_header("Content-Length", str(length))
    handler.end_headers()
    handler.wfile.flush()


def _silent(handler):
    _until_closed(handler, FAULT_LIFETIME)


def _stall(handler):
    _headers(handler, 1000)
    _until_closed(handler, FAULT_LIFETIME)


def _byte_by_byte(handler, length, byte, gap):
    """Promises length bytes, then sends one every gap seconds until the
    client goes or the fault's lifetime is over."""
    _headers(handler, length)
    end = time.monotonic() + FAULT_LIFETIME
    while time.monotonic() < end:
        handler.wfile.write(byte)
        handler.wfile.flush()
        if _until_closed(handler, gap):
            return


def _trickle(handler):
    _byte_by_byte(handler, 1000, b"x", TRICKLE_GAP)


def _drip(handler):
    # Steady enough for every stall limit, too slow to end by any deadline.
    _byte_by_byte(handler, 100000, b"d", DRIP_GAP)


def _short(handler):
    body = b"x" * 1000
    _headers(handler, len(body) + 1000)
    handler.wfile.write(body)


def _endless(handler):
    _headers(handler)  # no length: the body ends when the connection does
    chunk = b"7" * 65536
    sent = 0
    try:
        while sent < ENDLESS_CAP:
            handler.wfile.write(chunk)
            sent += len(chunk)
    except OSError:
        pass
    return sent


# Answers that misbehave on purpose, by name. Each returns the number of
# body bytes it got out, or None.
FAULTS = {
    "silent": _silent,     # takes the request and never answers
    "stall": _stall,       # sends the headers, then nothing
    "trickle": _trickle,   # one byte every TRICKLE_GAP seconds
    "drip": _drip,         # one byte every DRIP_GAP seconds, never stalling
    "short": _short,       # a Content-Length larger than the body, then hangs up
    "endless": _endless,   # a body that never ends
}


def misbehave(handler, fault):
    """Answers the request as the fault says, and hangs up."""
    handler.close_connection = True
    try:
        return FAULTS[fault](handler)
    except OSError:
        return None


class ClosingAnswers:
    """Every answer says "Connection: close". The server speaks HTTP/1.0 and
    hangs up after each answer, but wget keeps the socket for the next
    request unless told: the request after a redirect then goes out on a
    socket that is closing, and on a busy machine it meets the close first
    and fails with "No data received"."""

    def end_headers(self):
        self.send_header("Connection", "close")
        super().end_headers()


class _Handler(ClosingAnswers, http.server.SimpleHTTPRequestHandler):
    timeout = 10  # a client that stalls mid-request cannot hold a thread forever

    def _record(self):
        with self.server.lock:
            self.server.requests.append((self.path, self.headers.get("User-Agent", "")))

    def do_GET(self):
        self._record()
        fault = self.server.faults.get(self.path)
        if fault is not None:
            sent = misbehave(self, fault)
            with self.server.lock:
                self.server.answered.append((self.path, sent))
            return
        held = self.server.held.get(self.path)
        if held is not None:
            release, body = held
            release.wait(FAULT_LIFETIME)
            self.server.overrides[self.path] = (200, body)
        override = self.server.overrides.get(self.path)
        if override is None:
            return super().do_GET()
        status, body = override
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_HEAD(self):
        self._record()
        super().do_HEAD()

    def log_message(self, format, *args):
        pass


class Server:
    """Serves the files under root at http://127.0.0.1:PORT/, records every
    request path, and answers the paths in `overrides` with a fixed status
    and body instead."""

    def __init__(self, root):
        self.root = root
        handler = functools.partial(_Handler, directory=root)
        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self._httpd.lock = threading.Lock()
        self._httpd.requests = []
        self._httpd.overrides = {}
        self._httpd.faults = {}
        self._httpd.held = {}
        self._httpd.answered = []
        self.base = "http://127.0.0.1:%d" % self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever,
                                        kwargs={"poll_interval": 0.1}, daemon=True)
        self._guard = threading.Timer(SERVER_LIFETIME, self._httpd.shutdown)
        self._guard.daemon = True

    @property
    def overrides(self):
        return self._httpd.overrides

    @property
    def faults(self):
        """Paths answered by a misbehaving handler: path -> name in FAULTS."""
        return self._httpd.faults

    def hold(self, path, body):
        """Answers the path with body only once the returned event is set."""
        release = threading.Event()
        self._httpd.held[path] = (release, body)
        return release

    def answered(self):
        """(path, body bytes sent) of each misbehaving answer that ended."""
        with self._httpd.lock:
            return list(self._httpd.answered)

    def wait_for_request(self, path, timeout=10, count=1):
        """Blocks until the path was asked for `count` times; False if it
        never was."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.paths().count(path) >= count:
                return True
            time.sleep(0.02)
        return False

    def url(self, path):
        return self.base + path

    def paths(self):
        with self._httpd.lock:
            return [p for p, _ in self._httpd.requests]

    def user_agents(self):
        with self._httpd.lock:
            return [ua for _, ua in self._httpd.requests]

    def reset(self):
        with self._httpd.lock:
            self._httpd.requests.clear()
            self._httpd.answered.clear()
        self._httpd.overrides.clear()
        self._httpd.faults.clear()
        for release, _ in self._httpd.held.values():
            release.set()
        self._httpd.held.clear()

    def start(self):
        self._thread.start()
        self._guard.start()
        return self

    def stop(self):
        self._guard.cancel()
        self._httpd.shutdown()
        self._httpd.server_close()
        self._thread.join(timeout=10)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Unaccepted:
    """A port on 127.0.0.1 that never accepts: its queue is full, so a
    further connection is never made and the client waits until it gives up."""

    def __init__(self):
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(0)
        self.base = "http://127.0.0.1:%d" % self._listener.getsockname()[1]
        self._queued = []
        for _ in range(3):
            c = socket.socket()
            c.setblocking(False)
            try:
                c.connect(self._listener.getsockname())
            except BlockingIOError:
                pass
            self._queued.append(c)

    def close(self):
        for c in self._queued:
            c.close()
        self._listener.close()


# ---- velmor built with other settings ----

def add_variant_arguments(parser):
    """What building a variant needs: the compiler, the settings source, the
    include folder, extra flags and the libraries of this build."""
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--settings", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--flags", default="")
    parser.add_argument("--link", nargs="+", required=True)


def variant_test_main(doc):
    """Parses --velmor and the variant arguments, then runs the module's
    tests; gives nothing back, the options reach the module through
    `options` below before any test runs."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--velmor", required=True)
    add_variant_arguments(parser)
    global options
    options, rest = parser.parse_known_args()
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


options = None  # the parsed arguments of variant_test_main


def build_variant(opts, out, server, platform="linux", net_timeout=2, max_download=1 << 30,
                  install_dir="/usr/local/bin", self_update=True, net_deadline=600):
    """Links velmor again with its settings file compiled for these
    settings; returns the path of the program."""
    cmd = ([opts.cxx, "-std=c++20", "-I", opts.include] + shlex.split(opts.flags) +
           ['-DVELMOR_DOWNLOAD_SERVER="%s"' % server,
            '-DVELMOR_PLATFORM="%s"' % platform,
            '-DVELMOR_INSTALL_DIR="%s"' % install_dir,
            "-DVELMOR_SELF_UPDATE=%d" % self_update,
            "-DVELMOR_NET_TIMEOUT=%d" % net_timeout,
            "-DVELMOR_NET_DEADLINE=%d" % net_deadline,
            "-DVELMOR_MAX_DOWNLOAD=%dULL" % max_download,
            opts.settings] + opts.link + ["-o", out])
    subprocess.run(cmd, check=True, timeout=240)
    return out


# ---- watching a run ----

class Watched:
    """A velmor run in its own session, so that whatever it started can be
    found afterwards; wait() gives its status, the time it took from the
    start, and its own peak memory (the high-water mark of its resident
    set, read from /proc while it runs, in KiB)."""

    def __init__(self, argv, cwd, env=None, ignoring=None, stdout=subprocess.PIPE):
        """ignoring: a signal velmor starts with ignored, as a parent such
        as a shell's background job hands it on; stdout: another standard
        output than a pipe read here."""
        self.started = time.monotonic()
        preexec = (lambda: signal.signal(ignoring, signal.SIG_IGN)) if ignoring else None
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env if env is not None else clean_env(),
                                     stdin=subprocess.DEVNULL, stdout=stdout,
                                     stderr=subprocess.PIPE, start_new_session=True, preexec_fn=preexec)
        self._out = []
        self._peak_kib = 0
        self._ended = threading.Event()
        self._readers = [threading.Thread(target=self._drain, args=(f,), daemon=True)
                         for f in (self.proc.stdout, self.proc.stderr) if f is not None]
        self._readers.append(threading.Thread(target=self._sample, daemon=True))
        for r in self._readers:
            r.start()

    def _drain(self, f):
        with f:
            self._out.append((f, f.read()))

    def _sample(self):
        status = "/proc/%d/status" % self.proc.pid
        while not self._ended.is_set():
            try:
                with open(status) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            self._peak_kib = max(self._peak_kib, int(line.split()[1]))
            except (OSError, ValueError):
                pass
            time.sleep(0.002)

    def signal(self, sig):
        os.kill(self.proc.pid, sig)

    def wait(self, timeout=RUN_TIMEOUT):
        """(status, stdout, stderr, seconds, peak KiB); a negative status is
        the signal that ended it. A run past the timeout is killed."""
        end = time.monotonic() + timeout
        while True:
            # A zombie's status file has no VmHWM any more: the sampler has
            # read its last value when this sees the end.
            pid, status = os.waitpid(self.proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > end:
                os.killpg(self.proc.pid, 9)
                pid, status = os.waitpid(self.proc.pid, 0)
                break
            time.sleep(0.01)
        seconds = time.monotonic() - self.started
        self._ended.set()
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        for r in self._readers:
            r.join(2)
        # A program velmor left running holds its output open: it is noted,
        # then ended, so that the output can be read to its end.
        self._outlived = not self._session_is_empty()
        if self._outlived:
            os.killpg(self.proc.pid, 9)
        for r in self._readers:
            r.join(10)
        streams = dict(self._out)
        return (self.proc.returncode, streams.get(self.proc.stdout, b""), streams[self.proc.stderr],
                seconds, self._peak_kib)

    def children(self):
        """The pids whose parent is velmor, now."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    # The name may hold blanks and parentheses: the fields
                    # after its last ")" are state, then parent.
                    fields = f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if int(fields[1]) == self.proc.pid:
                found.append(int(entry))
        return found

    def session_is_empty(self):
        """No process was left in the run's session (curl, wget, sudo...)
        when velmor ended; asked after wait()."""
        return not self._outlived and self._session_is_empty()

    def _session_is_empty(self):
        try:
            os.killpg(self.proc.pid, 0)
        except ProcessLookupError:
            return True
        return False
