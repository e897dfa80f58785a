"""The download step through each program: curl alone, wget alone and
neither, with error statuses and redirects."""

import shutil

from pkgharness import PkgTestCase, downloading, installed, main

BODY = "version: 3.1\nvelmor:\nprint(\"fetched\");\n"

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
                    # With both present, curl fails first and wget is asked next.
                    self.assertEqual(agents(self.server), [AGENT[t] for t in tools or present])

    def test_without_any_download_program_install_fails_cleanly(self):
        self.server.serve("/hello.vlp", BODY)
        r = self.velmor("ryn(install hello);\nryn(list);\n", path=self.tool_path())
        self.assertRun(r, downloading("hello", self.base) + "无法找到包 hello\n没有安装任何包\n")
        self.assertEqual(self.server.paths(), [])
        self.assertRynHolds("repositories.txt")


if __name__ == "__main__":
    main()
