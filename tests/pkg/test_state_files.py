"""The state files in .ryn: how they are loaded, what is written back,
that every rewrite replaces the whole file or leaves the old one alone and
says so, and that a state file is read only when it is a regular file of a
size its rows can need."""

import os
import stat

from pkgharness import (DEFAULT_REPOSITORY, PkgTestCase, downloading, installed, main,
                        package_rows)
from statekit import assert_state_refused, nobody, own_tree, run

# The largest rows the tables keep, with a CR LF ending.
PACKAGE_ROW = "n" * 63 + "|" + "v" * 31 + "|" + "r" * 1023 + "|" + "t" * 63 + "\r\n"
REPOSITORY_ROW = "u" * 1023 + "\r\n"


class RepositoryLoading(PkgTestCase):

    def test_missing_file_gives_default_repository_and_writes_nothing(self):
        r = self.velmor("rym(list);\nryn(list);\n")
        self.assertRun(r, "配置的仓库 (1):\n  - %s (优先级: 0)\n没有安装任何包\n"
                       % DEFAULT_REPOSITORY)
        self.assertRynHolds()  # .ryn made, but neither state file

    def test_first_mirror_writes_default_then_new_address(self):
        r = self.velmor('rym(mirror "http://127.0.0.1:9/r/");\n')
        self.assertRun(r, "仓库已添加: http://127.0.0.1:9/r/\n")
        self.assertEqual(self.read(".ryn/repositories.txt"),
                         DEFAULT_REPOSITORY + "\nhttp://127.0.0.1:9/r/\n")
        self.assertRynHolds("lock", "repositories.txt")

    def test_empty_file_means_no_repository_at_all(self):
        self.repos()
        r = self.velmor("rym(list);\nryn(install hello);\nprint(\"next\");\n")
        self.assertRun(r, "配置的仓库 (0):\n无法找到包 hello\nnext\n")

    def test_ten_lines_load_and_empty_lines_take_no_priority(self):
        lines = []
        for k in range(12):
            lines.append("http://r%d/" % k)
            if k % 3 == 0:
                lines.append("")
        self.write(".ryn/repositories.txt", "\n" + "\n".join(lines) + "\n")
        r = self.velmor("rym(list);\n")
        expected = "配置的仓库 (10):\n" + "".join(
            "  - http://r%d/ (优先级: %d)\n" % (k, k) for k in range(10))
        self.assertRun(r, expected)

    def test_crlf_keeps_the_carriage_return_in_the_address(self):
        self.write(".ryn/repositories.txt", "http://a/\r\nhttp://b/\r\n")
        r = self.velmor("rym(list);\n")
        self.assertRun(r, "配置的仓库 (2):\n  - http://a/\r (优先级: 0)\n"
                          "  - http://b/\r (优先级: 1)\n")


class MalformedFiles(PkgTestCase):
    """A row of any length is one row, its fields cut to their widths; a NUL
    ends a row's text, and other bytes pass through untouched; nothing
    crashes or is rewritten."""

    def test_long_lines_and_junk_in_the_repository_file(self):
        data = b"a" * 2500 + b"\n" + b"\x00junk|\n" + b"\xff\xfe\x01|\n"
        self.write(".ryn/repositories.txt", data)
        r = self.velmor("rym(list);\n")
        self.assertRun(r, "配置的仓库 (2):\n  - %s (优先级: 0)\n  - \ufffd\ufffd\x01| (优先级: 1)\n"
                       % ("a" * 1023))
        with open(self.path(".ryn/repositories.txt"), "rb") as f:
            self.assertEqual(f.read(), data)

    def test_long_lines_and_junk_in_the_package_file(self):
        self.repos()
        data = (b"n" * 2100 + b"|1|" + b"r" * 1500 + b"|t\n" + b"\x00|x|y|z\n"
                + b"\x80\x81|2|r|t\n")
        self.write(".ryn/packages.txt", data)
        r = self.velmor("ryn(list);\n")
        self.assertRun(r, "已安装的包 (2):\n  - %s (版本: 1)\n  - \ufffd\ufffd (版本: 2)\n"
                       % ("n" * 63))
        with open(self.path(".ryn/packages.txt"), "rb") as f:
            self.assertEqual(f.read(), data)


