#!/usr/bin/env python3
"""Holds the "may use" table of ARCHITECTURE.md against the includes of the sources.

Each folder is two units: its library (`folder`) and its windows (`folder windows`, the files its
CMakeLists.txt lists under GUI, with their headers). A unit's row names every other unit it
includes from; an include the row does not name is a new arrow the plan has not allowed, and a
named unit nothing includes from is a statement of the plan that is no longer true. Both fail.
Usage: layers.py <source folder>
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
FOLDERS = ["base", "decoder", "imagelist", "viewer", "exif", "fileops", "search", "overview", "widgets", "app"]


def window_files(folder):
    """The window sources of a folder: its GUI list, or all of it for app."""
    if folder == "app":
        return None  # every file of app is a window file
    cmake = (root / folder / "CMakeLists.txt").read_text()
    names = set()
    for m in re.finditer(r"\bGUI\s+([^)]*)\)", cmake):
        names.update(n.strip() for n in m.group(1).split())
    return {pathlib.Path(n).stem for n in names if n.endswith(".cpp")}


def unit_of(path):
    rel = path.relative_to(root)
    folder = rel.parts[0]
    if folder == "app":
        return "app"
    return f"{folder} windows" if rel.stem in WINDOWS[folder] else folder


def read_table():
    """The rows of the table headed `| unit | ... | may use |`: unit -> set of units."""
    text = (root / "ARCHITECTURE.md").read_text()
    rows, in_table = {}, False
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else None
        if cells and cells[0] == "unit" and cells[-1] == "may use":
            in_table = True
            continue
        if not in_table:
            continue
        if cells is None:
            break
        if set(cells[0]) <= set("-: "):
            continue
        unit = " ".join(re.findall(r"`([^`]+)`", cells[0]) + re.sub(r"`[^`]+`", "", cells[0]).split())
        rows[unit] = {name + suffix for name, suffix in re.findall(r"`([^`]+)`( windows)?", cells[-1])}
    return rows


WINDOWS = {f: window_files(f) for f in FOLDERS}
table = read_table()
errors = []
if not table:
    errors.append("ARCHITECTURE.md: no table headed '| unit | ... | may use |'")

units = set()
used = {}
include = re.compile(r'^\s*#\s*include\s+"([a-z]+)/([^"/]+)"', re.M)
for folder in FOLDERS:
    for path in sorted((root / folder).glob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        source = unit_of(path)
        units.add(source)
        for target_folder, name in include.findall(path.read_text(errors="replace")):
            if target_folder not in FOLDERS:
                continue
            target = unit_of(root / target_folder / name)
            if target == source or target == source.removesuffix(" windows"):
                continue  # a unit's own files, and the windows' own folder's library
            used.setdefault(source, {}).setdefault(target, f"{path.relative_to(root)}: {target_folder}/{name}")

for unit in sorted(units):
    if unit not in table:
        errors.append(f"ARCHITECTURE.md: no row for the unit `{unit}`")
        continue
    for target, where in sorted(used.get(unit, {}).items()):
        if target not in table[unit]:
            errors.append(f"{where}: `{unit}` may not use `{target}` (add the arrow to the table, or remove it)")
    for target in sorted(table[unit] - set(used.get(unit, {}))):
        if target in units:
            errors.append(f"ARCHITECTURE.md: `{unit}` is said to use `{target}`, but includes nothing of it")
        else:
            errors.append(f"ARCHITECTURE.md: `{unit}` names `{target}`, which is no unit")
for unit in sorted(set(table) - units):
    errors.append(f"ARCHITECTURE.md: the row `{unit}` is no unit of the sources")

for error in errors:
    print("FAIL:", error)
if errors:
    sys.exit(1)
print(f"{len(units)} units, {sum(len(t) for t in used.values())} arrows, all in the plan")
