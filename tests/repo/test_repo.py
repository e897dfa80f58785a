#!/usr/bin/env python3
"""velmor-repo --check against what velmor itself does: a repository folder
built from fixtures is checked, served with http.server on 127.0.0.1, added
with `rym mirror` behind a mirror that is down, and installed from; every
fault the checker reports shows up in velmor's own behaviour, and what it
passes installs with the version it announced."""

import argparse
import functools
import html.parser
import http.server
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

ARGS = None
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
RUN_TIMEOUT = 30
SERVER_LIFETIME = 120  # seconds after which a forgotten server stops by itself

# 41 code lines of 1011 bytes: 41451 bytes of code, over the 40959 a package
# may carry, in lines short enough to be read whole.
BIG = b"version: 1.0\nvelmor:\n" + (b"var x = 1;" + b" " * 1000 + b"\n") * 41


def check(folder, command="--check"):
    return subprocess.run([ARGS.checker, command, folder], capture_output=True, text=True, timeout=RUN_TIMEOUT)


def index(folder):
    return check(folder, "--index")


def repository(*sets, extra=None):
    """A scratch folder holding the fixture sets' packages and `extra`
    (file name to bytes)."""
    folder = tempfile.mkdtemp(prefix="velmor-repo-")
    for name in sets:
        for file in os.listdir(os.path.join(FIXTURES, name)):
            shutil.copy(os.path.join(FIXTURES, name, file), folder)
    for file, content in (extra or {}).items():
        with open(os.path.join(folder, file), "wb") as f:
            f.write(content)
    return folder


class IndexLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self.links.append(dict(attrs)["href"])


def index_links(folder):
    parser = IndexLinks()
    with open(os.path.join(folder, "index.html"), encoding="utf-8") as f:
        parser.feed(f.read())
    return parser.links


class StaticServer:
    """http.server's static file handler for a folder, on 127.0.0.1."""

    def __init__(self, folder):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.stopper = threading.Timer(SERVER_LIFETIME, self.httpd.shutdown)
        self.stopper.start()

    def stop(self):
        self.stopper.cancel()
        self.httpd.shutdown()
        self.httpd.server_close()


def closed_port_url():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return "http://127.0.0.1:%d/" % s.getsockname()[1]


