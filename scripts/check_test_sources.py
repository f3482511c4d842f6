#!/usr/bin/env python3
"""Checks the test sources for what GCC refuses and clang lets pass: check_test_sources.py [ROOT]

The test command builds the tests with clang only (build/asan), but the plain native tree and the
mutant sweep's tree (scripts/build.sh native, scripts/mutants.py) build them with GCC 12 and
-Werror. One construct that GoogleTest makes common passes clang and fails GCC: an assertion as
the body of an `if` without braces or `else`. GoogleTest's macros expand to an if-else, and GCC
reads that `else` as ambiguous (-Wdangling-else) where clang does not. This check finds every such `if` in
tests/ in a second, so the test command fails on it instead of the GCC trees alone.

Prints one line per finding ("file:line: ...") and exits 1; 0 when there is none. ROOT defaults
to the repository holding this script.
"""

import os
import re
import sys

SUFFIXES = (".cpp", ".hpp", ".h")
# GoogleTest's assertions, each of which expands to an if-else (GTEST_SKIP, FAIL and SUCCEED
# expand to a plain statement and pass both compilers).
ASSERTION = re.compile(r"(EXPECT|ASSERT)_[A-Z0-9_]+\b")
KEYWORD_IF = re.compile(r"\bif\b(\s+constexpr\b)?\s*\(")


def blank_comments_and_literals(text):
    """The text with comments, string and character literals blanked out (line breaks kept), so
    that what stays is code and the line numbers still hold."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            # A raw string: R"delimiter( ... )delimiter"
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            j = text.find(")" + delimiter + '"', open_paren)
            j = n if j < 0 else j + len(delimiter) + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            if j < n and text[j] == c:
                j += 1  # the closing quote; an unclosed one (a digit separator, 1'000) ends at the line's end
            out.append(" " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def unbraced_assertions(text):
    """The line numbers of each `if` whose body, without braces, is a GoogleTest assertion."""
    code = blank_comments_and_literals(text)
    found = []
    for m in KEYWORD_IF.finditer(code):
        # The condition: the parenthesised text after `if`, however many lines it spans.
        depth, j = 0, m.end() - 1
        while j < len(code):
            if code[j] == "(":
                depth += 1
            elif code[j] == ")":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        start = j + 1 + len(code[j + 1:]) - len(code[j + 1:].lstrip())
        if not ASSERTION.match(code, start):
            continue
        # With an `else` of its own after the assertion's statement the `if` is not ambiguous.
        depth, k = 0, start
        while k < len(code) and not (code[k] == ";" and depth == 0):
            depth += {"(": 1, ")": -1}.get(code[k], 0)
            k += 1
        if not re.match(r"\s*else\b", code[k + 1:]):
            found.append(code.count("\n", 0, m.start()) + 1)
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    findings = []
    for folder, _, files in os.walk(os.path.join(root, "tests")):
        for name in sorted(files):
            if not name.endswith(SUFFIXES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for line in unbraced_assertions(text):
                findings.append(f"{os.path.relpath(path, root)}:{line}: a GoogleTest assertion as the body of an "
                                f"`if` without braces (GCC refuses it: -Werror=dangling-else)")
    for finding in sorted(findings):
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
