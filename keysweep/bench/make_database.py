#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""make_database.py TOPS SUBDIRS KEYS > FILE

Writes a GConf entry file for `gconftool-2 --load`: TOPS top-level
directories with SUBDIRS directories each (TOPS x (1 + SUBDIRS) directories),
KEYS keys in every one of them. Of every ten keys the first names no schema,
the second names a schema that does not exist and the other eight have a
schema of their own, so a fifth of the keys are cleanable. The schemas lie below /schemas, which the analysis
never examines.
"""
import sys
from xml.sax.saxutils import escape

TYPES = [
    ("int", lambda n: f"<int>{n}</int>"),
    ("string", lambda n: f"<string>value {n}</string>"),
    ("bool", lambda n: f"<bool>{'true' if n % 2 else 'false'}</bool>"),
    ("float", lambda n: f"<float>{n}.5</float>"),
]


def value_xml(n):
    return TYPES[n % len(TYPES)][1](n)


def directories(tops, subdirs):
    for t in range(tops):
        top = f"/bench{t:03d}"
        yield top
        for s in range(subdirs):
            yield f"{top}/dir{s:03d}"


def main():
    tops, subdirs, keys = (int(arg) for arg in sys.argv[1:4])
    out = sys.stdout
    out.write('<gconfentryfile>\n  <entrylist base="/">\n')
    n = 0
    for directory in directories(tops, subdirs):
        for k in range(keys):
            key = f"{directory}/key{k:02d}"
            schema = "/schemas" + key
            kind = k % 10
            out.write(f"    <entry><key>{escape(key)}</key>")
            if kind == 1:
                out.write(f"<schema_key>/schemas/removed{escape(key)}</schema_key>")
            elif kind >= 2:
                out.write(f"<schema_key>{escape(schema)}</schema_key>")
            out.write(f"<value>{value_xml(n)}</value></entry>\n")
            if kind >= 2:
                type_name = TYPES[n % len(TYPES)][0]
                out.write(
                    f"    <entry><key>{escape(schema)}</key><value><schema>"
                    f"<type>{type_name}</type><locale name=\"C\"><default_value>"
                    f"<value>{value_xml(n)}</value></default_value>"
                    f"<short>Key {n}</short><long></long></locale></schema></value></entry>\n"
                )
            n += 1
    out.write("  </entrylist>\n</gconfentryfile>\n")


if __name__ == "__main__":
    main()