class PackageLoading(PkgTestCase):

    def rewrite(self, lines):
        """Loads the lines plus a row "zz", removes zz so the table is
        written back, and gives the rewritten file."""
        self.repos()
        self.write(".ryn/packages.txt", "".join(lines) + "zz|1|r|t\n")
        r = self.velmor("ryn(remove zz);\n")
        self.assertRun(r, "包 zz 已移除\n")
        return self.read(".ryn/packages.txt")

    def test_fields_are_runs_between_bars(self):
        cases = [
            # line read                 row written back
            ("solo\n",                  "solo|||\n"),
            ("a|1.0|http://r/|t\n",     "a|1.0|http://r/|t\n"),
            ("b||x|y\n",                "b|x|y|\n"),
            ("||c|||v||\n",             "c|v||\n"),
            ("d|v|r|t|extra|more\n",    "d|v|r|t\n"),
            ("|\n",                     ""),
            ("|||\n",                   ""),
            ("\n",                      ""),
            ("e|1|r|2024-01-02 03:04:05\r\n", "e|1|r|2024-01-02 03:04:05\r\n"),
        ]
        written = self.rewrite([line for line, _ in cases])
        self.assertEqual(written, "".join(row for _, row in cases))

    def test_long_version_is_cut_to_31_bytes(self):
        written = self.rewrite(["p|" + "v" * 40 + "|r|t\n"])
        self.assertEqual(written, "p|" + "v" * 31 + "|r|t\n")

    def test_at_most_100_rows_load_and_the_rest_are_never_cut_off(self):
        self.repos(self.server.base)
        self.server.serve("/hello.vlp", "velmor:\nprint(\"ran\");\n")
        rows = "".join("p%d|1|r|t\n" % k for k in range(101))
        self.write(".ryn/packages.txt", rows)
        r = self.velmor("ryn(list);\nryn(install hello);\nryn(install p100);\n"
                        "ryn(remove p5);\nryn(update p6);\nprint(\"next\");\n")
        listing = "已安装的包 (100):\n" + "".join(
            "  - p%d (版本: 1)\n" % k for k in range(100))
        # p100 was beyond the table, so it is not installed either; a
        # rewrite of the 100 rows would drop it, so no row is removed.
        refused = "拒绝修改 .ryn/packages.txt: 它有超过 100 行，改写会丢掉多出的行\n"
        self.assertRun(r, listing + "已安装的包数量已达上限\n" * 2 + "正在更新包 p6...\nnext\n",
                       refused * 2, status=0)
        self.assertEqual(self.server.paths(), [])
        self.assertEqual(self.read(".ryn/packages.txt"), rows)
        self.assertRynHolds("lock", "packages.txt", "repositories.txt")

    def test_a_file_larger_than_its_rows_can_need_is_refused(self):
        for name, row, count, limit, listing in (
                ("packages.txt", PACKAGE_ROW, 100, 118500, "ryn(list);\n"),
                ("repositories.txt", REPOSITORY_ROW, 10, 10250, "rym(list);\n")):
            with self.subTest(name):
                self.write(".ryn/" + name, row * count)
                r = self.velmor(listing)
                self.assertEqual((r.status, r.err, r.out.count("\n  - ")), (0, "", count))
                self.write(".ryn/" + name, "\n" + row * count)
                r = self.velmor(listing + 'print("next");\n')
                self.assertRun(r, "next\n", "拒绝使用 .ryn/%s: 它有 %d 字节，超过其行数所需的上限 %d 字节\n"
                               % (name, limit + 1, limit), status=0)
                os.remove(self.path(".ryn/" + name))


