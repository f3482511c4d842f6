#!/usr/bin/env python3
"""Checks that every include of ours points down: scripts/check_layers.py [ROOT]

The order is the one docs/ARCHITECTURE.md writes, read from there, never kept here:
  - the component stack, the line "game, launcher, updater  ->  update  ->  common": a component
    includes from itself and from the components right of its own group only (so `common/`
    includes nothing of ours, and the game never includes the launcher);
  - the folders of game/, the list under "Layers of the game", top to bottom: a file includes from
    its own folder (any folder below it in the tree counts as the same folder unless the list names
    it) or from a folder further down the list. Every file under game/ must be in a listed folder.

Prints one line per offending include ("file:line: includes X (...)") and exits 1; 0 when every
include points down. ROOT defaults to the repository holding this script.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_order(doc_path):
    """The component groups (top first) and the game folders (top first) written in the doc."""
    with open(doc_path, encoding="utf-8") as f:
        lines = f.read().splitlines()

    components = None
    for line in lines:
        if "->" in line and re.fullmatch(r"\s*[\w, ]+(\s*->\s*[\w, ]+)+\s*", line):
            components = [[c.strip() for c in group.split(",") if c.strip()] for group in line.split("->")]
            break
    if not components:
        raise SystemExit(f"check_layers: {doc_path}: no component stack line (a, b -> c -> d)")

    folders = []
    in_list = False
    for line in lines:
        if re.match(r"^#+\s+Layers of the game\b", line):
            in_list = True
            continue
        if in_list:
            if line.startswith("#"):
                break
            m = re.match(r"^\s*\d+\.\s+`([^`]+)`", line)
            if m:
                folders.append(m.group(1).rstrip("/") + "/")
    if not folders:
        raise SystemExit(f"check_layers: {doc_path}: no numbered list of folders under 'Layers of the game'")
    return components, folders


def component_rank(components, path):
    top = path.split("/", 1)[0]
    for rank, group in enumerate(components):
        if top in group:
            return rank, top
    return None, top


def folder_rank(folders, path):
    """Index (0 = top) of the longest listed folder holding `path`, or None."""
    best = None
    for i, folder in enumerate(folders):
        if path.startswith(folder) and (best is None or len(folder) > len(folders[best])):
            best = i
    return best


def check(root):
    components, folders = read_order(os.path.join(root, "docs", "ARCHITECTURE.md"))
    ours = {c for group in components for c in group}
    problems = []
    for top in sorted(ours):
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                problems += check_file(root, path, components, folders, ours)
    return problems


def check_file(root, path, components, folders, ours):
    problems = []
    rank, component = component_rank(components, path)
    in_game = component == "game"
    layer = folder_rank(folders, path) if in_game else None
    if in_game and layer is None:
        return [f"{path}: in no folder of the game's layer list (docs/ARCHITECTURE.md)"]
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            target_rank, target_component = component_rank(components, target)
            if target_component not in ours:
                continue  # a system or third-party header, or a file of the same folder
            where = f"{path}:{number}: includes {target}"
            if target_component != component and target_rank <= rank:
                problems.append(f"{where} ({target_component}/ is not below {component}/)")
                continue
            if in_game and target_component == "game":
                target_layer = folder_rank(folders, target)
                if target_layer is None:
                    problems.append(f"{where} (in no folder of the game's layer list)")
                elif target_layer < layer:
                    problems.append(f"{where} ({folders[target_layer]} is above {folders[layer]})")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} include(s) point up")
        return 1
    print("check_layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
