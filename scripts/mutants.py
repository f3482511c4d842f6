#!/usr/bin/env python3
"""Mutant sweep: does a one-line fault in the code make a test fail?

Each mutant changes one line of a source file (the line's text, found by its content, and its
replacement), is built into the one unit program that covers the file, and that program is run.
A mutant is CAUGHT when the program fails (or runs past its time limit), SURVIVED when every test
passes, and NO-BUILD when the changed code does not compile (a list entry to mend). The file is put
back after each mutant, whatever happens, and the tree is left as it was found.

    scripts/mutants.py                     every list under scripts/mutants/
    scripts/mutants.py scripts/mutants/units.txt ...
    scripts/mutants.py --only aim_joints   the mutants whose file or note contains the text
    scripts/mutants.py --check             only checks that every entry still finds its line

The mutants are built in build/mutants: GCC, optimised, no sanitizers and no unity batches, so a
mutant recompiles one file (a header mutant, the files that include it). It is a tool for people,
not part of the test command: run it on a later commit to see which faults the tests still catch.

List format (scripts/mutants/*.txt): entries separated by blank lines, one `key: value` per line;
lines starting with '#' are comments.

    file:    game/mission/units/aim_joints.cpp      the source file, from the repository's root
    test:    units                                  the unit area (tests/unit/<area>, mr_unit_<area>)
    filter:  AimJoints*                             optional: a --gtest_filter for the run
    find:    if (e > previous) speed = -speed;      text on one line of the file (the first line
                                                    that holds it, or the `nth:` one, from 1)
    replace: speed = speed;                         what that text becomes on that line
    note:    the active swing's sign flip           what the fault means for a player
    expect:  survive <reason>                       optional: a known survivor (equivalent, or on a
                                                    path no player reaches), with its reason

The exit status is 0 when every mutant is caught or an expected survivor, 1 otherwise.
"""

import argparse
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LISTS = ROOT / "scripts" / "mutants"
BUILD = ROOT / "build" / "mutants"
KEYS = {"file", "test", "filter", "find", "replace", "note", "expect", "nth"}


class ListError(Exception):
    pass


def parse_list(path):
    """The entries of one list file, each a dict with its list file and line number."""
    entries, current = [], None
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.rstrip("\n")
        if line.startswith("#"):
            continue
        if not line.strip():
            if current:
                entries.append(current)
            current = None
            continue
        key, sep, value = line.partition(":")
        key = key.strip()
        if not sep or key not in KEYS:
            raise ListError(f"{path.name}:{number}: expected 'key: value' with a key of {sorted(KEYS)}")
        if current is None:
            current = {"list": path.name, "line": number}
        if key in current:
            raise ListError(f"{path.name}:{number}: '{key}' given twice in one entry")
        # One space after the colon is the separator; the rest is the text as it stands.
        current[key] = value[1:] if value.startswith(" ") else value
    if current:
        entries.append(current)
    for e in entries:
        for key in ("file", "test", "find", "replace"):
            if key not in e:
                raise ListError(f"{e['list']}:{e['line']}: entry has no '{key}'")
        if e["find"] == e["replace"]:
            raise ListError(f"{e['list']}:{e['line']}: 'replace' is the same as 'find'")
    return entries


def locate(entry):
    """(path, lines, index of the line to change) or a ListError."""
    path = ROOT / entry["file"]
    if not path.is_file():
        raise ListError(f"{entry['list']}:{entry['line']}: no file {entry['file']}")
    lines = path.read_text(encoding="utf-8").split("\n")
    hits = [i for i, text in enumerate(lines) if entry["find"] in text]
    nth = int(entry.get("nth", "1"))
    if len(hits) < nth:
        raise ListError(f"{entry['list']}:{entry['line']}: {entry['file']} has {len(hits)} line(s) "
                        f"holding {entry['find']!r}, the entry asks for number {nth}")
    return path, lines, hits[nth - 1]


def run(cmd, timeout=None, quiet=True):
    out = subprocess.DEVNULL if quiet else None
    try:
        return subprocess.run(cmd, cwd=ROOT, stdout=out, stderr=out, timeout=timeout,
                              start_new_session=True).returncode
    except subprocess.TimeoutExpired:
        return None


def configure(jobs):
    if (BUILD / "build.ninja").exists():
        return
    flags = "-O1 -g0 -DNDEBUG"
    cmd = ["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
           f"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO={flags}", f"-DCMAKE_C_FLAGS_RELWITHDEBINFO={flags}",
           "-DMR_UNITY_BUILD=OFF", "-DMR_TEST_PCH=ON"]
    if run(cmd) != 0:
        sys.exit("mutants: configuring build/mutants failed")


