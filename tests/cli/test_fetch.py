#!/usr/bin/env python3
"""velmor -d, -i and the ryn/rym commands against a local HTTP server.

curl and wget are the real programs and fetch from a ThreadingHTTPServer on
127.0.0.1. Every run has a fresh working directory; files saved in /tmp get
names unique to this run and are removed afterwards.
"""

import argparse
import glob
import os
import re
import shutil
import stat
import sys
import tempfile
import unittest
import urllib.parse
import uuid

import velmor_http
from velmor_http import write

VELMOR = None
SERVER = None
WORK = None

LIBRARY = b"// a velmor library\nvar answer = 42;\n"
PAYLOAD = bytes(range(256)) * 64  # every byte value, so nothing is translated
INDEX = b"<html>the server's root</html>\n"
PACKAGE = b"""# a package served by the repository
name: hello
version: 2.0.1
velmor:
print("hello from the package");
"""


def setUpModule():
    global SERVER, WORK
    WORK = tempfile.mkdtemp(prefix="velmor-fetch-test-")
    root = os.path.join(WORK, "www")
    write(os.path.join(root, "index.html"), INDEX)
    write(os.path.join(root, "download", "ryn", "hello.vlp"), PACKAGE)
    SERVER = velmor_http.Server(root).start()


def tearDownModule():
    if SERVER is not None:
        SERVER.stop()
    if WORK is not None:
        shutil.rmtree(WORK, ignore_errors=True)


# What both programs say of a file that is not on the server.
NOT_FOUND = (r"curl: \(22\) The requested URL returned error: 404\n"
             r"wget: http://\S+:\nwget: [-0-9: ]+ERROR 404: File not found\.\n")


def temp_dot_files():
    # What a download in progress into /tmp/NAME is named like: NAME.XXXXXX,
    # and for the empty name of an address ending in "/", /tmp/.XXXXXX.
    return set(glob.glob("/tmp/.??????"))


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.fresh()

    def fresh(self):
        """A clean slate for one run: no requests seen, a new working directory."""
        SERVER.reset()
        self.cwd = tempfile.mkdtemp(prefix="cwd-", dir=WORK)

    def velmor(self, *args, path=None):
        env = velmor_http.clean_env(path) if path else None
        return velmor_http.run([VELMOR] + list(args), self.cwd, env)

    def serve(self, name, data):
        """Puts a file on the server and returns its address."""
        write(os.path.join(SERVER.root, "files", name), data)
        self.addCleanup(os.remove, os.path.join(SERVER.root, "files", name))
        return SERVER.url("/files/" + name)

    def unique(self, suffix):
        return "velmor-fetch-%s%s" % (uuid.uuid4().hex, suffix)

    def in_tmp(self, name):
        """/tmp/NAME, removed after the test together with any leftover of
        a download into it."""
        path = "/tmp/" + name

        def remove():
            for p in glob.glob(glob.escape(path) + "*"):
                os.remove(p)
        self.addCleanup(remove)
        return path

    def assertOutput(self, proc, stdout, stderr="", status=0, stderr_pattern=None):
        """stderr_pattern, when given, is a regular expression the whole of
        standard error must match, in place of stderr."""
        self.assertEqual(proc.stdout.decode(), stdout)
        if stderr_pattern is None:
            self.assertEqual(proc.stderr.decode(), stderr)
        else:
            self.assertRegex(proc.stderr.decode(), r"\A(%s)\Z" % stderr_pattern)
        self.assertEqual(proc.returncode, status)


