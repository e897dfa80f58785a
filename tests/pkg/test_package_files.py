"""Package files: which lines become code, and how that code runs nested
inside the script that installs it."""

from pkgharness import PkgTestCase, installed, main, package_rows

MAX_CODE = 40959


class PackageFileCase(PkgTestCase):

    def setUp(self):
        super().setUp()
        self.base = self.server.base
        self.repos(self.base)

    def install(self, body, after="", name="p"):
        """Serves the body as package p, installs it and runs `after`."""
        self.server.serve("/%s.vlp" % name, body)
        return self.velmor("ryn(install %s);\n%s" % (name, after))


class CodeLines(PackageFileCase):

    def test_only_an_exact_marker_line_starts_the_code(self):
        cases = [
            ("crlf marker", "velmor:\r\nprint(\"ran\");\n"),
            ("trailing blank", "velmor: \nprint(\"ran\");\n"),
            ("leading blank", " velmor:\nprint(\"ran\");\n"),
            ("upper case", "Velmor:\nprint(\"ran\");\n"),
            ("no marker", "version: 1.0.0\nprint(\"ran\");\n"),
            ("nothing after marker", "velmor:\n\n# only a comment\n"),
        ]
        for label, body in cases:
            with self.subTest(label):
                r = self.install(body, "ryn(remove p);\n")
                self.assertRun(r, installed("p", "1.0.0", self.base) + "包 p 已移除\n")

    def test_comments_empty_lines_and_a_second_marker_are_dropped(self):
        body = ("# header comment\nname: p\n\nvelmor:\n"
                "print(\"one\");\n\n# dropped comment\nvelmor:\n"
                "  # an indented comment reaches the tokenizer\n"
                "print(\"two\");\n")
        r = self.install(body)
        self.assertRun(r, installed("p", "1.0.0", self.base, "one\ntwo\n"))

    def test_error_lines_count_the_code_text_only(self):
        body = ("# c\nversion: 1.0\n\nvelmor:\n# c\n\nprint(\"ok\");\n\n"
                "velmor:\nprint(undefined_thing);\n")
        r = self.install(body, 'print("unreached");\n')
        self.assertRun(r, "正在下载 p 从 %sp.vlp...\n下载成功: .ryn/p.vlp\n"
                          "执行包中的 Lua 代码...\nok\n" % self.base,
                       "[Error at line 2] Undefined variable: undefined_thing\n")
        # The process ended inside the code: nothing recorded, file kept.
        self.assertRynHolds("p.vlp", "repositories.txt")


