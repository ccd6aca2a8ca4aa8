#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes skyhark's manufacturer file from the IEEE MA-L registry.

usage: make_manuf.py REGISTRY OUTPUT

REGISTRY is Debian's ieee-data copy of the registry, oui.csv or oui.txt.
OUTPUT gets one line per OUI in the form the program reads: the prefix as
lower-case "xx:xx:xx", a tab, the organisation name. Each line fits in the
program's 79-character line (names are cut at a character boundary, so the
file stays valid UTF-8); white space inside a name, tabs included, becomes
one blank. Lines are ordered by OUI; where the registry names an OUI more
than once, the first name it gives is kept.
"""
import csv
import os
import re
import sys

MAX_LINE = 79                 # bytes the program reads of a line
PREFIX = len("00:00:00\t")
MAX_NAME = MAX_LINE - PREFIX  # bytes left for the name

TXT_LINE = re.compile(r"^\s*([0-9A-Fa-f]{2})-([0-9A-Fa-f]{2})-([0-9A-Fa-f]{2})\s+\(hex\)\s*(.*)$")


def read_csv(path):
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        rows = csv.reader(f)
        header = next(rows, None)
        if not header or "Assignment" not in header or "Organization Name" not in header:
            sys.exit(f"make_manuf: {path}: not an IEEE registry CSV")
        assignment = header.index("Assignment")
        name = header.index("Organization Name")
        for row in rows:
            if len(row) > max(assignment, name):
                yield row[assignment], row[name]


def read_txt(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = TXT_LINE.match(line)
            if match:
                yield "".join(match.group(1, 2, 3)), match.group(4)


def clean_name(name):
    name = " ".join(name.split())
    encoded = name.encode("utf-8")
    if len(encoded) > MAX_NAME:
        # Cut at a character boundary and drop a blank left at the end.
        name = encoded[:MAX_NAME].decode("utf-8", errors="ignore").rstrip()
    return name


def main(argv):
    if len(argv) != 3:
        sys.exit("usage: make_manuf.py REGISTRY OUTPUT")
    source, output = argv[1], argv[2]
    reader = read_csv if source.endswith(".csv") else read_txt

    names = {}
    for assignment, name in reader(source):
        assignment = assignment.strip().lower()
        if not re.fullmatch(r"[0-9a-f]{6}", assignment):
            continue
        name = clean_name(name)
        if name and assignment not in names:
            names[assignment] = name
    if not names:
        sys.exit(f"make_manuf: {source}: no assignments found")

    lines = [
        "# skyhark manufacturer file: OUI prefix, a tab, the organisation.",
        f"# Generated from {os.path.basename(source)} of the IEEE MA-L registry",
        "# (Debian package ieee-data) by skyhark/data/make_manuf.py.",
        f"# {len(names)} prefixes.",
    ]
    for oui in sorted(names):
        lines.append(f"{oui[0:2]}:{oui[2:4]}:{oui[4:6]}\t{names[oui]}")
    for line in lines:
        assert len(line.encode("utf-8")) <= MAX_LINE, line

    temporary = output + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(temporary, output)


if __name__ == "__main__":
    main(sys.argv)
