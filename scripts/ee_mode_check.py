#!/usr/bin/env python3
"""Lists plain mode-dependent float instructions in functions that make an EeFpuScope.

usage: scripts/ee_mode_check.py BUILD_DIR [--all] [PATH_PART...]

The compiler may move register arithmetic across the asm statements that switch MXCSR, so inside
an EeFpuScope every operation whose result depends on the rounding or denormal mode has to be an
asm statement of its own (game/machine/ee_float.hpp). This check compiles, with the build tree's own
commands (compile_commands.json), every translation unit that can contain a scope (its source, a
unity batch's sources or a project header they include names EeFpuScope) to assembly, and reads
the listing as the compiler left it after inlining and scheduling: a function whose code holds the
scope's switches (marked "EeFpuScope" in their asm text) must hold no rounding, denormal-reading
or converting SSE instruction outside the asm statements (#APP .. #NO_APP). Each one found is
printed with its source line; the exit status is 1 when there is one.

With --all every translation unit of the tree is compiled, not only those that name the scope;
with PATH_PART arguments only the units whose file name or text (a unity batch lists its sources)
holds one of them.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# SSE instructions whose result depends on MXCSR's rounding bits or on DAZ/FTZ. Truncating
# conversions to integers (cvtt*), comparisons, min/max, logic and moves are left out.
MODE_DEPENDENT = re.compile(
    r"^(?:v?(?:add|sub|mul|div|sqrt)(?:ss|sd|ps|pd)"
    r"|v?cvt(?:si2ss|si2sd|ss2sd|sd2ss|ps2pd|pd2ps|dq2ps|ps2dq|pd2dq|ss2si|sd2si)[lq]?"
    r"|v?(?:rcp|rsqrt)(?:ss|ps))$")
# cvtsi2sd from a 32-bit integer is exact in every mode.
EXACT = {"cvtsi2sdl", "cvtsi2sd"}
SCOPE_MARK = "EeFpuScope"
SCOPE_CTOR = re.compile(r"\b_ZN2mr10EeFpuScopeC[12]Ev\b")
SCOPE_DTOR = re.compile(r"\b_ZN2mr10EeFpuScopeD[12]Ev\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def project_texts(path, root, seen):
    """The text of path and of every project file it includes, once each."""
    if path in seen or not os.path.isfile(path):
        return []
    seen.add(path)
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    texts = [text]
    for name in INCLUDE.findall(text):
        for base in (os.path.dirname(path), root):
            candidate = os.path.normpath(os.path.join(base, name))
            if candidate.startswith(root) and os.path.isfile(candidate):
                texts += project_texts(candidate, root, seen)
                break
    return texts


def names_scope(path, root):
    return any(SCOPE_MARK in t for t in project_texts(path, root, set()))


def assembly_of(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD") or a.startswith("-MF") or a.startswith("-MT"):
            if a in ("-MF", "-MT"):
                skip = True
            continue
        if a.startswith("-g"):
            continue
        out.append(a)
    # Line tables for the .loc directives; no sanitizer runtime is needed for an assembly listing.
    out += ["-g1", "-S", "-o", "-"]
    run = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"{entry['file']}: {run.stderr.strip()[:2000]}")
    return run.stdout


FUNC_ELF = re.compile(r"^\s*\.type\s+([^,\s]+),\s*@function")
FUNC_COFF = re.compile(r"^\s*\.def\s+([^;\s]+);.*\.type\s+32;")
LABEL = re.compile(r"^([^\s:#]+):")
FILE = re.compile(r'^\s*\.file\s+(\d+)\s+"([^"]*)"(?:\s+"([^"]*)")?')
LOC = re.compile(r"^\s*\.loc\s+(\d+)\s+(\d+)")


def findings(asm):
    """(function, [(instruction, where)]) for each function with a scope and plain operations."""
    lines = asm.splitlines()
    functions = set()
    for line in lines:
        m = FUNC_ELF.match(line) or FUNC_COFF.match(line)
        if m:
            functions.add(m.group(1))
    files = {}
    result = {}
    depth = {}  # functions that call the scope's constructor: scopes open at this point
    current = None
    in_asm = False
    where = "?"
    for line in lines:
        m = FILE.match(line)
        if m:
            name = m.group(3) if m.group(3) else m.group(2)
            if m.group(3):
                name = os.path.join(m.group(2), m.group(3))
            files[m.group(1)] = name
            continue
        m = LABEL.match(line)
        if m and m.group(1) in functions:
            label = m.group(1)
            # GCC's split-off cold part belongs to its function.
            current = re.sub(r"\.cold(\.\d+)?$", "", label)
            result.setdefault(current, [False, []])
            continue
        stripped = line.strip()
        if stripped.startswith("#APP") or stripped.startswith("APP"):
            in_asm = True
            continue
        if stripped.startswith("#NO_APP") or stripped.startswith("NO_APP"):
            in_asm = False
            continue
        if current is None:
            continue
        m = LOC.match(line)
        if m:
            where = f"{files.get(m.group(1), '?')}:{m.group(2)}"
            continue
        if in_asm:
            if SCOPE_MARK in line:
                result[current][0] = True
            continue
        if not stripped or stripped.startswith((".", "#")):
            continue
        mnemonic = stripped.split()[0]
        # Unoptimised code calls the scope's constructor and destructor instead of holding their
        # asm statements, and keeps every statement where it is written: there only what lies
        # between the calls runs in the scope.
        if mnemonic.startswith("call") and SCOPE_CTOR.search(stripped):
            result[current][0] = True
            depth[current] = depth.get(current, 0) + 1
            continue
        if mnemonic.startswith("call") and SCOPE_DTOR.search(stripped):
            depth[current] = max(depth.get(current, 0) - 1, 0)
            continue
        if MODE_DEPENDENT.match(mnemonic) and mnemonic not in EXACT:
            result[current][1].append((stripped.split("#")[0].strip(), where, depth.get(current, 0) > 0))
    found = []
    for f, (scope, ops) in sorted(result.items()):
        if f in depth:  # unoptimised: the operations between the calls
            ops = [op for op in ops if op[2]]
        if scope and ops:
            found.append((f, [(op, where) for op, where, _ in ops]))
    return found, sum(1 for scope, _ in result.values() if scope)


def demangle(names):
    try:
        run = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
        return run.stdout.splitlines()
    except OSError:
        return names


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    check_all = "--all" in sys.argv[2:]
    only = [a for a in sys.argv[2:] if not a.startswith("--")]
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    def wanted(entry):
        path = os.path.abspath(os.path.join(entry["directory"], entry["file"]))
        if only:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = path + f.read()
            if not any(o in text for o in only):
                return False
        return check_all or names_scope(path, root)

    chosen = [e for e in entries if wanted(e)]
    jobs = int(os.environ.get("MR_JOBS", "3"))
    bad = 0
    scopes = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for entry, asm in zip(chosen, pool.map(assembly_of, chosen)):
            found, n = findings(asm)
            scopes += n
            for (name, ops), pretty in zip(found, demangle([f for f, _ in found])):
                bad += len(ops)
                print(f"{os.path.relpath(entry['file'], root)}: {pretty}")
                for op, where in ops:
                    print(f"    {op:40s} {os.path.relpath(where, root) if where != '?' else where}")
    print(f"{len(chosen)} translation units, {scopes} functions with a scope, "
          f"{bad} plain mode-dependent instructions in them")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
