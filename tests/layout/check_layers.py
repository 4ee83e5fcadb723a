#!/usr/bin/env python3
"""The folders of src/ in layers: a file includes headers of its own folder
and of the folders below it, never of a folder above it. Run with the src
folder; exits 1 and names each upward include it finds."""
import os
import re
import sys

# Bottom to top. A sub-folder (playback/audio) stands just above its parent.
LAYERS = ["core", "store", "rows", "playback", "playback/audio", "settings", "scheduler",
          "lists", "editors", "engine", "ui", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def main(src):
    where = {}
    files = []
    for folder, _, names in os.walk(src):
        rel = os.path.relpath(folder, src)
        for name in names:
            if name.endswith((".h", ".cpp")):
                where.setdefault(name, []).append(rel)
                files.append((rel, os.path.join(folder, name)))
    problems = []
    for rel, path in files:
        if rel not in LAYERS:
            problems.append(f"{path}: the folder {rel} has no place among the layers")
            continue
        with open(path, encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = os.path.basename(match.group(1))
                homes = where.get(header, [])
                if len(homes) > 1:
                    problems.append(f"{path}:{number}: {header} is in more than one folder: {homes}")
                for home in homes:
                    if home != rel and LAYERS.index(home) > LAYERS.index(rel):
                        problems.append(f"{path}:{number}: {rel} includes {home}/{header}, a folder above it")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"{len(files)} files in {len(LAYERS)} layers, no include runs upward")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")))
