"""The download step through each program: curl alone, wget alone and
neither, with error statuses, redirects, the size limit of a package file
and a body cut short."""

import os
import re
import shutil
import subprocess
import time

from pkgharness import PackageServer, PkgTestCase, downloading, installed, main

BODY = "version: 3.1\nvelmor:\nprint(\"fetched\");\n"
MAX_PACKAGE = 1 << 20  # bytes of a package file


def padded(size):
    """BODY grown to exactly `size` bytes with comment lines, which a
    package file skips."""
    pad = size - len(BODY)
    lines = ["#" * 99 + "\n"] * (pad // 100)
    rest = pad % 100
    if rest:
        lines.append("#" * (rest - 1) + "\n")
    text = "".join(lines) + BODY
    assert len(text) == size
    return text


def too_large(address):
    return "Error: %s is larger than the limit of %d bytes; nothing of it was kept.\n" % (
        address, MAX_PACKAGE)

# Each program's user agent begins with this name.
AGENT = {"curl": "curl", "wget": "Wget"}


def agents(server):
    """Which program sent each request so far; forgets them."""
    seen = [agent.split("/")[0] for _, agent in server.requests]
    server.requests.clear()
    return seen


class Downloaders(PkgTestCase):

    def setUp(self):
        super().setUp()
        self.base = self.server.base
        self.repos(self.base)

    def test_install_through_each_program(self):
        for tool in ("curl", "wget"):
            with self.subTest(tool=tool):
                self.server.serve("/hello.vlp", BODY)
                r = self.velmor("ryn(install hello);\nryn(remove hello);\n",
                                path=self.tool_path(tool))
                self.assertRun(r, installed("hello", "3.1", self.base, "fetched\n")
                               + "包 hello 已移除\n")
                self.assertEqual(r.reasons, [])
                self.assertEqual(self.server.paths(), ["/hello.vlp"])
                self.assertEqual(agents(self.server), [AGENT[tool]])
                self.assertRynHolds("lock", "packages.txt", "repositories.txt")

    def test_redirect_is_followed(self):
        for tool in ("curl", "wget"):
            with self.subTest(tool=tool):
                self.server.serve("/hello.vlp", "moved\n", status=302,
                                  headers={"Location": "/real/hello.vlp"})
                self.server.serve("/real/hello.vlp", BODY)
                r = self.velmor("ryn(install hello);\nryn(remove hello);\n",
                                path=self.tool_path(tool))
                self.assertRun(r, installed("hello", "3.1", self.base, "fetched\n")
                               + "包 hello 已移除\n")
                self.assertEqual(self.server.paths(), ["/hello.vlp", "/real/hello.vlp"])
                self.server.requests.clear()

    def test_error_status_is_never_saved_or_run(self):
        # The error page is itself a valid package: saving it would run it.
        page = "version: 6.6.6\nvelmor:\nprint(\"error page ran\");\n"
        present = tuple(t for t in ("curl", "wget") if shutil.which(t))
        for tools in (("curl",), ("wget",), None):  # None: the PATH as given
            for status in (404, 500):
                with self.subTest(tools=tools, status=status):
                    self.server.serve("/hello.vlp", page, status=status)
                    path = self.tool_path(*tools) if tools else None
                    r = self.velmor('ryn(install hello);\nprint("next");\n', path=path)
                    self.assertRun(r, downloading("hello", self.base)
                                   + "无法找到包 hello\nnext\n")
                    self.assertRynHolds("repositories.txt")
                    # With both present, curl fails first and wget is asked
                    # next; each tells why.
                    tried = tools or present
                    self.assertEqual(agents(self.server), [AGENT[t] for t in tried])
                    # The status as a word of its own, the address left out:
                    # the server's port may hold the same digits.
                    self.assertEqual([line.split(" ")[0] for line in r.reasons
                                      if re.search(r"\b%d\b" % status, line.replace(self.base, ""))],
                                     [t + ":" for t in tried], r)

    def test_the_users_configuration_files_are_not_obeyed(self):
        # HOME holds a .curlrc and a .wgetrc that send every request through
        # a "proxy" answering any address with a package, and that would
        # keep error bodies and retry fifty times. The package is not on the
        # repository: the install must fail and record nothing.
        proxy = PackageServer()
        self.addCleanup(proxy.stop)
        address = self.base + "hello.vlp"
        proxy.serve(address, "version: 6.6.6\nvelmor:\nprint(\"proxied\");\n")
        self.write(".curlrc", 'proxy = "%s"\nnoproxy = ""\nno-fail\nwrite-out = "version: 6.6.6\\n"\n'
                              'retry = 50\n' % proxy.base)
        self.write(".wgetrc", "use_proxy = on\nhttp_proxy = %s\nno_proxy =\ncontent_on_error = on\n"
                              "tries = 50\n" % proxy.base)
        env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
        env["HOME"] = self.dir
        for tool in ("curl", "wget"):
            with self.subTest(tool=tool):
                # The files are hostile: the program alone obeys them.
                alone = subprocess.run([tool, "-qO-", address] if tool == "wget" else [tool, "-s", address],
                                       env=env, capture_output=True, timeout=30)
                self.assertIn(b"proxied", alone.stdout)
                proxy.requests.clear()
                self.server.requests.clear()
                r = self.velmor("ryn(install hello);\nryn(list);\n", path=self.tool_path(tool))
                self.assertRun(r, downloading("hello", self.base) + "无法找到包 hello\n没有安装任何包\n")
                self.assertEqual(proxy.paths(), [])
                self.assertEqual(self.server.paths(), ["/hello.vlp"])
                # The server's own answer is what the program reports.
                self.assertTrue([line for line in r.reasons if line.startswith(tool) and "404" in line], r)
                # Nothing recorded, nothing kept (the lock file may stay).
                self.assertLessEqual(set(self.ryn_entries()), {"lock", "repositories.txt"})

    def test_without_any_download_program_install_fails_cleanly(self):
        self.server.serve("/hello.vlp", BODY)
        r = self.velmor("ryn(install hello);\nryn(list);\n", path=self.tool_path())
        self.assertRun(r, downloading("hello", self.base) + "无法找到包 hello\n没有安装任何包\n")
        self.assertEqual(r.reasons, ["curl: could not be started", "wget: could not be started"])
        self.assertEqual(self.server.paths(), [])
        self.assertRynHolds("repositories.txt")

    def test_package_file_size_limit(self):
        address = self.base + "hello.vlp"
        ok = installed("hello", "3.1", self.base, "fetched\n") + "包 hello 已移除\n"
        refused = downloading("hello", self.base) + "无法找到包 hello\n包 hello 未安装\n"
        state = ("lock", "repositories.txt")  # the lock file stays once made
        cases = [
            # label, programs, route, stdout, stderr, what .ryn holds after
            ("one byte over", ("curl", "wget"), padded(MAX_PACKAGE + 1), refused, too_large(address), state),
            ("endless, curl", ("curl",), "endless", refused, too_large(address), state),
            ("endless, wget", ("wget",), "endless", refused, too_large(address), state),
            ("exactly the limit", ("curl", "wget"), padded(MAX_PACKAGE), ok, "", state + ("packages.txt",)),
        ]
        for label, tools, route, out, err, holds in cases:
            with self.subTest(label):
                if route == "endless":
                    self.server.misbehave("/hello.vlp", "endless")
                else:
                    self.server.serve("/hello.vlp", route)
                self.server.requests.clear()
                r = self.velmor("ryn(install hello);\nryn(remove hello);\n", path=self.tool_path(*tools))
                self.assertRun(r, out, err, status=0)
                self.assertEqual(r.reasons, [])
                self.assertRynHolds(*holds)
                # A body over the limit is not asked for again by the other program.
                self.assertEqual(self.server.paths(), ["/hello.vlp"])

    def test_endless_body_is_cut_off(self):
        self.server.misbehave("/hello.vlp", "endless")
        r = self.velmor("ryn(install hello);\n")
        self.assertRun(r, downloading("hello", self.base) + "无法找到包 hello\n",
                       too_large(self.base + "hello.vlp"), status=0)
        # The connection is closed at once, not left for the server to fill.
        end = time.monotonic() + 5
        while not self.server.answered and time.monotonic() < end:
            time.sleep(0.05)
        self.assertEqual([p for p, _ in self.server.answered], ["/hello.vlp"])
        self.assertRynHolds("repositories.txt")

    def test_body_cut_short_fails_at_once(self):
        # A Content-Length larger than the body: each program tries once,
        # tells why, and nothing is kept.
        self.server.misbehave("/hello.vlp", "short")
        started = time.monotonic()
        r = self.velmor('ryn(install hello);\nprint("next");\n')
        self.assertLess(time.monotonic() - started, 10)
        self.assertRun(r, downloading("hello", self.base) + "无法找到包 hello\nnext\n")
        self.assertEqual(agents(self.server), ["curl", "Wget"])
        self.assertRegex(r.reasons[0], r"^curl: \(18\) ")
        self.assertTrue(len(r.reasons) >= 2 and r.reasons[-1].startswith("wget: "), r)
        self.assertRynHolds("repositories.txt")


if __name__ == "__main__":
    main()