class Checker(unittest.TestCase):

    def test_each_fault_is_reported_at_its_line(self):
        folder = repository("good", "faulty")
        self.addCleanup(shutil.rmtree, folder)
        run = check(folder)
        self.assertEqual((run.returncode, run.stderr), (1, ""))
        lines = run.stdout.splitlines()
        expected = [
            'crlf.vlp: error: no "velmor:" marker line',
            'crlf.vlp:3: error: this line is not the marker',
            "lexfail.vlp:8: error: the code does not tokenize: [Error at line 2] Unknown character: '$'",
            'nomarker.vlp: error: no "velmor:" marker line',
            'nomarker.vlp:3: error: this line is not the marker',
            'piped.vlp:2: error: ryn records the version "3.0", not "3.0|beta"',
            'tight.vlp:2: error: ryn records the version ".1", not "2.1"',
            "twice.vlp:2: note: this version line is overridden by line 4",
            "twice.vlp:4: error: the code does not tokenize: [Error at line 1] Unknown character: ':'",
        ]
        for start in expected:
            with self.subTest(finding=start):
                self.assertEqual(len([l for l in lines if l.startswith(start)]), 1, run.stdout)
        self.assertIn("counter.vlp: ok, version 0.3", lines)
        self.assertIn("greet.vlp: ok, version 1.2.0", lines)
        self.assertEqual(lines[-1], "8 packages, 6 with errors")
        self.assertNotIn("index.html", os.listdir(folder))

    def test_what_is_checked_at_the_edges(self):
        # The same version twice is no override; a line of 1023 bytes is
        # read whole and one of 1024 is split; a lexer error on a line that
        # more code follows is shown at its own line.
        files = {
            "same.vlp": b"version: 1.0\nversion: 1.0\nvelmor:\nprint(1);\n",
            "fits.vlp": b"#" + b"c" * 1022 + b"\nversion: 1.0\nvelmor:\nprint(1);\n",
            "split.vlp": b"version: 1.0\n#" + b"c" * 1023 + b"\nvelmor:\nprint(1);\n",
            "early.vlp": b"version: 1.0\nvelmor:\nvar a = 1;\nvar b = a $ 2;\nprint(a);\nprint(b);\n",
        }
        folder = repository(extra=files)
        self.addCleanup(shutil.rmtree, folder)
        run = check(folder)
        self.assertEqual(run.stdout.splitlines(), [
            "early.vlp:4: error: the code does not tokenize: [Error at line 2] Unknown character: '$'",
            "fits.vlp: ok, version 1.0",
            "same.vlp: ok, version 1.0",
            "split.vlp:2: error: the line has 1024 bytes; ryn reads 1023 at a time and splits it",
            "4 packages, 2 with errors",
        ])

    def test_names_and_sizes_ryn_would_refuse(self):
        body = b"version: 1.0\nvelmor:\nprint(1);\n"
        files = {
            ".hidden.vlp": body, "two words.vlp": body, "a|b.vlp": body, ".vlp": body,
            "n" * 64 + ".vlp": body, "n" * 63 + ".vlp": body, "x-1.2_y.vlp": body,
            "big.vlp": BIG,
            "wide.vlp": b"version: 1.0\nvelmor:\nprint(\"" + b"w" * 1100 + b"\");\n",
            "empty.vlp": b"version: 1.0\nvelmor:\n# nothing but a comment\n",
        }
        folder = repository(extra=files)
        self.addCleanup(shutil.rmtree, folder)
        os.mkdir(os.path.join(folder, "folder.vlp"))
        run = check(folder)
        self.assertEqual(run.returncode, 1)
        out = run.stdout
        for file in (".hidden.vlp", "two words.vlp", "a|b.vlp", ".vlp", "n" * 64 + ".vlp"):
            with self.subTest(file=file):
                self.assertRegex(out, r"(?m)^%s: error: the package name " % re.escape(file))
        self.assertIn("big.vlp: error: the code has 41451 bytes with its line feeds; a package may carry 40959", out)
        self.assertIn("wide.vlp:3: error: the line has 1110 bytes; ryn reads 1023 at a time", out)
        self.assertIn("folder.vlp: error: not a readable regular file", out)
        self.assertIn("empty.vlp: note: no code after the marker", out)
        for file in ("n" * 63 + ".vlp", "x-1.2_y.vlp", "empty.vlp"):
            self.assertIn("%s: ok, version 1.0" % file, out)

    def test_a_file_larger_than_ryn_downloads_is_not_read(self):
        # 1 MiB is what ryn downloads; a sparse file of 1 TiB would take
        # the run's whole time limit, or all memory, to read.
        limit = 1 << 20
        head = b"version: 1.0\nvelmor:\n"
        lines, rest = divmod(limit - len(head), 100)
        folder = repository(extra={"edge.vlp": head + (b"#" * 99 + b"\n") * lines + b"#" * (rest - 1) + b"\n"})
        self.addCleanup(shutil.rmtree, folder)
        for name, size in (("over.vlp", limit + 1), ("huge.vlp", 1 << 40)):
            with open(os.path.join(folder, name), "wb") as f:
                f.truncate(size)
        self.assertEqual(os.path.getsize(os.path.join(folder, "edge.vlp")), limit)
        run = check(folder)
        self.assertEqual((run.returncode, run.stdout.splitlines()), (1, [
            "edge.vlp: note: no code after the marker: installing runs nothing",
            "edge.vlp: ok, version 1.0",
            "huge.vlp: error: the file has %d bytes; ryn downloads at most %d" % (1 << 40, limit),
            "over.vlp: error: the file has %d bytes; ryn downloads at most %d" % (limit + 1, limit),
            "3 packages, 2 with errors",
        ]))

    def test_version_lines(self):
        cases = [  # the version line, then the finding, or None when it records what it says
            ("version: 1.2.0", None),
            ("version:\t1.2.0", None),
            ("version:1.2.0", '".2.0", not "1.2.0": ryn skips the character after the colon'),
            ("version:  1.2.0", '" 1.2.0", not "1.2.0": ryn skips only one blank'),
            ("version: 1.2.0 ", '"1.2.0 ", not "1.2.0": ryn keeps the blanks after the version'),
            ("version: 1.2|x", '"1.2", not "1.2|x": ryn ends the version before its \'|\''),
            ("version: " + "9" * 32, '"%s", not "%s": ryn keeps 31 bytes' % ("9" * 31, "9" * 32)),
            ("version: " + "9" * 31, None),
            ("version: ", '"": the version is empty'),
            ("version:", '"": the version is empty'),
            ("version: 1\x01", '"1?", not "1\\x01": ryn records each control character as "?"'),
            ("version: 1.2.0\r", None),  # the CR of a CR LF line is dropped
        ]
        for line, finding in cases:
            with self.subTest(line=line):
                folder = repository(extra={"v.vlp": ("%s\nvelmor:\nprint(1);\n" % line).encode()})
                self.addCleanup(shutil.rmtree, folder)
                run = check(folder)
                if finding is None:
                    self.assertEqual(run.returncode, 0, run.stdout)
                else:
                    self.assertEqual(run.returncode, 1)
                    self.assertIn("v.vlp:1: error: ryn records the version " + finding, run.stdout)