class Rewrites(PkgTestCase):

    def setUp(self):
        super().setUp()
        self.server.serve("/a.vlp", "version: 1.2.0\n")
        self.server.serve("/b.vlp", "# no version line\n")
        self.repos(self.server.base)

    def test_rows_after_install_and_remove(self):
        base = self.server.base
        r = self.velmor("ryn(install a);\nryn(install b);\n")
        self.assertRun(r, installed("a", "1.2.0", base) + installed("b", "1.0.0", base))
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")),
                         [("a", "1.2.0", base), ("b", "1.0.0", base)])
        self.assertRynHolds("a.vlp", "b.vlp", "lock", "packages.txt", "repositories.txt")

        r = self.velmor("ryn(remove a);\n")
        self.assertRun(r, "包 a 已移除\n")
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")), [("b", "1.0.0", base)])
        self.assertRynHolds("b.vlp", "lock", "packages.txt", "repositories.txt")

        r = self.velmor("ryn(remove b);\n")
        self.assertRun(r, "包 b 已移除\n")
        self.assertEqual(self.read(".ryn/packages.txt"), "")
        self.assertRynHolds("lock", "packages.txt", "repositories.txt")

    def test_mirror_appends_one_address_per_line(self):
        r = self.velmor('rym(mirror "http://127.0.0.1:9/x");\nrym(mirror "-odd address");\n')
        self.assertRun(r, "仓库已添加: http://127.0.0.1:9/x\n仓库已添加: -odd address\n")
        self.assertEqual(self.read(".ryn/repositories.txt"),
                         self.server.base + "\nhttp://127.0.0.1:9/x\n-odd address\n")
        self.assertRynHolds("lock", "repositories.txt")

    def test_files_and_directory_get_their_modes_whatever_the_umask(self):
        for umask in (0o000, 0o077):
            with self.subTest(umask="%03o" % umask):
                for name in ("a.vlp", "packages.txt", "lock", "repositories.txt"):
                    if os.path.exists(self.path(".ryn", name)):
                        os.remove(self.path(".ryn", name))
                os.rmdir(self.ryn)
                self.assertEqual(run(self, "-v", umask=umask).status, 0)  # makes .ryn
                self.repos(self.server.base)
                os.chmod(self.path(".ryn/repositories.txt"), 0o644)
                self.assertRun(run(self, "ryn", "install", "a", umask=umask),
                               installed("a", "1.2.0", self.server.base), status=0)
                self.assertRun(run(self, "rym", "mirror", "http://127.0.0.1:9/", umask=umask),
                               "仓库已添加: http://127.0.0.1:9/\n", status=0)
                modes = {name: stat.S_IMODE(os.stat(self.path(".ryn", name)).st_mode)
                         for name in ["."] + self.ryn_entries()}
                self.assertEqual(modes, {".": 0o755, "a.vlp": 0o644, "lock": 0o600,
                                         "packages.txt": 0o644, "repositories.txt": 0o644})
                self.assertRun(run(self, "ryn", "list", umask=umask),
                               "已安装的包 (1):\n  - a (版本: 1.2.0)\n", status=0)


class NotRegularFiles(PkgTestCase):
    """A state file that is a FIFO, a device, a directory or a link is
    never opened for reading through a link, never waited on and never
    read; every operation refuses it, and plain scripts run as ever."""

    def test_every_operation_refuses_and_nothing_waits(self):
        self.server.serve("/a.vlp", "velmor:\nprint(\"ran\");\n")
        self.write("elsewhere.txt", "a|1|r|t\n")
        kinds = [
            # label, how to make it, reason in the message
            ("fifo", lambda p: os.mkfifo(p), "它不是普通文件"),
            ("link to /dev/zero", lambda p: os.symlink("/dev/zero", p), "它是符号链接"),
            ("directory", lambda p: os.mkdir(p), "它不是普通文件"),
            ("link to a file", lambda p: os.symlink(self.path("elsewhere.txt"), p), "它是符号链接"),
        ]
        for name in ("packages.txt", "repositories.txt"):
            for label, make, reason in kinds:
                with self.subTest(file=name, kind=label):
                    self.write(".ryn/packages.txt", "a|1|%s|t\n" % self.server.base)
                    self.repos(self.server.base)
                    target = self.path(".ryn", name)
                    os.remove(target)
                    make(target)
                    assert_state_refused(self, "拒绝使用 .ryn/%s: %s\n" % (name, reason))
                    self.assertEqual(self.server.paths(), [])
                    self.assertEqual(self.read("elsewhere.txt"), "a|1|r|t\n")
                    self.assertRynHolds("lock", "packages.txt", "repositories.txt")
                    if os.path.isdir(target) and not os.path.islink(target):
                        os.rmdir(target)
                    else:
                        os.remove(target)


    def test_a_lock_file_that_is_not_a_regular_file_is_refused(self):
        self.repos(self.server.base)
        for label, make, reason in (("fifo", os.mkfifo, "它不是普通文件"),
                                    ("link", lambda p: os.symlink("/dev/zero", p), "它是符号链接")):
            with self.subTest(label):
                lock = self.path(".ryn/lock")
                make(lock)
                self.assertRun(run(self, "rym", "mirror", "http://127.0.0.1:9/"), "",
                               "拒绝使用 .ryn/lock: %s\n" % reason, status=255)
                self.assertEqual(self.read(".ryn/repositories.txt"), self.server.base + "\n")
                os.remove(lock)