class NestedRun(PackageFileCase):

    def test_script_continues_and_sees_package_variables(self):
        body = "velmor:\nvar from_pkg = 41;\nvar label = \"pkg\";\n"
        r = self.install(body, "from_pkg = from_pkg + 1;\nprint(from_pkg);\nprint(label);\n")
        self.assertRun(r, installed("p", "1.0.0", self.base) + "42\npkg\n")

    def test_package_header_setting_stays_for_the_caller(self):
        r = self.install("velmor:\nsg<nel>\nprint(\"a\");\n", 'print("b");\nprint("c");\n')
        self.assertRun(r, installed("p", "1.0.0", self.base, "a") + "bc")

    def test_packages_installing_packages_restore_each_caller(self):
        self.server.serve("/inner.vlp", "velmor:\nvar inner_done = 1;\n")
        self.server.serve("/outer.vlp", "velmor:\nryn(install inner);\nprint(inner_done);\n"
                                        "var outer_done = 2;\n")
        r = self.velmor("ryn(install outer);\nprint(outer_done + inner_done);\n")
        inner = installed("inner", "1.0.0", self.base)
        self.assertRun(r, installed("outer", "1.0.0", self.base, inner + "1\n") + "3\n")
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")),
                         [("inner", "1.0.0", self.base), ("outer", "1.0.0", self.base)])

    def test_caller_loop_keeps_its_own_statements_across_a_package_run(self):
        # The package's code has the caller's shape token for token, so every
        # statement start and expression of the caller has a twin at the same
        # index in the package's array. Forms worked out from one array must
        # never serve the other: before, during and after the nested run.
        shape = ("var %(i)s = 0;\nvar %(t)s = 0;\nwhile (%(i)s < %(n)s) {\n"
                 "  %(t)s = %(t)s + %(i)s * %(f)s;\n"
                 "  if (%(i)s == %(at)s) { ryn(install p); }\n"
                 "  %(i)s = %(i)s + 1;\n}\n")
        package = shape % {"i": "m", "t": "w", "n": "4", "f": "100", "at": "9"}
        caller = shape % {"i": "k", "t": "s", "n": "3", "f": "10", "at": "1"}
        self.server.serve("/p.vlp", "velmor:\n" + package)
        r = self.velmor(caller + "print(s, k, w, m);\n")
        self.assertRun(r, installed("p", "1.0.0", self.base) + "30 3 600 4\n")

    def test_package_installing_itself_stops_at_the_nesting_limit(self):
        r = self.install("velmor:\nryn(install p);\n", 'print("unreached");\n')
        self.assertEqual((r.status, r.err),
                         (1, "[Error at line 1] Too many nested package runs (max 32)\n"), r)
        # 32 runs in progress, and the 33rd download is the one refused.
        self.assertEqual(r.out.count("执行包中的 Lua 代码...\n"), 33)
        self.assertNotIn("安装成功", r.out)
        self.assertEqual(self.server.paths(), ["/p.vlp"] * 33)
        self.assertRynHolds("p.vlp", "repositories.txt")

    def test_nesting_adds_up_across_package_runs(self):
        # Each run nests its ryn in blocks; with the script's own ryn the
        # runs add up, and the 2049th statement inside another fails on its
        # line; 32 such runs would overflow the stack. 800 ifs: two runs
        # hold 1603, the third stops before its 446th block. 580 loops,
        # whose bodies run as prepared blocks sharing one guard: three runs
        # hold 1 + 3 * 581, the fourth stops in its 305th loop.
        cases = [("", "if (1) {\n" * 800, 3, 445),
                 ("var d = 0;\n", "while (d < 1) {\n" * 580, 4, 305)]
        for setup, blocks, runs, line in cases:
            with self.subTest(blocks=blocks[:14]):
                r = self.install("velmor:\n" + setup + blocks + "ryn(install p);\n", 'print("unreached");\n')
                self.assertRun(r, ("正在下载 p 从 %sp.vlp...\n下载成功: .ryn/p.vlp\n"
                                   "执行包中的 Lua 代码...\n" % self.base) * runs,
                               "[Error at line %d] Too many nested statements (max 2048)\n" % line)


class CodeSize(PackageFileCase):

    @staticmethod
    def code_of_size(size):
        """Code text of exactly `size` bytes, line feeds included, which
        sets a variable and pads the rest with indented comments."""
        head = "var size_ok = 1;\n"
        lines = [head]
        left = size - len(head)
        while left > 0:
            # Every line holds at least " #" and its line feed.
            chunk = left if left <= 800 else (800 if left - 800 >= 3 else 790)
            lines.append(" #" + "x" * (chunk - 3) + "\n")
            left -= chunk
        code = "".join(lines)
        if len(code) != size or "\n\n" in code:
            raise AssertionError("bad padding for %d" % size)
        return code

    def test_largest_code_text_runs(self):
        body = "version: 1.0\n# the metadata part does not count\nvelmor:\n" + self.code_of_size(MAX_CODE)
        r = self.install(body, "print(size_ok);\n")
        self.assertRun(r, installed("p", "1.0", self.base) + "1\n")

    def test_one_byte_more_is_a_script_error(self):
        r = self.install("velmor:\n" + self.code_of_size(MAX_CODE + 1), "print(size_ok);\n",
                         name="big")
        self.assertRun(r, "正在下载 big 从 %sbig.vlp...\n下载成功: .ryn/big.vlp\n"
                          "执行包中的 Lua 代码...\n" % self.base,
                       "[Error at line 1] Package code too long (max 40959 bytes): .ryn/big.vlp\n")


if __name__ == "__main__":
    main()
