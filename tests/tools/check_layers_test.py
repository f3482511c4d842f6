#!/usr/bin/env python3
"""Tests of scripts/check_layers.py on small planted trees: check_layers_test.py SOURCE_DIR

Each tree holds the repository's own docs/ARCHITECTURE.md (so the order under test is the one
written there) and a few sources whose includes all point down; a case plants one include and
expects the check to pass or to fail naming the file, the line and the include.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "check_layers.py")

# A tree in which every include points down.
CLEAN_TREE = {
    "common/text.hpp": "#pragma once\n#include <string>\n",
    "common/win/handle.hpp": '#pragma once\n#include "common/text.hpp"\n',
    "update/version.hpp": '#pragma once\n#include "common/text.hpp"\n',
    "launcher/launcher.cpp": '#include "update/version.hpp"\n#include "common/win/handle.hpp"\n',
    "updater/updater.cpp": '#include "update/version.hpp"\n',
    "game/machine/ee_ram.hpp": '#pragma once\n#include "common/text.hpp"\n#include <cstdint>\n',
    "game/gfx/texture.hpp": '#pragma once\n#include "game/machine/ee_ram.hpp"\n',
    "game/gfx/vu1_programs/program.cpp": '#include "game/gfx/texture.hpp"\n',
    "game/gfx/texture.cpp": '#include "game/gfx/texture.hpp"\n#include "game/gfx/vu1_programs/table.hpp"\n',
    "game/gfx/vu1_programs/table.hpp": "#pragma once\n",
    "game/frontend/game.hpp": '#pragma once\n#include "game/gfx/texture.hpp"\n#include "update/version.hpp"\n',
    "game/mission/hud/hud.hpp": '#pragma once\n#include "game/machine/ee_ram.hpp"\n',
    "game/mission/flow/flow.cpp": '#include "game/mission/hud/hud.hpp"\n#include "game/frontend/game.hpp"\n',
    "game/pc/menu.hpp": '#pragma once\n#include "game/frontend/game.hpp"\n',
    "game/pc/win/overlay_win.hpp": '#pragma once\n#include "game/pc/menu.hpp"\n#include <windows.h>\n',
    "game/host/main_loop.cpp": '#include "game/pc/menu.hpp"\n#include "game/mission/hud/hud.hpp"\n#include "main_loop.hpp"\n',
    "game/host/win/window_win.cpp": '#include "game/pc/win/overlay_win.hpp"\n#include "game/machine/ee_ram.hpp"\n',
    "tests/unit/x_test.cpp": '#include "game/host/main_loop.hpp"\n',
}

# (file, include planted at its end, what the check must answer: None passes, else the text the
# complaint names after "file:line: includes ...").
CASES = [
    ("game/machine/ee_ram.hpp", "game/frontend/game.hpp", "game/frontend/ is above game/machine/"),
    ("game/machine/ee_ram.hpp", "game/host/main_loop.hpp", "game/host/ is above game/machine/"),
    ("game/frontend/game.hpp", "game/mission/hud/hud.hpp", "game/mission/ is above game/frontend/"),
    ("game/gfx/win/d3d11.cpp", "game/host/win/window_win.hpp", "game/host/ is above game/gfx/"),
    ("game/gfx/vu1_programs/program.cpp", "game/audio/mixer.hpp", "game/audio/ is above game/gfx/"),
    ("game/mission/hud/hud.hpp", "game/pc/menu.hpp", "game/pc/ is above game/mission/"),
    ("common/text.hpp", "update/version.hpp", "update/ is not below common/"),
    ("common/win/handle.hpp", "game/machine/ee_ram.hpp", "game/ is not below common/"),
    ("update/version.hpp", "launcher/launcher.hpp", "launcher/ is not below update/"),
    ("game/gfx/texture.cpp", "launcher/launcher.hpp", "launcher/ is not below game/"),
    ("launcher/launcher.cpp", "updater/updater.hpp", "updater/ is not below launcher/"),
    ("game/host/main_loop.cpp", "game/elsewhere/thing.hpp", "in no folder of the game's layer list"),
    # Includes that point down or stay within a folder pass.
    ("game/host/main_loop.cpp", "game/machine/ee_ram.hpp", None),
    ("game/mission/hud/hud.hpp", "game/mission/flow/flow.hpp", None),
    ("game/gfx/vu1_programs/table.hpp", "game/gfx/texture.hpp", None),
    ("updater/updater.cpp", "common/win/handle.hpp", None),
    ("tests/unit/x_test.cpp", "launcher/launcher.hpp", None),
]


def run_check(root):
    result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="check_layers_")
        self.addCleanup(shutil.rmtree, self.root)
        os.makedirs(os.path.join(self.root, "docs"))
        shutil.copy(os.path.join(SOURCE_DIR, "docs", "ARCHITECTURE.md"), os.path.join(self.root, "docs"))
        for path, text in CLEAN_TREE.items():
            self.write(path, text)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "a", encoding="utf-8") as f:
            f.write(text)

    def line_count(self, path):
        with open(os.path.join(self.root, path), encoding="utf-8") as f:
            return len(f.readlines())

    def test_clean_tree_passes(self):
        code, out = run_check(self.root)
        self.assertEqual(code, 0, out)

    def test_planted_includes(self):
        for path, include, complaint in CASES:
            with self.subTest(file=path, include=include):
                self.setUp()
                self.write(path, f'#include "{include}"\n')
                code, out = run_check(self.root)
                if complaint is None:
                    self.assertEqual(code, 0, out)
                    continue
                self.assertEqual(code, 1, out)
                line = self.line_count(path)
                self.assertIn(f"{path}:{line}: includes {include} ({complaint})", out)
                self.assertEqual(len([l for l in out.splitlines() if ": includes " in l]), 1, out)

    def test_unlisted_folder_is_refused(self):
        self.write("game/newthing/a.cpp", '#include "game/machine/ee_ram.hpp"\n')
        code, out = run_check(self.root)
        self.assertEqual(code, 1, out)
        self.assertIn("game/newthing/a.cpp: in no folder of the game's layer list", out)

    def test_order_comes_from_the_document(self):
        # Swapping two folders in the written list turns a downward include into an upward one.
        doc = os.path.join(self.root, "docs", "ARCHITECTURE.md")
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        swapped = re.sub(r"(\d+\.) `game/frontend/`", r"\1 `game/SWAP/`", text)
        swapped = re.sub(r"(\d+\.) `game/gfx/`", r"\1 `game/frontend/`", swapped)
        swapped = swapped.replace("`game/SWAP/`", "`game/gfx/`")
        self.assertNotEqual(swapped, text)
        with open(doc, "w", encoding="utf-8") as f:
            f.write(swapped)
        code, out = run_check(self.root)
        self.assertEqual(code, 1, out)
        self.assertIn("game/frontend/game.hpp:2: includes game/gfx/texture.hpp (game/gfx/ is above game/frontend/)", out)

    def test_document_without_the_list_is_an_error(self):
        doc = os.path.join(self.root, "docs", "ARCHITECTURE.md")
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        with open(doc, "w", encoding="utf-8") as f:
            f.write(text.replace("Layers of the game", "Folders of the game"))
        code, out = run_check(self.root)
        self.assertNotEqual(code, 0, out)
        self.assertIn("Layers of the game", out)


if __name__ == "__main__":
    unittest.main(verbosity=1)
