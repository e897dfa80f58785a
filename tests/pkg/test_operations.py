"""install, update, remove, list and mirror as script statements: their
messages in order, what they record, and the statements' syntax errors."""

import os

from pkgharness import (PkgTestCase, downloading, installed, main,
                        package_rows)
from statekit import run

HELLO = "name: hello\nversion: 1.2.0\nvelmor:\nprint(\"hello runs\");\n"


class Install(PkgTestCase):

    def test_install_runs_code_and_a_second_install_downloads_nothing(self):
        base = self.server.base
        self.server.serve("/hello.vlp", HELLO)
        self.repos(base)
        r = self.velmor('ryn(install hello);\nryn(install "hello");\nprint("after");\n')
        self.assertRun(r, installed("hello", "1.2.0", base, "hello runs\n")
                       + "包 hello 已经安装\nafter\n")
        self.assertEqual(self.server.paths(), ["/hello.vlp"])
        self.assertEqual(self.read(".ryn/hello.vlp"), HELLO)
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")),
                         [("hello", "1.2.0", base)])

    def test_first_repository_missing_the_file_falls_through_to_the_second(self):
        first = self.server.base + "one/"
        second = self.server.base + "two/"
        self.server.serve("/two/hello.vlp", HELLO)
        self.repos(first, second)
        r = self.velmor("ryn(install hello);\n")
        self.assertRun(r, downloading("hello", first)
                       + installed("hello", "1.2.0", second, "hello runs\n"))
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")),
                         [("hello", "1.2.0", second)])
        self.assertRynHolds("hello.vlp", "lock", "packages.txt", "repositories.txt")

    def test_no_repository_delivers(self):
        a, b = self.server.base + "a/", self.server.base + "b/"
        self.repos(a, b)
        r = self.velmor('ryn(install nope);\nprint("next");\n')
        self.assertRun(r, downloading("nope", a) + downloading("nope", b)
                       + "无法找到包 nope\nnext\n")
        self.assertRynHolds("repositories.txt")

    def test_address_is_joined_to_the_name_without_a_slash(self):
        self.server.serve("/pkgs-hello.vlp", HELLO)
        self.repos(self.server.base + "pkgs-")
        r = self.velmor("ryn(install hello);\n")
        self.assertRun(r, installed("hello", "1.2.0", self.server.base + "pkgs-", "hello runs\n"))

    def test_version_lines(self):
        cases = [
            # package, file body, recorded version
            ("spaced", "version: 1.2.0\n", "1.2.0"),
            ("tight", "version:2.1\n", ".1"),
            ("bare", "version:\n", ""),
            ("nine", "version:x\n", ""),
            ("last", "version: 1\n# c\nversion: 2\n", "2"),
            ("none", "name: none\n", "1.0.0"),
            ("crlf", "version: 4.0\r\n", "4.0"),
            ("inner_cr", "version: 4\r0\r\n", "4?0"),
            ("escape", "version: \x1b[31mred\x1b[0m\x07\n", "?[31mred?[0m?"),
            ("controls", "version: a\tb\x7fc\x01\n", "a?b?c?"),
            ("bar", "version: 1|2\n", "1"),
            ("long", "version: " + "9" * 40 + "\n", "9" * 31),
        ]
        base = self.server.base
        for name, body, _ in cases:
            self.server.serve("/%s.vlp" % name, body)
        self.repos(base)
        r = self.velmor("".join("ryn(install %s);\n" % name for name, _, _ in cases)
                        + "ryn(list);\n")
        expected = "".join(installed(n, v, base) for n, _, v in cases)
        expected += "已安装的包 (%d):\n" % len(cases)
        expected += "".join("  - %s (版本: %s)\n" % (n, v) for n, _, v in cases)
        self.assertRun(r, expected)
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")),
                         [(n, v, base) for n, _, v in cases])


class RecordedOnce(PkgTestCase):
    """A package whose code installs it again, itself or through another
    package, ends up with one row: the outer install looks again after the
    code has run, and finds the row the inner one wrote."""

    def test_self_installing_packages(self):
        base = self.server.base
        self.repos(base)
        # The script's "guard" is the first of its name, so every package
        # run sees the same counter, and the second run installs nothing.
        again = 'guard = guard + 1;\nif (guard < 2) { ryn(install %s); }\n'
        self.server.serve("/self.vlp", "velmor:\n" + again % "self")
        self.server.serve("/a.vlp", "version: 1\nvelmor:\n" + again % "b")
        self.server.serve("/b.vlp", "version: 2\nvelmor:\nryn(install a);\n")
        start = downloading("self", base) + "下载成功: .ryn/self.vlp\n执行包中的 Lua 代码...\n"
        a_start = downloading("a", base) + "下载成功: .ryn/a.vlp\n执行包中的 Lua 代码...\n"
        b_start = downloading("b", base) + "下载成功: .ryn/b.vlp\n执行包中的 Lua 代码...\n"
        cases = [
            ("self", start + installed("self", "1.0.0", base) + "包 self 已经安装\n",
             [("self", "1.0.0", base)]),
            ("a", a_start + b_start + installed("a", "1", base) + "包 b 版本 2 安装成功\n"
             + "包 a 已经安装\n", [("a", "1", base), ("b", "2", base)]),
        ]
        for name, out, rows in cases:
            with self.subTest(name):
                if os.path.exists(self.path(".ryn/packages.txt")):
                    os.remove(self.path(".ryn/packages.txt"))
                r = self.velmor("var guard = 0;\nryn(install %s);\nprint(guard);\n" % name)
                self.assertRun(r, out + "2\n")
                self.assertEqual(package_rows(self.read(".ryn/packages.txt")), rows)