def build(targets, jobs):
    cmd = ["cmake", "--build", str(BUILD), "-j", str(jobs)]
    for t in targets:
        cmd += ["--target", t]
    return run(cmd) == 0


def test_command(entry):
    # The programs land in build/mutants/bin (the tree's runtime output folder), or at its top.
    name = f"mr_unit_{entry['test']}"
    program = BUILD / "bin" / name if (BUILD / "bin" / name).exists() else BUILD / name
    cmd = [str(program), "--gtest_brief=1"]
    if entry.get("filter"):
        cmd.append(f"--gtest_filter={entry['filter']}")
    return cmd


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lists", nargs="*", type=Path, help="list files (default: scripts/mutants/*.txt)")
    parser.add_argument("--only", help="only the mutants whose file or note contains this text")
    parser.add_argument("--check", action="store_true", help="only check that every entry finds its line")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("MR_JOBS", os.cpu_count() or 2)))
    parser.add_argument("--timeout", type=int, default=600, help="seconds a test run may take (default 600)")
    args = parser.parse_args()

    lists = args.lists or sorted(LISTS.glob("*.txt"))
    try:
        entries = [e for path in lists for e in parse_list(path.resolve())]
        for e in entries:
            locate(e)
    except ListError as error:
        sys.exit(f"mutants: {error}")
    if args.only:
        entries = [e for e in entries if args.only in e["file"] or args.only in e.get("note", "")]
    if args.check:
        print(f"mutants: {len(entries)} entries, each finds its line")
        return 0
    if not entries:
        sys.exit("mutants: no entries")

    configure(args.jobs)
    programs = sorted({f"mr_unit_{e['test']}" for e in entries})
    print(f"mutants: building {len(programs)} test program(s) in build/mutants", flush=True)
    if not build(programs, args.jobs):
        sys.exit("mutants: the unchanged tree does not build in build/mutants")
    # A program that fails unchanged would count every mutant as caught.
    for program in programs:
        entry = next(e for e in entries if f"mr_unit_{e['test']}" == program)
        filters = {e.get("filter") for e in entries if e["test"] == entry["test"]}
        for f in sorted(filters, key=lambda x: x or ""):
            if run(test_command({"test": entry["test"], "filter": f}), args.timeout) != 0:
                sys.exit(f"mutants: {program} fails unchanged (filter {f or 'none'}): mend that first")

    interrupted = False

    def on_signal(signum, frame):
        nonlocal interrupted
        interrupted = True
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, on_signal)
    results = []
    for number, e in enumerate(entries, 1):
        path, lines, index = locate(e)
        original = path.read_bytes()
        mutated = list(lines)
        mutated[index] = mutated[index].replace(e["find"], e["replace"], 1)
        start = time.time()
        try:
            path.write_text("\n".join(mutated), encoding="utf-8")
            if not build([f"mr_unit_{e['test']}"], args.jobs):
                verdict = "NO-BUILD"
            else:
                rc = run(test_command(e), args.timeout)
                verdict = "CAUGHT" if rc != 0 else "SURVIVED"
                if rc is None:
                    verdict = "CAUGHT"  # ran past its time limit: the fault hangs a test
        except KeyboardInterrupt:
            interrupted = True
            verdict = "STOPPED"
        finally:
            path.write_bytes(original)
        expected = e.get("expect", "").startswith("survive")
        if verdict == "SURVIVED" and expected:
            verdict = "EXPECTED"
        results.append((e, verdict))
        print(f"[{number}/{len(entries)}] {verdict:8} {e['file']}:{index + 1}  {e.get('note', '')}"
              f"  ({time.time() - start:.0f} s)", flush=True)
        if interrupted:
            break

    # The last mutant's file is back; rebuild so that build/mutants holds the tree as it is.
    build(programs, args.jobs)
    counts = {}
    for _, verdict in results:
        counts[verdict] = counts.get(verdict, 0) + 1
    print("mutants: " + ", ".join(f"{n} {v.lower()}" for v, n in sorted(counts.items())))
    for e, verdict in results:
        if verdict in ("SURVIVED", "NO-BUILD"):
            print(f"  {verdict}: {e['list']}:{e['line']} {e['file']}: {e['find']!r} -> {e['replace']!r}")
        elif verdict == "EXPECTED":
            print(f"  expected survivor: {e['file']}: {e['find']!r} ({e['expect'][len('survive'):].strip()})")
    bad = [v for _, v in results if v in ("SURVIVED", "NO-BUILD", "STOPPED")]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
