"""Shared pieces of the command-line tests: a local HTTP server that stands
in for the download server and the repositories, and running velmor."""

import functools
import http.server
import os
import subprocess
import threading

RUN_TIMEOUT = 60        # seconds one velmor run may take before it counts as hung
SERVER_LIFETIME = 280   # the server stops by itself after this, even if a test hangs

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


class _Handler(http.server.SimpleHTTPRequestHandler):
    timeout = 10  # a client that stalls mid-request cannot hold a thread forever

    def _record(self):
        with self.server.lock:
            self.server.requests.append((self.path, self.headers.get("User-Agent", "")))

    def do_GET(self):
        self._record()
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
        self.base = "http://127.0.0.1:%d" % self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever,
                                        kwargs={"poll_interval": 0.1}, daemon=True)
        self._guard = threading.Timer(SERVER_LIFETIME, self._httpd.shutdown)
        self._guard.daemon = True

    @property
    def overrides(self):
        return self._httpd.overrides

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
        self._httpd.overrides.clear()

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
