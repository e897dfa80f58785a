"""The state files in .ryn: how they are loaded, what is written back, and
that every rewrite replaces the whole file or leaves the old one alone."""

import os
import stat
import unittest

from pkgharness import (DEFAULT_REPOSITORY, PkgTestCase, installed, main,
                        package_rows)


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
        self.assertRynHolds("repositories.txt")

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
    """Long lines arrive in 1023-byte pieces, a NUL ends a line's text, and
    other bytes pass through untouched; nothing crashes or is rewritten."""

    def test_long_lines_and_junk_in_the_repository_file(self):
        data = b"a" * 2500 + b"\n" + b"\x00junk|\n" + b"\xff\xfe\x01|\n"
        self.write(".ryn/repositories.txt", data)
        r = self.velmor("rym(list);\n")
        pieces = ["a" * 1023, "a" * 1023, "a" * 454, "\ufffd\ufffd\x01|"]
        self.assertRun(r, "配置的仓库 (4):\n" + "".join(
            "  - %s (优先级: %d)\n" % (u, k) for k, u in enumerate(pieces)))
        with open(self.path(".ryn/repositories.txt"), "rb") as f:
            self.assertEqual(f.read(), data)

    def test_long_lines_and_junk_in_the_package_file(self):
        self.repos()
        data = b"n" * 2100 + b"\n" + b"\x00|x|y|z\n" + b"\x80\x81|2|r|t\n"
        self.write(".ryn/packages.txt", data)
        r = self.velmor("ryn(list);\n")
        # Each 1023-byte piece is a row of its own, its name cut to 63 bytes.
        self.assertRun(r, "已安装的包 (4):\n"
                          + "  - %s (版本: )\n" % ("n" * 63) * 2
                          + "  - %s (版本: )\n" % ("n" * 54)
                          + "  - \ufffd\ufffd (版本: 2)\n")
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

    def test_at_most_100_rows_load_and_a_full_table_downloads_nothing(self):
        self.repos(self.server.base)
        self.server.serve("/hello.vlp", "velmor:\nprint(\"ran\");\n")
        rows = "".join("p%d|1|r|t\n" % k for k in range(101))
        self.write(".ryn/packages.txt", rows)
        r = self.velmor("ryn(list);\nryn(install hello);\nryn(install p100);\n")
        listing = "已安装的包 (100):\n" + "".join(
            "  - p%d (版本: 1)\n" % k for k in range(100))
        # p100 was beyond the table, so it is not installed either.
        self.assertRun(r, listing + "已安装的包数量已达上限\n" * 2)
        self.assertEqual(self.server.paths(), [])
        self.assertEqual(self.read(".ryn/packages.txt"), rows)
        self.assertRynHolds("packages.txt", "repositories.txt")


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
        self.assertRynHolds("a.vlp", "b.vlp", "packages.txt", "repositories.txt")

        r = self.velmor("ryn(remove a);\n")
        self.assertRun(r, "包 a 已移除\n")
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")), [("b", "1.0.0", base)])
        self.assertRynHolds("b.vlp", "packages.txt", "repositories.txt")

        r = self.velmor("ryn(remove b);\n")
        self.assertRun(r, "包 b 已移除\n")
        self.assertEqual(self.read(".ryn/packages.txt"), "")
        self.assertRynHolds("packages.txt", "repositories.txt")

    def test_mirror_appends_one_address_per_line(self):
        r = self.velmor('rym(mirror "http://127.0.0.1:9/x");\nrym(mirror "-odd address");\n')
        self.assertRun(r, "仓库已添加: http://127.0.0.1:9/x\n仓库已添加: -odd address\n")
        self.assertEqual(self.read(".ryn/repositories.txt"),
                         self.server.base + "\nhttp://127.0.0.1:9/x\n-odd address\n")
        self.assertRynHolds("repositories.txt")

    def test_state_file_that_is_a_directory_is_left_alone(self):
        # rename() cannot replace a directory, so each rewrite fails; the
        # operation still reports success and no temporary file stays.
        os.mkdir(self.path(".ryn/packages.txt"))
        self.write(".ryn/packages.txt/keep", "kept")
        r = self.velmor('ryn(install a);\nryn(list);\n')
        self.assertRun(r, installed("a", "1.2.0", self.server.base)
                       + "已安装的包 (1):\n  - a (版本: 1.2.0)\n")
        self.assertEqual(self.read(".ryn/packages.txt/keep"), "kept")
        self.assertRynHolds("a.vlp", "packages.txt", "repositories.txt")

        os.rename(self.path(".ryn/repositories.txt"), self.path("repos"))
        os.mkdir(self.path(".ryn/repositories.txt"))
        r = self.velmor('rym(mirror "http://127.0.0.1:9/");\n')
        self.assertRun(r, "仓库已添加: http://127.0.0.1:9/\n")
        self.assertEqual(os.listdir(self.path(".ryn/repositories.txt")), [])
        self.assertRynHolds("a.vlp", "packages.txt", "repositories.txt")

    def test_rewrite_replaces_a_link_instead_of_writing_through_it(self):
        self.write("elsewhere.txt", "x|1|r|2024-01-01 00:00:00\n")
        os.symlink(self.path("elsewhere.txt"), self.path(".ryn/packages.txt"))
        r = self.velmor("ryn(install a);\n")
        self.assertRun(r, installed("a", "1.2.0", self.server.base))
        self.assertEqual(self.read("elsewhere.txt"), "x|1|r|2024-01-01 00:00:00\n")
        self.assertFalse(os.path.islink(self.path(".ryn/packages.txt")))
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")),
                         [("x", "1", "r"), ("a", "1.2.0", self.server.base)])

    @unittest.skipIf(os.geteuid() == 0, "root writes into read-only directories")
    def test_read_only_state_directory_keeps_old_files(self):
        self.write(".ryn/packages.txt", "a|1.2.0|r|t\n")
        os.chmod(self.ryn, stat.S_IRUSR | stat.S_IXUSR)
        self.addCleanup(os.chmod, self.ryn, 0o755)
        r = self.velmor('ryn(remove a);\nrym(mirror "http://127.0.0.1:9/");\nryn(list);\n')
        self.assertRun(r, "包 a 已移除\n仓库已添加: http://127.0.0.1:9/\n没有安装任何包\n")
        self.assertEqual(self.read(".ryn/packages.txt"), "a|1.2.0|r|t\n")
        self.assertEqual(self.read(".ryn/repositories.txt"), self.server.base + "\n")
        self.assertRynHolds("packages.txt", "repositories.txt")


if __name__ == "__main__":
    main()