class DownloadTest(ServerTest):
    def check_saved(self, proc, address, path, data):
        self.assertOutput(proc, "Downloading: %s\nSaving to: %s\nDownload complete!\n" % (address, path))
        st = os.lstat(path)
        self.assertTrue(stat.S_ISREG(st.st_mode))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(glob.glob(glob.escape(path) + ".*"), [])

    def test_saves_file_in_tmp(self):
        name = self.unique(".bin")
        address = self.serve(name, PAYLOAD)
        path = self.in_tmp(name)
        self.check_saved(self.velmor("-d", address), address, path, PAYLOAD)

    def test_query_string_stays_in_name(self):
        name = self.unique(".txt")
        address = self.serve(name, LIBRARY) + "?v=2#top"
        plain = self.in_tmp(name)
        path = self.in_tmp(name + "?v=2#top")
        self.check_saved(self.velmor("-d", address), address, path, LIBRARY)
        self.assertFalse(os.path.lexists(plain))

    def test_falls_back_to_wget_without_curl(self):
        bin_dir = os.path.join(self.cwd, "bin")
        os.mkdir(bin_dir)
        os.symlink(shutil.which("wget"), os.path.join(bin_dir, "wget"))
        name = self.unique(".bin")
        address = self.serve(name, PAYLOAD)
        path = self.in_tmp(name)
        self.check_saved(self.velmor("-d", address, path=bin_dir), address, path, PAYLOAD)
        self.assertTrue(SERVER.user_agents()[0].startswith("Wget/"), SERVER.user_agents())

    def test_replaces_planted_symlink(self):
        victim = os.path.join(self.cwd, "victim")
        with open(victim, "wb") as f:
            f.write(b"must stay")
        name = self.unique(".bin")
        address = self.serve(name, PAYLOAD)
        path = self.in_tmp(name)
        os.symlink(victim, path)
        self.check_saved(self.velmor("-d", address), address, path, PAYLOAD)
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"must stay")

    def test_missing_file_leaves_nothing(self):
        name = self.unique(".bin")
        address = SERVER.url("/files/" + name)
        path = self.in_tmp(name)
        proc = self.velmor("-d", address)
        self.assertOutput(proc, "Downloading: %s\nSaving to: %s\n" % (address, path), status=1,
                          stderr_pattern=NOT_FOUND + "Download failed!\n")
        self.assertIn("/files/" + name, SERVER.paths())
        self.assertEqual(glob.glob(glob.escape(path) + "*"), [])

    def test_address_is_taken_literally(self):
        # Braces and brackets are characters of the path, not lists and
        # ranges: one request for the literal path, one body, even though
        # every expansion is on the server too.
        prefix = self.unique("")
        name = prefix + "{a,b}[1-2].txt"
        address = self.serve(name, b"the literal file\n")
        for expansion in ("a1", "a2", "b1", "b2"):
            self.serve(prefix + expansion + ".txt", b"an expansion\n")
        path = self.in_tmp(name)
        self.check_saved(self.velmor("-d", address), address, path, b"the literal file\n")
        self.assertEqual([urllib.parse.unquote(p) for p in SERVER.paths()], ["/files/" + name])

    def test_only_web_addresses_are_fetched(self):
        # Refused before any program starts: no request, no file, the
        # reason on standard error. The scheme's case does not matter.
        for address in ("file:///etc/shadow", "FILE:///etc/passwd", "file:/etc/passwd",
                        "ftp://127.0.0.1/lib.vinc", "gopher://127.0.0.1:70/x", "dict://127.0.0.1/x",
                        "localhost:smtp/x", "://127.0.0.1/x"):
            with self.subTest(address):
                self.fresh()
                target = "/tmp/" + address.rsplit("/", 1)[1]
                before = os.lstat(target) if os.path.lexists(target) else None
                self.assertOutput(self.velmor("-d", address),
                                  "Downloading: %s\nSaving to: %s\n" % (address, target),
                                  "Error: %s is not an http or https address; nothing was fetched.\n"
                                  "Download failed!\n" % address, 1)
                after = os.lstat(target) if os.path.lexists(target) else None
                self.assertEqual(before and (before.st_ino, before.st_mtime_ns),
                                 after and (after.st_ino, after.st_mtime_ns))
        for scheme in ("HTTP", "Https"):
            with self.subTest(scheme):
                self.fresh()
                name = self.unique(".bin")
                address = scheme + self.serve(name, PAYLOAD)[len("http"):]
                if scheme == "Https":  # the server speaks http: a refusal would come before any request
                    proc = self.velmor("-d", address)
                    self.assertEqual(proc.returncode, 1)
                    self.assertRegex(proc.stderr.decode(), r"\Acurl: \(35\) ")
                    self.in_tmp(name)
                    continue
                self.check_saved(self.velmor("-d", address), address, self.in_tmp(name), PAYLOAD)

    def test_address_ending_in_slash_fails(self):
        before = temp_dot_files()
        address = SERVER.url("/download/")
        proc = self.velmor("-d", address)
        self.assertOutput(proc, "Downloading: %s\nSaving to: /tmp/\n" % address,
                          "Error: cannot save /tmp/: Not a directory.\nDownload failed!\n", 1)
        # The server did answer: the empty name is what fails.
        self.assertIn("/download/", SERVER.paths())
        self.assertEqual(temp_dot_files() - before, set())


