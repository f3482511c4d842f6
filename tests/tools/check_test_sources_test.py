#!/usr/bin/env python3
"""Tests of scripts/check_test_sources.py on small planted files: check_test_sources_test.py SOURCE_DIR

Each case writes one test source under tests/ of an empty tree and expects the check to name the
lines GCC 12 refuses (-Werror=dangling-else: a GoogleTest assertion as an `if`'s body without braces
or an `else`), and nothing else.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "check_test_sources.py")

# (name, source, the lines the check must name)
CASES = [
    ("plain", "void f(bool c) {\n    if (c) EXPECT_TRUE(c);\n}\n", [2]),
    ("next_line", "void f(int n) {\n    if (n > 0)\n        ASSERT_EQ(n, 1) << n;\n}\n", [2]),
    ("condition_over_lines", "void f(int a, int b) {\n    if (a > 0 &&\n        (b > 0 || a == b))\n"
                             "        EXPECT_NE(a, b);\n}\n", [2]),
    ("if_constexpr", "template <int N> void f() {\n    if constexpr (N > 1) EXPECT_GT(N, 1);\n}\n", [2]),
    ("after_a_loop", "void f(const std::vector<int>& v) {\n    for (int x : v)\n        if (x) EXPECT_THAT(x, 1);\n}\n", [3]),
    ("two_in_one_file", "void f(bool a) {\n    if (a) EXPECT_TRUE(a);\n    if (!a) EXPECT_FALSE(a);\n}\n", [2, 3]),
    # What GCC accepts.
    ("braces", "void f(bool c) {\n    if (c) {\n        EXPECT_TRUE(c);\n    }\n}\n", []),
    ("with_its_else", "void f(bool c) {\n    if (c)\n        EXPECT_TRUE(c) << (c ? 1 : 2);\n    else\n"
                      "        EXPECT_FALSE(c);\n}\n", []),
    ("skip_is_a_plain_statement", "void f(bool c) {\n    if (c) GTEST_SKIP() << \"no\";\n    if (!c) FAIL();\n}\n", []),
    ("in_a_comment_or_string", "// if (c) EXPECT_TRUE(c);\nconst char* s = \"if (c) EXPECT_TRUE(c);\";\n"
                               "/* if (c)\n   EXPECT_TRUE(c); */\n", []),
    ("a_call_in_the_condition", "void f() {\n    if (EXPECT_ready()) run();\n    if (ok(')')) run();\n}\n", []),
]


def run_check(root):
    result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class CheckTestSourcesTest(unittest.TestCase):
    def test_planted_sources(self):
        for name, source, lines in CASES:
            with self.subTest(case=name):
                root = tempfile.mkdtemp(prefix="check_test_sources_")
                self.addCleanup(shutil.rmtree, root)
                os.makedirs(os.path.join(root, "tests", "unit", "area"))
                with open(os.path.join(root, "tests", "unit", "area", "a_test.cpp"), "w", encoding="utf-8") as f:
                    f.write(source)
                code, out = run_check(root)
                named = [int(l.split(":")[1]) for l in out.splitlines() if l.startswith("tests/unit/area/a_test.cpp:")]
                self.assertEqual(named, lines, out)
                self.assertEqual(code, 1 if lines else 0, out)


if __name__ == "__main__":
    unittest.main()
