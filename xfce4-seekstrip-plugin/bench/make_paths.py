#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A locate database of generated paths for the search benchmarks.

Usage: make_paths.py ROOT TOTAL MATCHING QUERY

Writes ROOT/paths (TOTAL paths, one a line, in the folder-by-folder order of
an updatedb walk) and ROOT/matching (the MATCHING of them whose base name
holds QUERY). The matching ones exist on disk below ROOT/home, spread over
every section as a user's files might be (with hidden ones, and ones outside
every place that are dropped); the others are names only, as on a disk whose
database is larger than the part the query touches."""
import os
import sys

root, total, matching, query = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
home = os.path.join(root, "home")
outside = os.path.join(root, "outside")
PER_FOLDER = 1000

# Share of the matching paths per kind, in tenths of a percent.
KINDS = [
    ("Music", ".mp3", 250), ("Music", ".FLAC", 50), ("Videos", ".mkv", 100),
    ("Pictures", ".jpg", 200), ("Apps", ".desktop", 50), ("Docs", ".txt", 200),
    ("Folders", "/", 50), ("Music", "hidden", 50), ("outside", ".dat", 50),
]
assert sum(share for _, _, share in KINDS) == 1000

ENTRY = "[Desktop Entry]\nType=Application\nName=Bench\nExec=true\nIcon=image-x-generic\n"


def matching_paths():
    n = 0
    for folder, ext, share in KINDS:
        count = matching * share // 1000
        base = outside if folder == "outside" else os.path.join(home, folder)
        for i in range(count):
            sub = os.path.join(base, f"set{i // PER_FOLDER:03d}")
            if ext == "/":
                yield os.path.join(sub, f"{query}{n}"), "dir"
            elif ext == "hidden":
                yield os.path.join(sub, f".{query}{n}.mp3"), "file"
            else:
                yield os.path.join(sub, f"{query}{n}{ext}"), "entry" if ext == ".desktop" else "file"
            n += 1
    # Rounding leaves a few over: plain files at home.
    while n < matching:
        yield os.path.join(home, "Docs", "rest", f"{query}{n}.txt"), "file"
        n += 1


os.makedirs(root, exist_ok=True)
hits = list(matching_paths())
for path, kind in hits:
    if kind == "dir":
        os.makedirs(path, exist_ok=True)
        continue
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        if kind == "entry":
            f.write(ENTRY)

# The rest: names in folders of their own, none holding the query.
others = []
exts = [".mp3", ".jpg", ".txt", ".c", ".h", ".png", "", ".desktop", ".ogg", ".html"]
for i in range(total - matching):
    others.append(os.path.join(root, "library", f"shelf{i // PER_FOLDER:04d}", f"item{i}{exts[i % len(exts)]}"))

with open(os.path.join(root, "paths"), "w") as f:
    for path in sorted(others + [p for p, _ in hits]):
        f.write(path + "\n")
with open(os.path.join(root, "matching"), "w") as f:
    for path, _ in hits:
        f.write(path + "\n")