class UpdateRemoveList(PkgTestCase):

    def setUp(self):
        super().setUp()
        self.base = self.server.base
        self.repos(self.base)
        self.server.serve("/hello.vlp", HELLO)

    def test_update_reinstalls_in_order(self):
        r = self.velmor("ryn(install hello);\n")
        self.assertEqual(r.status, 0, r)
        self.server.serve("/hello.vlp", "version: 2.0\nvelmor:\nprint(\"v2 runs\");\n")
        r = self.velmor("ryn(update hello);\nryn(list);\n")
        self.assertRun(r, "正在更新包 hello...\n包 hello 已移除\n"
                       + installed("hello", "2.0", self.base, "v2 runs\n")
                       + "已安装的包 (1):\n  - hello (版本: 2.0)\n")
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")),
                         [("hello", "2.0", self.base)])

    def test_failed_update_puts_the_old_row_and_file_back(self):
        rows = "a|1|%s|2024-01-01 00:00:00\nhello|1.2.0|%s|2024-01-02 00:00:00\n" \
               "b|1|%s|2024-01-03 00:00:00\n" % (self.base, self.base, self.base)
        updating = "正在更新包 hello...\n包 hello 已移除\n" + downloading("hello", self.base)
        fetched = updating + "下载成功: .ryn/hello.vlp\n执行包中的 Lua 代码...\n"
        cases = [
            # label, served body (None: server stopped), file size limit,
            # status, stdout, stderr
            ("not served", "gone", None, 255, updating + "无法找到包 hello\n", ""),
            ("record cannot be written", "version: 2.0.0-with-a-longer-name\n",
             len(rows), 255, fetched, "无法写入 .ryn/packages.txt: File too large\n"),
            ("new code fails", "version: 2.0\nvelmor:\nprint(\"v2\");\nprint(nope);\n", None,
             1, fetched + "v2\n", "[Error at line 2] Undefined variable: nope\n"),
            ("server stopped", None, None, 255, updating + "无法找到包 hello\n", ""),  # last
        ]
        for label, body, fsize, status, out, err in cases:
            with self.subTest(label):
                self.write(".ryn/packages.txt", rows)
                self.write(".ryn/hello.vlp", HELLO)
                if body is None:
                    self.server.stop()
                else:
                    self.server.serve("/hello.vlp", body, status=404 if body == "gone" else 200)
                r = run(self, "ryn", "update", "hello", fsize=fsize)
                self.assertRun(r, out, err, status=status)
                self.assertEqual(self.read(".ryn/packages.txt"), rows)
                self.assertEqual(self.read(".ryn/hello.vlp"), HELLO)
                self.assertRynHolds("hello.vlp", "lock", "packages.txt", "repositories.txt")

    def test_update_from_a_script_goes_on_after_a_failure(self):
        self.write(".ryn/packages.txt", "hello|1.2.0|%s|t\n" % self.base)
        self.write(".ryn/hello.vlp", HELLO)
        self.server.serve("/hello.vlp", "gone", status=404)
        r = self.velmor("ryn(update hello);\nryn(list);\n")
        self.assertRun(r, "正在更新包 hello...\n包 hello 已移除\n" + downloading("hello", self.base)
                       + "无法找到包 hello\n已安装的包 (1):\n  - hello (版本: 1.2.0)\n")

    def test_update_and_remove_of_unknown_package(self):
        r = self.velmor("ryn(update ghost);\nryn(remove ghost);\n")
        self.assertRun(r, "包 ghost 未安装\n包 ghost 未安装\n")
        self.assertEqual(self.server.paths(), [])
        self.assertRynHolds("lock", "repositories.txt")

    def test_remove_closes_the_gap_and_deletes_only_its_file(self):
        rows = ["%s|1|%s|2024-01-01 00:00:0%d\n" % (n, self.base, k)
                for k, n in enumerate("abcd")]
        self.write(".ryn/packages.txt", "".join(rows))
        for n in "abcd":
            self.write(".ryn/%s.vlp" % n, "# %s\n" % n)
        r = self.velmor("ryn(remove b);\nryn(list);\n")
        self.assertRun(r, "包 b 已移除\n已安装的包 (3):\n"
                          "  - a (版本: 1)\n  - c (版本: 1)\n  - d (版本: 1)\n")
        self.assertEqual(self.read(".ryn/packages.txt"), rows[0] + rows[2] + rows[3])
        self.assertRynHolds("a.vlp", "c.vlp", "d.vlp", "lock", "packages.txt", "repositories.txt")

    def test_remove_when_file_was_deleted_by_hand(self):
        r = self.velmor("ryn(install hello);\n")
        self.assertEqual(r.status, 0, r)
        os.remove(self.path(".ryn/hello.vlp"))
        r = self.velmor("ryn(remove hello);\nryn(list);\n")
        self.assertRun(r, "包 hello 已移除\n没有安装任何包\n")
        self.assertEqual(self.read(".ryn/packages.txt"), "")


