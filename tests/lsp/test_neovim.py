#!/usr/bin/env python3
"""Neovim's own LSP client, headless, started with the lines docs/lsp.md
gives for its version: it opens a script, shows velmor-lsp's diagnostics,
and drops them when an edit fixes the script.

    test_neovim.py --bin DIR [unittest arguments]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN = None
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "lsp.md")

# Waits for the client's diagnostics, writes them, makes an edit through the
# buffer (sent as an incremental change), waits again and writes them again.
CHECK = r"""
local out = {}
local function wait_for(test)
  vim.wait(30000, function() return test(vim.diagnostic.get(0)) end, 50)
  local seen = {}
  for _, d in ipairs(vim.diagnostic.get(0)) do
    table.insert(seen, {d.lnum, d.col, d.end_col, d.code, d.severity})
  end
  table.sort(seen, function(a, b) return a[2] < b[2] end)
  table.insert(out, seen)
end
wait_for(function(list) return #list == 2 end)
vim.api.nvim_buf_set_text(0, 0, 24, 0, 26, {'s'})
wait_for(function(list) return #list == 0 end)
local file = io.open(vim.env.VELMOR_OUT, 'w')
file:write(vim.fn.json_encode({filetype = vim.bo.filetype, seen = out}))
file:close()
"""


def neovim_version():
    first = subprocess.run(["nvim", "--version"], capture_output=True, text=True, timeout=60).stdout.split("\n")[0]
    return tuple(int(n) for n in re.search(r"v(\d+)\.(\d+)", first).groups())


def docs_lines(version):
    """The Lua block of docs/lsp.md for this Neovim: the first for 0.8 on,
    the second for 0.7."""
    with open(DOCS, encoding="utf-8") as f:
        blocks = re.findall(r"```lua\n(.*?)```", f.read(), re.S)
    return blocks[0] if version >= (0, 8) else blocks[1]


@unittest.skipUnless(shutil.which("nvim"), "Neovim is missing (Debian package neovim)")
class Neovim(unittest.TestCase):

    def test_diagnostics_show_and_leave_as_the_buffer_is_edited(self):
        with tempfile.TemporaryDirectory(prefix="velmor-nvim-") as home:
            init = os.path.join(home, "init.lua")
            with open(init, "w", encoding="utf-8") as f:
                f.write(docs_lines(neovim_version()))
            check = os.path.join(home, "check.lua")
            with open(check, "w", encoding="utf-8") as f:
                f.write(CHECK)
            script = os.path.join(home, "s.vlm")
            with open(script, "w", encoding="utf-8") as f:
                f.write('var s = "é😀"; print(zz);\n')
            out = os.path.join(home, "out.json")
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home, XDG_STATE_HOME=home,
                       XDG_CACHE_HOME=home, VELMOR_OUT=out, PATH=BIN + os.pathsep + os.environ["PATH"])
            run = subprocess.run(["nvim", "--headless", "-n", "-i", "NONE", "-u", init, script,
                                  "-c", "luafile " + check, "-c", "qa!"],
                                 cwd=home, env=env, capture_output=True, timeout=120, stdin=subprocess.DEVNULL)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(out, encoding="utf-8") as f:
                result = json.load(f)
        self.assertEqual(result["filetype"], "velmor")
        # Neovim keeps byte columns: it turned the server's UTF-16 columns 4
        # and 21 back into bytes 4 and 24 (é is two bytes, 😀 four).
        opened, fixed = result["seen"]
        self.assertEqual(opened, [[0, 4, 5, "unused-variable", 2], [0, 24, 26, "undefined-variable", 1]])
        self.assertEqual(fixed, [])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    options, rest = parser.parse_known_args()
    BIN = os.path.abspath(options.bin)
    unittest.main(argv=[sys.argv[0]] + rest)