class FailedWrites(PkgTestCase):
    """A state file that cannot be rewritten: the operation names the file
    and the reason on standard error, prints no success, and fails; the
    old file stays as it was and no temporary file is left."""

    def setUp(self):
        super().setUp()
        self.base = self.server.base
        self.server.serve("/a.vlp", "version: 1.2.0\n")
        self.repos(self.base)

    def test_a_full_disk_fails_the_operation(self):
        # A file-size limit makes the write fail as a full disk does.
        rows = "".join("p%d|1|%s|2024-01-01 00:00:00\n" % (k, self.base) for k in range(3))
        self.write(".ryn/packages.txt", rows)
        limit = len(rows) + 10
        too_large = "无法写入 .ryn/%s: File too large\n"
        cases = [
            (["ryn", "install", "a"], downloading("a", self.base)
             + "下载成功: .ryn/a.vlp\n执行包中的 Lua 代码...\n", too_large % "packages.txt"),
            (["rym", "mirror", "http://127.0.0.1:9/" + "m" * 200 + "/"], "",
             too_large % "repositories.txt"),
        ]
        for args, out, err in cases:
            with self.subTest(args=args):
                self.assertRun(run(self, *args, fsize=limit), out, err, status=255)
                self.assertEqual(self.read(".ryn/packages.txt"), rows)
                self.assertEqual(self.read(".ryn/repositories.txt"), self.base + "\n")
        self.assertRynHolds("a.vlp", "lock", "packages.txt", "repositories.txt")
        # A script goes on after the failure, and its listing shows what
        # the file holds.
        self.write("main.vlm", 'ryn(install a);\nryn(list);\nprint("next");\n')
        r = run(self, "main.vlm", fsize=limit)
        self.assertEqual((r.status, r.err, r.out.endswith("  - p2 (版本: 1)\nnext\n")),
                         (0, too_large % "packages.txt", True), r)

    def test_a_read_only_state_directory_fails_the_operation(self):
        # Root writes anywhere, so as root the test runs velmor as nobody.
        user = nobody() if os.geteuid() == 0 else None
        self.write(".ryn/packages.txt", "a|1.2.0|%s|t\n" % self.base)
        self.write(".ryn/a.vlp", "version: 1.2.0\n")
        cases = [
            # with a lock file, without one
            (True, ["ryn", "remove", "a"], "无法写入 .ryn/packages.txt: Permission denied\n"),
            (True, ["rym", "mirror", "http://127.0.0.1:9/"],
             "无法写入 .ryn/repositories.txt: Permission denied\n"),
            (False, ["ryn", "remove", "a"], "无法打开锁文件 .ryn/lock: Permission denied\n"),
        ]
        for with_lock, args, err in cases:
            with self.subTest(args=args, lock=with_lock):
                os.chmod(self.ryn, 0o755)
                if with_lock:
                    self.write(".ryn/lock", "")
                elif os.path.exists(self.path(".ryn/lock")):
                    os.remove(self.path(".ryn/lock"))
                for name in self.ryn_entries():
                    os.chmod(self.path(".ryn", name), 0o644)
                if user is not None:
                    own_tree(self.dir, user)
                os.chmod(self.ryn, 0o555)
                self.addCleanup(os.chmod, self.ryn, 0o755)
                self.assertRun(run(self, *args, user=user), "", err, status=255)
                self.assertEqual(self.read(".ryn/packages.txt"), "a|1.2.0|%s|t\n" % self.base)
                self.assertEqual(self.read(".ryn/repositories.txt"), self.base + "\n")
                self.assertRynHolds("a.vlp", *(["lock"] if with_lock else []),
                                    "packages.txt", "repositories.txt")


if __name__ == "__main__":
    main()