class Mirror(PkgTestCase):

    TEN = ["http://127.0.0.1:9/%d/" % k for k in range(10)]

    def test_duplicate_and_added_addresses(self):
        self.repos("http://127.0.0.1:9/a/")
        r = self.velmor('rym(mirror "http://127.0.0.1:9/a/");\n'
                        'rym(mirror "http://127.0.0.1:9/a");\n'
                        'rym(mirror "http://127.0.0.1:9/a");\n'
                        "rym(list);\n")
        self.assertRun(r, "仓库已存在\n仓库已添加: http://127.0.0.1:9/a\n仓库已存在\n"
                       "配置的仓库 (2):\n  - http://127.0.0.1:9/a/ (优先级: 0)\n"
                       "  - http://127.0.0.1:9/a (优先级: 1)\n")
        self.assertEqual(self.read(".ryn/repositories.txt"),
                         "http://127.0.0.1:9/a/\nhttp://127.0.0.1:9/a\n")

    def test_eleventh_is_refused_before_the_duplicate_check(self):
        self.repos(*self.TEN)
        r = self.velmor('rym(mirror "http://127.0.0.1:9/new/");\n'
                        'rym(mirror "%s");\nprint("next");\n' % self.TEN[0])
        self.assertRun(r, "仓库数量已达上限\n仓库数量已达上限\nnext\n")
        self.assertEqual(self.read(".ryn/repositories.txt"), "".join(u + "\n" for u in self.TEN))
        self.assertRynHolds("lock", "repositories.txt")

    def test_tenth_fills_the_table(self):
        self.repos(*self.TEN[:9])
        r = self.velmor('rym(mirror "%s");\nrym(mirror "http://127.0.0.1:9/x/");\n' % self.TEN[9])
        self.assertRun(r, "仓库已添加: %s\n仓库数量已达上限\n" % self.TEN[9])
        self.assertEqual(self.read(".ryn/repositories.txt"), "".join(u + "\n" for u in self.TEN))


class Statements(PkgTestCase):

    def test_short_command_words(self):
        base = self.server.base
        self.server.serve("/hello.vlp", HELLO)
        self.repos(base)
        r = self.velmor("ryn(i hello);\nryn(ls);\nryn(u hello);\nryn(r hello);\n"
                        "ryn(ls);\nrym(ls);\n")
        self.assertRun(r, installed("hello", "1.2.0", base, "hello runs\n")
                       + "已安装的包 (1):\n  - hello (版本: 1.2.0)\n"
                       + "正在更新包 hello...\n包 hello 已移除\n"
                       + installed("hello", "1.2.0", base, "hello runs\n")
                       + "包 hello 已移除\n没有安装任何包\n"
                       + "配置的仓库 (1):\n  - %s (优先级: 0)\n" % base)

    def test_syntax_errors(self):
        cases = [
            # script, stdout, stderr
            ('ryn("install" hello);\n', "", "Expected ryn command"),
            ("ryn(42);\n", "", "Expected ryn command"),
            ("ryn(frobnicate);\n", "", "Unknown ryn command: frobnicate"),
            ("ryn(install);\n", "", "Expected package name for install"),
            ("ryn(update 7);\n", "", "Expected package name for update"),
            ("ryn(remove);\n", "", "Expected package name for remove"),
            ("ryn(install a b);\n", "无法找到包 a\n", "Expected ')' after ryn (got 'b')"),
            ("ryn(list) print(1);\n", "没有安装任何包\n", "Expected ';' after ryn (got 'print')"),
            ('print("x"); ryn list;\n', "x\n", "Expected '(' after ryn (got 'list')"),
            ("rym(mirror);\n", "", "Expected repository URL for mirror"),
            ('rym("list");\n', "", "Expected rym command"),
            ("rym(drop x);\n", "", "Unknown rym command: drop"),
            ('rym(list "x");\n', "配置的仓库 (0):\n", "Expected ')' after rym (got 'x')"),
        ]
        self.repos()
        for script, out, message in cases:
            with self.subTest(script=script):
                r = self.velmor(script + 'print("unreached");\n')
                self.assertRun(r, out, "[Error at line 1] %s\n" % message)


if __name__ == "__main__":
    main()