class LibraryTest(ServerTest):
    REFUSED = "Installing Velmor library...\n"

    def expected(self, address, name):
        return ("Installing Velmor library...\nDownloading: %s\nInstalling to: inc/%s\n"
                "Library installed successfully!\nUse '&inc<%s>' in your script to include it.\n"
                % (address, name, name))

    def test_installs_into_inc(self):
        cases = [
            # label, address, name in inc, content
            ("ends in .vinc", lambda n: self.serve(n + ".vinc", LIBRARY), ".vinc", LIBRARY),
            (".vinc in the middle", lambda n: self.serve(n + ".vinc.bak", LIBRARY), ".vinc.bak", LIBRARY),
        ]
        for label, make_address, suffix, content in cases:
            with self.subTest(label):
                self.fresh()
                os.mkdir(os.path.join(self.cwd, "inc"))
                name = self.unique("")
                address = make_address(name)
                proc = self.velmor("-i", address)
                self.assertOutput(proc, self.expected(address, name + suffix))
                self.assertEqual(os.listdir(os.path.join(self.cwd, "inc")), [name + suffix])
                with open(os.path.join(self.cwd, "inc", name + suffix), "rb") as f:
                    self.assertEqual(f.read(), content)

    def test_address_without_slash_is_library_vinc(self):
        # curl takes a bare host:port as the server's root page.
        os.mkdir(os.path.join(self.cwd, "inc"))
        address = SERVER.base[len("http://"):]
        self.assertNotIn("/", address)
        self.assertOutput(self.velmor("-i", address), self.expected(address, "library.vinc"))
        with open(os.path.join(self.cwd, "inc", "library.vinc"), "rb") as f:
            self.assertEqual(f.read(), INDEX)

    def test_refuses_other_files_before_download(self):
        for address in (SERVER.url("/files/lib.txt"),
                        SERVER.url("/files/lib.VINC"),
                        SERVER.url("/x.vinc/lib.txt"),  # only the last part counts
                        SERVER.url("/files/lib.vinc/")):
            with self.subTest(address):
                self.fresh()
                os.mkdir(os.path.join(self.cwd, "inc"))
                self.assertOutput(self.velmor("-i", address), self.REFUSED,
                                  "Error: Only .vinc files are supported.\n", 1)
                self.assertEqual(SERVER.paths(), [])
                self.assertEqual(os.listdir(os.path.join(self.cwd, "inc")), [])

    def test_failed_install(self):
        name = self.unique(".vinc")
        for label, has_inc, address, reason in (
                ("no inc directory", False, lambda: self.serve(name, LIBRARY),
                 r"Error: cannot save inc/%s: No such file or directory\.\n" % name),
                ("missing on the server", True, lambda: SERVER.url("/files/absent.vinc"), NOT_FOUND)):
            with self.subTest(label):
                self.fresh()
                if has_inc:
                    os.mkdir(os.path.join(self.cwd, "inc"))
                url = address()
                file = url.rsplit("/", 1)[1]
                proc = self.velmor("-i", url)
                self.assertOutput(proc, "Installing Velmor library...\nDownloading: %s\nInstalling to: inc/%s\n"
                                  % (url, file), status=1, stderr_pattern=reason + "Installation failed!\n")
                if has_inc:
                    self.assertIn("/files/absent.vinc", SERVER.paths())
                # Nothing is created: neither inc itself nor a part of the file.
                self.assertEqual(sorted(os.listdir(self.cwd)), [".ryn", "inc"] if has_inc else [".ryn"])
                if has_inc:
                    self.assertEqual(os.listdir(os.path.join(self.cwd, "inc")), [])


