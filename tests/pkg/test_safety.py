"""What ryn and rym refuse: package names that would leave .ryn, repository
addresses that would break the state files or pass for a download
program's option, and a state directory that someone else controls."""

import os
import unittest

from pkgharness import (BAD_ADDRESS, BAD_NAME, PkgTestCase, installed, main,
                        package_rows)
from statekit import assert_state_refused, nobody, run

BAD_NAMES = ["../evil", "a/b", ".hidden", "n" * 64, "", "a b", "caf\u00e9", "x|y", "..",
             "/etc/passwd"]


class PackageNames(PkgTestCase):

    def setUp(self):
        super().setUp()
        self.repos(self.server.base)
        # Files the bad names point at: outside .ryn, inside a subdirectory
        # of it, and hidden in it.
        self.write("evil.vlp", "outside")
        self.write(".ryn/a/b.vlp", "nested")
        self.write(".ryn/.hidden.vlp", "hidden")
        # Rows of bad names, as a hand-edited table may hold, so that
        # remove and update would get as far as the file.
        self.rows = "".join("%s|1|%s|t\n" % (n, self.server.base)
                            for n in ("../evil", "a/b", ".hidden", "n" * 64))
        self.write(".ryn/packages.txt", self.rows)

    def test_bad_names_are_refused_before_anything_happens(self):
        for command in ("install", "update", "remove", "i", "u", "r"):
            with self.subTest(command=command):
                script = "".join('ryn(%s "%s");\n' % (command, n) for n in BAD_NAMES)
                r = self.velmor(script + 'print("continues");\n')
                self.assertRun(r, BAD_NAME * len(BAD_NAMES) + "continues\n")
                self.assertEqual(self.server.paths(), [])
                self.assertEqual(self.read("evil.vlp"), "outside")
                self.assertEqual(self.read(".ryn/a/b.vlp"), "nested")
                self.assertEqual(self.read(".ryn/.hidden.vlp"), "hidden")
                self.assertEqual(self.read(".ryn/packages.txt"), self.rows)
                self.assertEqual(sorted(os.listdir(self.dir)), [".ryn", "evil.vlp", "main.vlm"])
                self.assertRynHolds(".hidden.vlp", "a", "packages.txt", "repositories.txt")


class AcceptedNames(PkgTestCase):

    def test_names_at_the_edges_of_the_rule(self):
        base = self.server.base
        self.repos(base)
        names = ["a", "n" * 63, "a-b.c_9", "Z..", "-dash", "_", "9"]
        for name in names:
            self.server.serve("/%s.vlp" % name, "version: 1.0\n")
        script = "".join('ryn(install "%s");\n' % n for n in names)
        script += "".join('ryn(remove "%s");\n' % n for n in names[:2])
        r = self.velmor(script)
        self.assertRun(r, "".join(installed(n, "1.0", base) for n in names)
                       + "".join("包 %s 已移除\n" % n for n in names[:2]))
        self.assertEqual(package_rows(self.read(".ryn/packages.txt")),
                         [(n, "1.0", base) for n in names[2:]])
        self.assertRynHolds(*["%s.vlp" % n for n in names[2:]],
                            "lock", "packages.txt", "repositories.txt")


class RepositoryAddresses(PkgTestCase):

    def test_line_breaks_and_bars_are_refused(self):
        self.repos("http://127.0.0.1:9/a/")
        r = self.velmor('rym(mirror "http://127.0.0.1:9/b/\\n");\n'
                        'rym(mirror "http://127.0.0.1:9/\\nb/");\n'
                        'rym(mirror "http://127.0.0.1:9/b/\\r");\n'
                        'rym(mirror "http://127.0.0.1:9/|b/");\n'
                        'rym(mirror "|");\n'
                        "rym(list);\n")
        self.assertRun(r, BAD_ADDRESS * 5 + "配置的仓库 (1):\n  - http://127.0.0.1:9/a/ (优先级: 0)\n")
        self.assertEqual(self.read(".ryn/repositories.txt"), "http://127.0.0.1:9/a/\n")
        self.assertRynHolds("repositories.txt")

    def test_refused_address_writes_no_default_file(self):
        r = self.velmor('rym(mirror "a|b");\n')
        self.assertRun(r, BAD_ADDRESS)
        self.assertRynHolds()

    def test_address_starting_with_dash_is_never_an_option(self):
        # Read as options, "-K FILE" makes curl load FILE as a config and
        # "-i FILE" makes wget fetch the addresses listed in FILE; both
        # files name the server, which therefore must see no request.
        base = self.server.base
        self.server.serve("/curl-config", "velmor:\nprint(\"ran\");\n")
        self.server.serve("/wget-list", "velmor:\nprint(\"ran\");\n")
        self.write("c/hello.vlp", 'url = "%scurl-config"\n' % base)
        self.write("w/hello.vlp", "%swget-list\n" % base)
        self.repos("-K%s/" % self.path("c"), "-i%s/" % self.path("w"))
        r = self.velmor("ryn(install hello);\n")
        self.assertEqual(r.status, 0, r)
        self.assertTrue(r.out.endswith("无法找到包 hello\n"), r)
        self.assertNotIn("ran", r.out)
        self.assertEqual(self.server.paths(), [])
        self.assertRynHolds("repositories.txt")


class ForeignState(PkgTestCase):
    """A .ryn, or a state file in it, that another user owns or that group
    or others may write is not trusted: its repository list would decide
    what code runs. Every operation refuses it, names the path and the
    reason, and fails; velmor -v and plain scripts still run there."""

    def setUp(self):
        super().setUp()
        self.server.serve("/a.vlp", "velmor:\nprint(\"ran\");\n")
        self.repos(self.server.base)
        self.rows = "a|1|%s|t\n" % self.server.base
        self.write(".ryn/packages.txt", self.rows)
        self.write(".ryn/a.vlp", "# a\n")

    def check_refused(self, message):
        assert_state_refused(self, message)
        self.assertEqual(self.server.paths(), [])
        self.assertEqual(self.read(".ryn/packages.txt"), self.rows)
        self.assertEqual(self.read(".ryn/repositories.txt"), self.server.base + "\n")
        self.assertEqual(self.read(".ryn/a.vlp"), "# a\n")

    def test_writable_by_group_or_others(self):
        for path, mode in ((".ryn", 0o775), (".ryn", 0o757), (".ryn/packages.txt", 0o664),
                           (".ryn/repositories.txt", 0o646)):
            with self.subTest(path=path, mode="%03o" % mode):
                full = self.path(path)
                before = os.stat(full).st_mode & 0o777
                os.chmod(full, mode)
                self.check_refused("拒绝使用 %s: 组或其他用户可以写入它 (权限 %03o)\n" % (path, mode))
                os.chmod(full, before)
                self.assertEqual(run(self, "ryn", "list").status, 0)

    @unittest.skipIf(os.geteuid() != 0, "only root can give a file to another user")
    def test_owned_by_another_user(self):
        user = nobody()
        for path in (".ryn", ".ryn/packages.txt", ".ryn/repositories.txt"):
            with self.subTest(path=path):
                full = self.path(path)
                os.chown(full, user.pw_uid, user.pw_gid)
                self.check_refused("拒绝使用 %s: 它属于另一个用户 (uid %d)\n" % (path, user.pw_uid))
                os.chown(full, 0, 0)

    def test_a_link_in_place_of_the_state_directory(self):
        os.rename(self.ryn, self.path("real"))
        os.symlink(self.path("real"), self.ryn)
        self.check_refused("拒绝使用 .ryn: 它是符号链接\n")


if __name__ == "__main__":
    main()