class Index(unittest.TestCase):
    """--index writes index.html only when every package passes, through a
    temporary file of its own beside it."""

    def test_written_when_every_package_passes_and_never_otherwise(self):
        folder = repository("good")
        self.addCleanup(shutil.rmtree, folder)
        run = index(folder)
        self.assertEqual((run.returncode, run.stdout.splitlines()[-1]),
                         (0, "2 packages, 0 with errors; wrote %s/index.html" % folder))
        self.assertEqual(sorted(index_links(folder)), ["counter.vlp", "greet.vlp"])
        self.assertEqual(os.stat(os.path.join(folder, "index.html")).st_mode & 0o777, 0o644)
        shutil.copy(os.path.join(FIXTURES, "faulty", "tight.vlp"), folder)
        before = os.path.getmtime(os.path.join(folder, "index.html"))
        run = index(folder)
        self.assertEqual((run.returncode, run.stdout.splitlines()[-1]),
                         (1, "3 packages, 1 with errors; index.html not written"))
        self.assertEqual(sorted(index_links(folder)), ["counter.vlp", "greet.vlp"])
        self.assertEqual(os.path.getmtime(os.path.join(folder, "index.html")), before)
        self.assertEqual(sorted(os.listdir(folder)), ["counter.vlp", "greet.vlp", "index.html", "tight.vlp"])

    def test_links_planted_in_the_folder_are_never_followed(self):
        folder = repository("good")
        self.addCleanup(shutil.rmtree, folder)
        outside = tempfile.mkdtemp(prefix="velmor-repo-outside-")
        self.addCleanup(shutil.rmtree, outside)
        for name in ("old-temporary", "index-target"):
            with open(os.path.join(outside, name), "w") as f:
                f.write("keep\n")
        os.symlink(os.path.join(outside, "old-temporary"), os.path.join(folder, ".index.html.tmp"))
        os.symlink(os.path.join(outside, "index-target"), os.path.join(folder, "index.html"))
        self.assertEqual(index(folder).returncode, 0)
        for name in ("old-temporary", "index-target"):
            with open(os.path.join(outside, name)) as f:
                self.assertEqual(f.read(), "keep\n")
        self.assertFalse(os.path.islink(os.path.join(folder, "index.html")))
        self.assertEqual(sorted(index_links(folder)), ["counter.vlp", "greet.vlp"])
        self.assertEqual(os.readlink(os.path.join(folder, ".index.html.tmp")),
                         os.path.join(outside, "old-temporary"))
        self.assertEqual(sorted(os.listdir(folder)), [".index.html.tmp", "counter.vlp", "greet.vlp", "index.html"])

    def test_the_index_escapes_what_authors_write(self):
        folder = repository(extra={"tag.vlp": b'# <b>bold</b> & "quoted"\nversion: 1.0\nvelmor:\nprint(1);\n'})
        self.addCleanup(shutil.rmtree, folder)
        self.assertEqual(index(folder).returncode, 0)
        with open(os.path.join(folder, "index.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;", page)
        self.assertNotIn("<b>", page)


class CommandLine(unittest.TestCase):

    def test_usage_and_a_missing_folder(self):
        run = subprocess.run([ARGS.checker], capture_output=True, text=True, timeout=RUN_TIMEOUT)
        self.assertEqual(run.returncode, 2)
        self.assertTrue(run.stderr.startswith("Usage: velmor-repo --check <folder>\n"
                                              "       velmor-repo --index <folder>\n"))
        for command in ("--check", "--index"):
            run = check(os.path.join(FIXTURES, "nosuch"), command)
            self.assertEqual(run.returncode, 2)
            self.assertIn("cannot read the folder", run.stderr)


class EndToEnd(unittest.TestCase):
    """The folder served as a repository; velmor installs from it."""

    def setUp(self):
        self.folder = repository("good", "faulty", extra={"big.vlp": BIG})
        self.addCleanup(shutil.rmtree, self.folder)
        self.server = StaticServer(self.folder)
        self.addCleanup(self.server.stop)
        self.work = tempfile.mkdtemp(prefix="velmor-repo-work-")
        self.addCleanup(shutil.rmtree, self.work)
        # An empty repository list, so the default server is never asked;
        # then a mirror that is down, then the folder's server.
        os.mkdir(os.path.join(self.work, ".ryn"))
        open(os.path.join(self.work, ".ryn", "repositories.txt"), "w").close()
        self.dead = closed_port_url()
        for url in (self.dead, self.server.url):
            self.assertEqual(self.velmor("rym", "mirror", url).returncode, 0)

    def velmor(self, *args):
        return subprocess.run([ARGS.velmor, *args], cwd=self.work, capture_output=True, timeout=RUN_TIMEOUT)

    def installed(self):
        with open(os.path.join(self.work, ".ryn", "packages.txt"), encoding="utf-8") as f:
            return {row.split("|")[0]: row.split("|") for row in f.read().splitlines()}

    def test_what_passes_installs_with_the_announced_version(self):
        run = check(self.folder)
        announced = dict(l.split(": ok, version ") for l in run.stdout.splitlines() if ": ok, version " in l)
        self.assertEqual(announced, {"counter.vlp": "0.3", "greet.vlp": "1.2.0"})
        printed = {"counter.vlp": "1 2 3 \n", "greet.vlp": "hello from greet\n"}
        for file, version in announced.items():
            name = file[:-4]
            with self.subTest(package=name):
                install = self.velmor("ryn", "install", name)
                self.assertEqual(install.returncode, 0, install)
                out = install.stdout.decode()
                # The mirror that is down is tried first and passed over.
                self.assertIn("正在下载 %s 从 %s%s.vlp...\n" % (name, self.dead, name), out)
                self.assertIn("下载成功: .ryn/%s.vlp\n" % name, out)
                self.assertIn("执行包中的 Lua 代码...\n" + printed[file] + "包 %s 版本 %s 安装成功\n" % (name, version), out)
                self.assertEqual(self.installed()[name][1:3], [version, self.server.url])

    def test_the_reported_faults_are_what_velmor_does(self):
        run = check(self.folder)
        # The version as the checker says ryn records it.
        for name, recorded in (("tight", ".1"), ("piped", "3.0")):
            with self.subTest(package=name):
                self.assertIn('%s.vlp:2: error: ryn records the version "%s"' % (name, recorded), run.stdout)
                self.assertEqual(self.velmor("ryn", "install", name).returncode, 0)
                self.assertEqual(self.installed()[name][1], recorded)
        # No marker: the code never runs; a CR LF version loses its CR.
        for name, version in (("nomarker", "1.0"), ("crlf", "1.0")):
            with self.subTest(package=name):
                install = self.velmor("ryn", "install", name)
                self.assertEqual(install.returncode, 0)
                self.assertIn("执行包中的 Lua 代码...\n包 %s 版本 %s 安装成功\n" % (name, version),
                              install.stdout.decode())
        # The lexer's error, word for word, and the size limit.
        quoted = [l.split("does not tokenize: ")[1] for l in run.stdout.splitlines() if l.startswith("lexfail.vlp:")]
        install = self.velmor("ryn", "install", "lexfail")
        self.assertEqual(install.returncode, 1)
        # After the reasons the mirror that is down gave.
        self.assertTrue(install.stderr.decode().endswith("\n" + quoted[0] + "\n"), install.stderr)
        self.assertIn("big.vlp: error: the code has", run.stdout)
        install = self.velmor("ryn", "install", "big")
        self.assertEqual(install.returncode, 1)
        self.assertIn(b"Package code too long (max 40959 bytes)", install.stderr)

    def test_the_names_it_refuses_are_the_names_ryn_refuses(self):
        names = [".hidden", "two words", "a|b", "n" * 64, "n" * 63, "x-1.2_y"]
        body = b"version: 1.0\nvelmor:\nprint(1);\n"
        for name in names:
            with open(os.path.join(self.folder, name + ".vlp"), "wb") as f:
                f.write(body)
        run = check(self.folder)
        lines = run.stdout.splitlines()
        for name in names:
            with self.subTest(name=name):
                refused = any(l.startswith("%s.vlp: error: the package name" % name) for l in lines)
                install = self.velmor("ryn", "install", name)
                self.assertEqual(install.stdout.decode().startswith("无效的包名"), refused)
                self.assertEqual(install.returncode, 255 if refused else 0)
        self.assertEqual(sum("error: the package name" in l for l in lines), 4)

    def test_the_server_gives_the_index_to_browsers(self):
        for name in ("lexfail", "nomarker", "piped", "tight", "twice", "crlf", "big"):
            os.remove(os.path.join(self.folder, name + ".vlp"))
        self.assertEqual(index(self.folder).returncode, 0)
        page = subprocess.run(["curl", "-s", "--fail", "--", self.server.url], capture_output=True,
                              text=True, timeout=RUN_TIMEOUT)
        self.assertEqual(page.returncode, 0)
        self.assertIn('<a href="greet.vlp">greet</a>', page.stdout)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--checker", required=True)
    parser.add_argument("--velmor", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
