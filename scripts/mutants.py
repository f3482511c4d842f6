#!/usr/bin/env python3
"""Mutant sweep: does a one-line fault in the code make a test fail?

Each mutant changes one line of a source file (the line's text, found by its content, and its
replacement), is built into the unit programs its entry names, and those programs are run. A
mutant is CAUGHT when one of them fails (or runs past its time limit), SURVIVED when every test
passes, and NO-BUILD when the changed code does not compile (a list entry to mend). A mutant that
its named programs let pass is then tried on every other unit program that links its file (a
fault in code that several programs run may be caught only by another): when one of those fails,
the mutant is CAUGHT, and the line names the program to add to the entry. The file is put back
after each mutant, whatever happens, and the tree is left as it was found.

    scripts/mutants.py                     every list under scripts/mutants/
    scripts/mutants.py scripts/mutants/units.txt ...
    scripts/mutants.py --only aim_joints   the mutants whose file or note contains the text
    scripts/mutants.py --check             only checks that every entry still finds its line
    scripts/mutants.py --named-only        a survivor is not tried on the other programs

The mutants are built in build/mutants: GCC, optimised, no sanitizers, the components' sources
compiled alone, so a mutant recompiles one file (a header mutant, the files that include it), and
the test programs in batches as every other tree builds them. The Windows programs an entry
names (for the Windows-only code) are built in build/windows, the tree scripts/build.sh makes, and
run under Wine; building one builds the programs it starts beside itself too (tests/CMakeLists.txt,
MR_WIN_TEST_PROGRAM_NEEDS). It is a tool for people, not part of the test command: run it on a later commit
to see which faults the tests still catch.

List format (scripts/mutants/*.txt): entries separated by blank lines, one `key: value` per line;
lines starting with '#' are comments.

    file:    game/mission/units/aim_joints.cpp      the source file, from the repository's root
    test:    units                                  the unit area (tests/unit/<area>, mr_unit_<area>),
                                                    or several separated by blanks: each is run;
                                                    win:<area> is the Windows unit program
                                                    (tests/win/<area>, mr_win_<area>), built in
                                                    build/windows and run under Wine
    filter:  AimJoints*                             optional: a --gtest_filter for the runs
    find:    if (e > previous) speed = -speed;      text on one line of the file (the first line
                                                    that holds it, or the `nth:` one, from 1)
    replace: speed = speed;                         what that text becomes on that line
    note:    the active swing's sign flip           what the fault means for a player
    expect:  survive <reason>                       optional: a known survivor (equivalent, or on a
                                                    path no player reaches), with its reason

The exit status is 0 when every mutant is caught or an expected survivor, 1 otherwise.
"""

import argparse
import concurrent.futures
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LISTS = ROOT / "scripts" / "mutants"
BUILD = ROOT / "build" / "mutants"
WIN_BUILD = ROOT / "build" / "windows"
WIN_PREFIX = "mr_win_"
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


def run(cmd, timeout=None, quiet=True, env=None):
    # In a session of its own, ended whole on a time limit or a stop: a build's compilers are
    # grandchildren, and a compile of a mutant that finished after its file was put back would
    # leave an object newer than the source, which the next build would take as up to date.
    out = subprocess.DEVNULL if quiet else None
    with subprocess.Popen(cmd, cwd=ROOT, stdout=out, stderr=out, env=env, start_new_session=True) as p:
        try:
            return p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            end_group(p)
            return None
        except BaseException:
            end_group(p)
            raise