class PackageCommandTest(ServerTest):
    def repositories(self, text):
        write(os.path.join(self.cwd, ".ryn", "repositories.txt"), text.encode())

    def test_install_from_repository(self):
        repo = SERVER.url("/download/ryn/")
        self.repositories(repo + "\n")
        proc = self.velmor("ryn", "install", "hello")
        self.assertOutput(proc, "正在下载 hello 从 %shello.vlp...\n"
                                "下载成功: .ryn/hello.vlp\n"
                                "执行包中的 Lua 代码...\n"
                                "hello from the package\n"
                                "包 hello 版本 2.0.1 安装成功\n" % repo)
        with open(os.path.join(self.cwd, ".ryn", "hello.vlp"), "rb") as f:
            self.assertEqual(f.read(), PACKAGE)
        with open(os.path.join(self.cwd, ".ryn", "packages.txt")) as f:
            rows = f.read().splitlines()
        self.assertEqual(len(rows), 1)
        self.assertRegex(rows[0], r"^hello\|2\.0\.1\|%s\|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$" % re.escape(repo))

    def test_undeliverable_package_exits_255(self):
        repo = SERVER.url("/download/ryn/")
        for label, text, stdout, reasons in (
                ("not on the server", repo + "\n",
                 "正在下载 absent 从 %sabsent.vlp...\n无法找到包 absent\n" % repo, NOT_FOUND),
                ("no repositories", "", "无法找到包 absent\n", "")):
            with self.subTest(label):
                self.fresh()
                self.repositories(text)
                self.assertOutput(self.velmor("ryn", "install", "absent"), stdout, status=255,
                                  stderr_pattern=reasons)
                self.assertEqual(SERVER.paths(), ["/download/ryn/absent.vlp"] * 2 if text else [])
                self.assertEqual(sorted(os.listdir(os.path.join(self.cwd, ".ryn"))), ["repositories.txt"])

    def test_repository_address_is_taken_literally(self):
        repo = SERVER.url("/download/[1-2]/")
        write(os.path.join(SERVER.root, "download", "[1-2]", "hello.vlp"), PACKAGE)
        write(os.path.join(SERVER.root, "download", "1", "hello.vlp"), b"version: 6.6.6\n")
        self.addCleanup(shutil.rmtree, os.path.join(SERVER.root, "download", "[1-2]"))
        self.addCleanup(shutil.rmtree, os.path.join(SERVER.root, "download", "1"))
        self.repositories(repo + "\n")
        proc = self.velmor("ryn", "install", "hello")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(proc.stdout.decode().endswith("包 hello 版本 2.0.1 安装成功\n"), proc.stdout)
        with open(os.path.join(self.cwd, ".ryn", "hello.vlp"), "rb") as f:
            self.assertEqual(f.read(), PACKAGE)

    def test_repository_of_another_scheme_is_refused(self):
        self.repositories("file:///etc/\n")
        self.assertOutput(self.velmor("ryn", "install", "passwd"),
                          "正在下载 passwd 从 file:///etc/passwd.vlp...\n无法找到包 passwd\n",
                          "Error: file:///etc/passwd.vlp is not an http or https address; nothing was fetched.\n",
                          255)
        self.assertEqual(sorted(os.listdir(os.path.join(self.cwd, ".ryn"))), ["repositories.txt"])

    def test_rym_list_with_no_repositories(self):
        self.repositories("")
        self.assertOutput(self.velmor("rym", "list"), "配置的仓库 (0):\n")

    def test_every_start_leaves_state_directory(self):
        umask = os.umask(0)
        os.umask(umask)
        for args in ([], ["-v"], ["--version"], ["-v", "extra"], ["ryn"], ["rym", "ls"],
                     ["nosuch.vlm"], ["nosuch.vlp"], ["-i", SERVER.url("/lib.txt")]):
            with self.subTest(args=args):
                self.fresh()
                self.velmor(*args)
                st = os.lstat(os.path.join(self.cwd, ".ryn"))
                self.assertTrue(stat.S_ISDIR(st.st_mode))
                self.assertEqual(stat.S_IMODE(st.st_mode), 0o755 & ~umask)


def main():
    global VELMOR
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--velmor", required=True)
    opts, rest = parser.parse_known_args()
    VELMOR = os.path.abspath(opts.velmor)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
