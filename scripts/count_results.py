#!/usr/bin/env python3
"""Counts the tests of CTest JUnit files: prints "PASSED FAILED SKIPPED".

A test whose output carries GoogleTest's closing summary counts as the tests it ran (a unit program
runs as one CTest test in the sanitizer and Windows trees); any other test counts as one. A program
that ran its tests but then failed (a sanitizer report at exit, a crash after the summary) adds
one failure beside its own.
"""
import re
import sys
import xml.etree.ElementTree as ET

RAN = re.compile(r"\[==========\] (\d+) tests? from \d+ test (?:suites?|cases?) ran")
PASSED = re.compile(r"\[  PASSED  \] (\d+) tests?\.")
SKIPPED = re.compile(r"\[  SKIPPED \] (\d+) tests?[.,]")


def count(case):
    """(passed, failed, skipped) of one CTest test."""
    status = case.get("status", "")
    failed_run = status == "fail" or case.find("failure") is not None or status == "notrun"
    out = case.findtext("system-out") or ""
    ran = RAN.findall(out)
    passed = PASSED.findall(out)
    if ran and passed:
        total, good = int(ran[-1]), int(passed[-1])
        skipped = SKIPPED.findall(out)
        skip = int(skipped[-1]) if skipped else 0
        bad = total - good - skip
        if failed_run and bad == 0:
            bad = 1
        return good, bad, skip
    if status == "disabled":
        return 0, 0, 1
    return (0, 1, 0) if failed_run else (1, 0, 0)


def main(paths):
    totals = [0, 0, 0]
    for path in paths:
        for case in ET.parse(path).getroot().iter("testcase"):
            for i, n in enumerate(count(case)):
                totals[i] += n
    print(*totals)


if __name__ == "__main__":
    main(sys.argv[1:])