def end_group(p):
    try:
        os.killpg(p.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    p.wait()
    # Until every process of the group is gone, so that none writes after the file is put back.
    deadline = time.time() + 10
    while time.time() < deadline:
        try:
            os.killpg(p.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)


def configure(jobs):
    # Configured every time (quick when nothing changed), so that a tree made with other settings
    # takes these.
    flags = "-O1 -g0 -DNDEBUG"
    cmd = ["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
           f"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO={flags}", f"-DCMAKE_C_FLAGS_RELWITHDEBINFO={flags}",
           "-DMR_UNITY_BUILD=ON", "-DMR_UNITY_LIBRARIES=OFF", "-DMR_TEST_PCH=ON"]
    if run(cmd) != 0:
        sys.exit("mutants: configuring build/mutants failed")


def build(targets, jobs, fresh=False):
    # fresh: while a mutant is in the tree and once its file is back, the compiler cache is written
    # but never read. An object it held for one text of a file was seen returned for another (a
    # mutant built as the unchanged code and read as a survivor), and a wrong object kept there
    # would mislead every tree that shares the cache.
    env = {**os.environ, "CCACHE_RECACHE": "1"} if fresh else None
    for tree, chosen in ((BUILD, [t for t in targets if not is_windows(t)]),
                         (WIN_BUILD, [t for t in targets if is_windows(t)])):
        if not chosen:
            continue
        if tree == WIN_BUILD and not (WIN_BUILD / "build.ninja").exists():
            # Configured the way the test command's tree is.
            cmd = ["bash", str(ROOT / "scripts" / "build.sh"), "windows"] + chosen
            if run(cmd, env={**(env or os.environ), "MR_SKIP_DEPS": "1", "MR_JOBS": str(jobs)}) != 0:
                return False
            continue
        cmd = ["cmake", "--build", str(tree), "-j", str(jobs)]
        for t in chosen:
            cmd += ["--target", t]
        if run(cmd, env=env) != 0:
            return False
    return True


def is_windows(program):
    return program.startswith(WIN_PREFIX)


def areas(entry):
    """The unit areas an entry names."""
    return entry["test"].replace(",", " ").split()


def program_name(area):
    return WIN_PREFIX + area[len("win:"):] if area.startswith("win:") else f"mr_unit_{area}"


def program_path(name):
    if is_windows(name):
        return WIN_BUILD / "bin" / (name + ".exe")
    # The programs land in build/mutants/bin (the tree's runtime output folder), or at its top.
    return BUILD / "bin" / name if (BUILD / "bin" / name).exists() else BUILD / name


def test_command(program, test_filter=None):
    cmd = [str(program_path(program)), "--gtest_brief=1"]
    if is_windows(program):
        cmd = [str(ROOT / "tests" / "wine" / "wine-run.sh"), "--own-output"] + cmd
    if test_filter:
        cmd.append(f"--gtest_filter={test_filter}")
    return cmd


def ninja_query(target):
    """The outputs that take `target` as an input, from the build graph."""
    out = subprocess.run(["ninja", "-C", str(BUILD), "-t", "query", target], cwd=ROOT,
                         capture_output=True, text=True)
    if out.returncode != 0:
        return []
    outputs, on = [], False
    for line in out.stdout.splitlines():
        if line.strip() == "outputs:":
            on = True
        elif on and line.startswith("    "):
            outputs.append(line.strip())
        elif on:
            on = False
    return outputs


def programs_linking(source):
    """Every unit program whose link takes in the object of `source` (a .cpp file), directly or
    through the libraries built from it; none for a header (its objects are many)."""
    if not source.endswith((".cpp", ".cc")):
        return set()
    targets = subprocess.run(["ninja", "-C", str(BUILD), "-t", "targets", "all"], cwd=ROOT,
                             capture_output=True, text=True).stdout
    suffix = "/" + source + ".o"
    pending = [line.split(":")[0] for line in targets.splitlines() if line.split(":")[0].endswith(suffix)]
    seen, programs = set(pending), set()
    while pending:
        for out in ninja_query(pending.pop()):
            name = Path(out).name
            if name.startswith("mr_unit_"):
                programs.add(name)
            elif out not in seen and (out.endswith((".a", ".so")) or ".dir/" not in out):
                seen.add(out)
                pending.append(out)
    return programs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lists", nargs="*", type=Path, help="list files (default: scripts/mutants/*.txt)")
    parser.add_argument("--only", help="only the mutants whose file or note contains this text")
    parser.add_argument("--check", action="store_true", help="only check that every entry finds its line")
    parser.add_argument("--named-only", action="store_true",
                        help="do not try a survivor on the other programs that link its file")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("MR_JOBS", os.cpu_count() or 2)))
    parser.add_argument("--timeout", type=int, default=600, help="seconds a test run may take (default 600)")
    args = parser.parse_args()

    lists = args.lists or sorted(LISTS.glob("*.txt"))
    try:
        entries = [e for path in lists for e in parse_list(path.resolve())]
    except ListError as error:
        sys.exit(f"mutants: {error}")
    # Every entry that lost its line is named at once, so a change of many files is mended in one go.
    lost = []
    for e in entries:
        try:
            locate(e)
        except ListError as error:
            lost.append(f"mutants: {error}")
    if lost:
        sys.exit("\n".join(lost))
    if args.only:
        entries = [e for e in entries if args.only in e["file"] or args.only in e.get("note", "")]
    if args.check:
        print(f"mutants: {len(entries)} entries, each finds its line")
        return 0
    if not entries:
        sys.exit("mutants: no entries")

    configure(args.jobs)
    named = lambda e: [program_name(a) for a in areas(e)]
    programs = sorted({p for e in entries for p in named(e)})
    print(f"mutants: building {len(programs)} test program(s)", flush=True)
    if not build(programs, args.jobs):
        sys.exit("mutants: the unchanged tree does not build in build/mutants")
    # A program that fails unchanged would count every mutant as caught.
    for program in programs:
        filters = {e.get("filter") for e in entries if program in named(e)}
        for f in sorted(filters, key=lambda x: x or ""):
            if run(test_command(program, f), args.timeout) != 0:
                sys.exit(f"mutants: {program} fails unchanged (filter {f or 'none'}): mend that first")
    def run_all(commands):
        # Side by side, as many as the jobs: the programs keep their files apart, as under CTest.
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            return list(pool.map(lambda cmd: run(cmd, args.timeout), commands))

    # The other programs a survivor is tried on: built and seen passing unchanged once each, when
    # first needed (with the file put back).
    passes_unchanged = {}

    def unchanged_pass(candidates):
        todo = [p for p in candidates if p not in passes_unchanged]
        if todo:
            built = build(todo, args.jobs, fresh=True)
            codes = run_all([test_command(p) for p in todo]) if built else [1] * len(todo)
            for p, code in zip(todo, codes):
                passes_unchanged[p] = code == 0
                if not passes_unchanged[p]:
                    print(f"mutants: {p} does not build or fails unchanged: not used to try survivors")
        return sorted(p for p in candidates if passes_unchanged[p])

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
        elsewhere = []

        def caught_by(candidates, test_filter):
            # A run past its time limit (None) counts as caught: the fault hangs a test.
            codes = run_all([test_command(p, test_filter) for p in candidates])
            return [p for p, code in zip(candidates, codes) if code != 0]

        try:
            path.write_text("\n".join(mutated), encoding="utf-8")
            if not build(named(e), args.jobs, fresh=True):
                verdict = "NO-BUILD"
            else:
                verdict = "CAUGHT" if caught_by(named(e), e.get("filter")) else "SURVIVED"
            if verdict == "SURVIVED" and not args.named_only:
                others = sorted(programs_linking(e["file"]) - set(named(e)))
                if others:
                    path.write_bytes(original)
                    others = unchanged_pass(others)
                    path.write_text("\n".join(mutated), encoding="utf-8")
                if others and build(others, args.jobs, fresh=True):
                    elsewhere = caught_by(others, None)
                    if elsewhere:
                        verdict = "CAUGHT"
        except KeyboardInterrupt:
            interrupted = True
            verdict = "STOPPED"
        finally:
            path.write_bytes(original)
        expected = e.get("expect", "").startswith("survive")
        if verdict == "SURVIVED" and expected:
            verdict = "EXPECTED"
        results.append((e, verdict, elsewhere))
        by = f"  (by {', '.join(elsewhere)}, which the entry does not name)" if elsewhere else ""
        print(f"[{number}/{len(entries)}] {verdict:8} {e['file']}:{index + 1}  {e.get('note', '')}{by}"
              f"  ({time.time() - start:.0f} s)", flush=True)
        if interrupted:
            break

    # The last mutant's file is back; rebuild so that build/mutants holds the tree as it is.
    build(programs + sorted(passes_unchanged), args.jobs, fresh=True)
    counts = {}
    for _, verdict, _ in results:
        counts[verdict] = counts.get(verdict, 0) + 1
    print("mutants: " + ", ".join(f"{n} {v.lower()}" for v, n in sorted(counts.items())))
    for e, verdict, elsewhere in results:
        if verdict in ("SURVIVED", "NO-BUILD"):
            print(f"  {verdict}: {e['list']}:{e['line']} {e['file']}: {e['find']!r} -> {e['replace']!r}")
        elif verdict == "EXPECTED":
            print(f"  expected survivor: {e['file']}: {e['find']!r} ({e['expect'][len('survive'):].strip()})")
        elif elsewhere:
            print(f"  caught by a program the entry does not name: {e['list']}:{e['line']} "
                  f"(test: {e['test']}; caught by {', '.join(elsewhere)})")
    bad = [v for _, v, _ in results if v in ("SURVIVED", "NO-BUILD", "STOPPED")]
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
