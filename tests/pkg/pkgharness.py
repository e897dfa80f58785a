"""Shared fixtures for the package manager tests.

Every test gets its own working directory (velmor keeps its state in .ryn
there) and, when it needs one, a package server on 127.0.0.1 that serves
bodies per path and records every request it sees. velmor runs through the
real curl and wget; PATH can be narrowed to show one of them, or neither.

Run a module directly: python3 test_x.py --velmor path/to/velmor [unittest args]
"""

import argparse
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

# The answers that misbehave on purpose are shared with the command-line tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from velmor_http import ClosingAnswers, misbehave  # noqa: E402

VELMOR = None

RUN_TIMEOUT = 30      # seconds one velmor run may take before it is killed
SERVER_LIFETIME = 120  # seconds after which a forgotten server shuts itself down

DEFAULT_REPOSITORY = "https://velmor.dev/download/ryn/"

BAD_NAME = ("无效的包名: 只能包含字母、数字、_、- 和 .，长度为 1 到 63，"
            "且不能以 . 开头\n")
BAD_ADDRESS = "无效的仓库地址: 不能包含换行符、回车符或 |\n"


def main():
    global VELMOR
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--velmor", required=True)
    args, rest = parser.parse_known_args()
    VELMOR = os.path.abspath(args.velmor)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest)


class Route:
    """A fixed answer, or one that misbehaves: `fault` names one of
    velmor_http.FAULTS."""

    def __init__(self, status=200, body=b"", headers=None, fault=None):
        self.status = status
        self.body = body.encode() if isinstance(body, str) else body
        self.headers = headers or {}
        self.fault = fault


class PackageServer:
    """A ThreadingHTTPServer on 127.0.0.1 with a free port.

    routes maps a request path to a Route; anything else is a 404. The
    requests list holds (path, user agent) in arrival order.
    """

    def __init__(self):
        self.routes = {}
        self.requests = []
        self.answered = []  # (path, body bytes sent) of each misbehaving answer that ended
        self._lock = threading.Lock()
        server = self

        class Handler(ClosingAnswers, http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with server._lock:
                    server.requests.append(
                        (self.path, self.headers.get("User-Agent", "")))
                    route = server.routes.get(self.path, Route(404, b"not found\n"))
                if route.fault:
                    sent = misbehave(self, route.fault)
                    with server._lock:
                        server.answered.append((self.path, sent))
                    return
                self.send_response(route.status)
                for key, value in route.headers.items():
                    self.send_header(key, value)
                self.send_header("Content-Length", str(len(route.body)))
                self.end_headers()
                self.wfile.write(route.body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.base = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        self._thread = threading.Thread(target=self.httpd.serve_forever, args=(0.05,),
                                        daemon=True)
        self._thread.start()
        # A test that dies without tearDown still leaves no server behind.
        self._watchdog = threading.Timer(SERVER_LIFETIME, self.httpd.shutdown)
        self._watchdog.daemon = True
        self._watchdog.start()

    def serve(self, path, body, status=200, headers=None):
        self.routes[path] = Route(status, body, headers)

    def misbehave(self, path, fault):
        self.routes[path] = Route(fault=fault)

    def paths(self):
        with self._lock:
            return [p for p, _ in self.requests]

    def stop(self):
        self._watchdog.cancel()
        self.httpd.shutdown()
        self.httpd.server_close()
        self._thread.join(10)


def is_reason(line):
    """A line in which curl or wget told why a download failed."""
    return line.startswith(("curl: ", "wget: "))


class Result:
    """A run's status and output. The lines of standard error in which a
    downloader told why it failed are kept apart, in `reasons`: `err` holds
    the rest, so a test that is not about them need not spell them out."""

    def __init__(self, status, out, err):
        self.status = status
        self.out = out.decode("utf-8", "replace")
        self.full_err = err.decode("utf-8", "replace")
        lines = self.full_err.splitlines(keepends=True)
        self.reasons = [line.rstrip("\n") for line in lines if is_reason(line)]
        self.err = "".join(line for line in lines if not is_reason(line))

    def __repr__(self):
        return "status=%r\nstdout=%r\nstderr=%r" % (self.status, self.out, self.full_err)


class PkgTestCase(unittest.TestCase):
    """A fresh working directory per test; a server on demand."""

    maxDiff = None

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="velmor-pkg-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.ryn = os.path.join(self.dir, ".ryn")
        self._server = None

    @property
    def server(self):
        if self._server is None:
            self._server = PackageServer()
            self.addCleanup(self._server.stop)
        return self._server

    # ---- files ----

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def write(self, rel, data):
        full = self.path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)

    def read(self, rel):
        with open(self.path(rel), "rb") as f:
            return f.read().decode()

    def repos(self, *urls):
        """Writes repositories.txt with one address per line."""
        self.write(".ryn/repositories.txt", "".join(u + "\n" for u in urls))

    def ryn_entries(self):
        return sorted(os.listdir(self.ryn)) if os.path.isdir(self.ryn) else []

    def assertRynHolds(self, *names):
        """Exactly these entries in .ryn: no temporary file left over."""
        self.assertEqual(self.ryn_entries(), sorted(names))

    # ---- running ----

    def tool_path(self, *tools):
        """A directory holding links to the named programs only."""
        bindir = tempfile.mkdtemp(prefix="velmor-bin-")
        self.addCleanup(shutil.rmtree, bindir, ignore_errors=True)
        for tool in tools:
            real = shutil.which(tool)
            if real is None:
                self.skipTest("%s is not installed" % tool)
            os.symlink(real, os.path.join(bindir, tool))
        return bindir

    def velmor(self, script, path=None):
        """Runs the script text as main.vlm in the working directory."""
        self.write("main.vlm", script)
        env = {k: v for k, v in os.environ.items()
               if not k.lower().endswith("_proxy") and k not in ("CURL_HOME", "WGETRC")}
        env["HOME"] = self.dir  # no user curlrc or wgetrc
        if path is not None:
            env["PATH"] = path
        proc = subprocess.Popen([VELMOR, "main.vlm"], cwd=self.dir, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, start_new_session=True)
        try:
            out, err = proc.communicate(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)  # curl or wget children too
            proc.communicate()
            self.fail("velmor did not finish within %d s" % RUN_TIMEOUT)
        return Result(proc.returncode, out, err)

    def assertRun(self, result, out, err="", status=None):
        if status is None:
            status = 1 if err else 0
        self.assertEqual((result.status, result.out, result.err), (status, out, err), result)


def downloading(name, url):
    return "正在下载 %s 从 %s%s.vlp...\n" % (name, url, name)


def installed(name, version, url, output=""):
    """The stdout of one successful download and install; output is what
    the package's code prints."""
    return (downloading(name, url) + "下载成功: .ryn/%s.vlp\n执行包中的 Lua 代码...\n" % name
            + output + "包 %s 版本 %s 安装成功\n" % (name, version))


def package_rows(text):
    """packages.txt split into rows of four fields; the installation time
    must be a local time in the file's format."""
    if text and not text.endswith("\n"):
        raise AssertionError("packages file does not end in a line feed: %r" % text)
    rows = []
    for line in text.split("\n")[:-1]:
        fields = line.split("|")
        if len(fields) != 4:
            raise AssertionError("malformed package row %r" % line)
        time.strptime(fields[3], "%Y-%m-%d %H:%M:%S")
        rows.append(tuple(fields[:3]))
    return rows
