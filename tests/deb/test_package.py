#!/usr/bin/env python3
"""What `cmake --install` and the Debian package put where: the programs,
the manual pages, the completions under the names each shell loads them
by, the Vim files and the grammar, and the README; the package's name, its
control fields and its contents under /usr. Nothing here installs into the
system: the package is built with cpack into a scratch folder and read with
Python's own ar and tar readers (.ci/run checks it with lintian, installs
and removes it for real)."""

import argparse
import gzip
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

ARGS = None

LAYOUT = [
    "bin/velmor", "bin/velmor-core", "bin/velmor-beta",
    "bin/velmor-lint", "bin/velmor-lint-core", "bin/velmor-lint-beta",
    "bin/velmor-lsp", "bin/velmor-lsp-core", "bin/velmor-lsp-beta", "bin/velmor-repo",
    "share/man/man1/velmor.1", "share/man/man1/velmor-core.1", "share/man/man1/velmor-beta.1",
    "share/man/man1/velmor-lint.1", "share/man/man1/velmor-lint-core.1", "share/man/man1/velmor-lint-beta.1",
    "share/man/man1/velmor-lsp.1", "share/man/man1/velmor-lsp-core.1", "share/man/man1/velmor-lsp-beta.1",
    "share/man/man1/velmor-repo.1",
    "share/man/man7/velmor.7",
    "share/bash-completion/completions/velmor", "share/bash-completion/completions/velmor-core",
    "share/bash-completion/completions/velmor-beta",
    "share/bash-completion/completions/velmor-lint", "share/bash-completion/completions/velmor-repo",
    "share/bash-completion/completions/velmor-lsp-core", "share/fish/vendor_completions.d/velmor-lsp-beta.fish",
    "share/zsh/vendor-completions/_velmor",
    "share/fish/vendor_completions.d/velmor.fish", "share/fish/vendor_completions.d/velmor-core.fish",
    "share/fish/vendor_completions.d/velmor-beta.fish",
    "share/fish/vendor_completions.d/velmor-lint.fish", "share/fish/vendor_completions.d/velmor-repo.fish",
    "share/vim/vimfiles/syntax/velmor.vim", "share/vim/vimfiles/ftdetect/velmor.vim",
    "share/vim/vimfiles/ftplugin/velmor.vim", "share/vim/vimfiles/indent/velmor.vim",
    "share/vim/vimfiles/compiler/velmor-lint.vim",
    "share/velmor/editors/velmor.tmLanguage.json", "share/velmor/editors/velmor-package.tmLanguage.json",
    "share/velmor/editors/vscode/package.json",
    "share/velmor/editors/vscode/language-configuration.json",
    "share/velmor/editors/vscode/extension.js", "share/velmor/editors/vscode/server.js",
    "share/velmor/editors/vscode/package-lock.json", "share/velmor/editors/vscode/.vscodeignore",
    "share/velmor/editors/vscode/syntaxes/velmor.tmLanguage.json",
    "share/doc/velmor/README.md", "share/doc/velmor/copyright", "share/doc/velmor/changelog.gz",
    "share/lintian/overrides/velmor",
] + ["share/doc/velmor/docs/" + name
     for name in sorted(os.listdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")))
     if name.endswith(".md")]


def ar_members(path):
    """The members of a Debian package's ar archive, name to bytes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"!<arch>\n", "not an ar archive"
    members, offset = {}, 8
    while offset < len(data):
        header = data[offset:offset + 60]
        name = header[:16].decode().strip().rstrip("/")
        size = int(header[48:58].decode())
        members[name] = data[offset + 60:offset + 60 + size]
        offset += 60 + size + (size & 1)
    return members


def tar_of(members, stem):
    name = next(n for n in members if n.startswith(stem + ".tar"))
    return tarfile.open(fileobj=io.BytesIO(members[name]), mode="r:*")


class Install(unittest.TestCase):

    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="velmor-install-")
        self.addCleanup(shutil.rmtree, self.prefix)
        subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", self.prefix],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)

    def test_every_file_lands_where_its_reader_looks(self):
        missing = [p for p in LAYOUT if not os.path.isfile(os.path.join(self.prefix, p))]
        self.assertEqual(missing, [])
        # The extension's sources, never what npm and vsce leave in the folder.
        vscode = os.path.join(self.prefix, "share", "velmor", "editors", "vscode")
        self.assertEqual([n for n in os.listdir(vscode) if n in ("node_modules", "dist", ".gitignore")], [])
        for name in ("velmor.1", "velmor-core.1", "velmor-beta.1"):
            with open(os.path.join(ARGS.source, "man", name), "rb") as source, \
                    open(os.path.join(self.prefix, "share", "man", "man1", name), "rb") as installed:
                self.assertEqual(source.read(), installed.read())

    @unittest.skipUnless(os.path.exists("/usr/share/bash-completion/bash_completion"),
                         "bash-completion is missing (Debian package bash-completion)")
    def test_bash_completion_loads_each_program_from_the_prefix(self):
        # bash-completion looks for a command's file under every
        # XDG_DATA_DIRS entry when the command is first completed.
        for program in ("velmor", "velmor-core", "velmor-beta", "velmor-lint", "velmor-lsp-core", "velmor-repo"):
            with self.subTest(program=program):
                script = ("source /usr/share/bash-completion/bash_completion\n"
                          "__load_completion %s\ncomplete -p %s\n" % (program, program))
                env = dict(os.environ, XDG_DATA_DIRS=os.path.join(self.prefix, "share"),
                           BASH_COMPLETION_USER_DIR=os.path.join(self.prefix, "nothing"))
                run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], env=env,
                                     capture_output=True, text=True, timeout=30)
                function = {"velmor": "_velmor", "velmor-lint": "_velmor_lint", "velmor-lsp-core": "_velmor_lsp",
                            "velmor-repo": "_velmor_repo"}.get(program, "_velmor_edition")
                self.assertIn("complete -F %s %s" % (function, program), run.stdout, run.stderr)


class DebianPackage(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="velmor-deb-")
        subprocess.run([ARGS.cpack, "-G", "DEB", "--config", os.path.join(ARGS.build, "CPackConfig.cmake"),
                        "-B", cls.out], check=True, stdout=subprocess.DEVNULL, cwd=ARGS.build, timeout=240)
        cls.files = [f for f in os.listdir(cls.out) if f.endswith(".deb")]
        cls.members = ar_members(os.path.join(cls.out, cls.files[0])) if len(cls.files) == 1 else {}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out)

    def control(self):
        with tar_of(self.members, "control") as tar:
            text = tar.extractfile("./control").read().decode()
        return dict(line.split(": ", 1) for line in text.splitlines() if line[:1] not in (" ", ""))

    def test_the_file_is_named_after_the_version_and_the_architecture(self):
        self.assertEqual(len(self.files), 1, self.files)
        control = self.control()
        self.assertEqual(self.files[0], "velmor_%s_%s.deb" % (ARGS.version, control["Architecture"]))
        self.assertEqual((control["Package"], control["Version"]), ("velmor", ARGS.version))
        self.assertEqual(self.members["debian-binary"], b"2.0\n")

    def test_it_depends_on_a_downloader(self):
        depends = [d.strip() for d in self.control()["Depends"].split(",")]
        self.assertIn("curl | wget", depends)

    def data(self):
        with tar_of(self.members, "data") as tar:
            return {m.name: (m, tar.extractfile(m).read() if m.isfile() else None) for m in tar.getmembers()}

    def test_it_holds_the_install_layout_under_usr(self):
        entries = {name: member for name, (member, _) in self.data().items()}
        # Debian's manual pages are compressed; cmake --install leaves them plain.
        expected = ["./usr/" + p + (".gz" if p.startswith("share/man/") else "") for p in LAYOUT]
        missing = [p for p in expected if p not in entries]
        self.assertEqual(missing, [])
        self.assertTrue(all(e.uid == 0 and e.gid == 0 for e in entries.values()))
        programs = sorted("./usr/" + p for p in LAYOUT if p.startswith("bin/"))
        for program in programs:
            self.assertTrue(entries[program].mode & 0o111)
        self.assertEqual(sorted(n for n in entries if n.startswith("./usr/bin/")), programs)

    def test_compressed_files_are_their_sources_and_reproducible(self):
        data = self.data()
        sources = {"./usr/share/doc/velmor/changelog.gz": "packaging/changelog"}
        for name in data:
            if name.startswith("./usr/share/man/man") and data[name][1] is not None:
                sources[name] = os.path.join("man", os.path.basename(name)[:-len(".gz")])
        self.assertGreater(len(sources), 1)
        for name, source in sources.items():
            with self.subTest(name=name):
                packed = data[name][1]
                # gzip -n: no file name (flag bit 3) and a zero time, so the
                # bytes depend on the text alone.
                self.assertEqual(packed[:2], b"\x1f\x8b")
                self.assertEqual(packed[3] & 0x08, 0)
                self.assertEqual(packed[4:8], b"\0\0\0\0")
                with open(os.path.join(ARGS.source, source), "rb") as f:
                    self.assertEqual(gzip.decompress(packed), f.read())

    def test_the_changelog_is_of_the_packaged_version(self):
        changelog = gzip.decompress(self.data()["./usr/share/doc/velmor/changelog.gz"][1]).decode()
        self.assertTrue(changelog.startswith("velmor (%s) " % self.control()["Version"]), changelog[:80])

    def test_the_copyright_file_carries_the_license(self):
        copyright_file = self.data()["./usr/share/doc/velmor/copyright"][1].decode()
        self.assertTrue(copyright_file.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        # The text after "License: Expat" is LICENSE's permission notice, one
        # space in, with " ." for each empty line.
        stanza = copyright_file.split("\nLicense: Expat\n", 2)[-1]
        text = "\n".join("" if line == " ." else line[1:] for line in stanza.rstrip("\n").split("\n"))
        with open(os.path.join(ARGS.source, "LICENSE"), encoding="utf-8") as f:
            license_text = f.read()
        self.assertIn("Copyright (c) 2026 The Velmor authors", license_text)
        self.assertTrue(license_text.rstrip("\n").endswith(text), text[:80])
        self.assertTrue(text.startswith("Permission is hereby granted"))

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
