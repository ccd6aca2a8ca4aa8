#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""make_shared_schemas.py DIRS SCHEMAS > FILE

Writes a GConf entry file for `gconftool-2 --load`: DIRS directories
/shared/dNNN with two keys each, both naming schemas of the one directory
/schemas/shared, which holds SCHEMAS schemas (the first key's exists, the
second's does not), so the analysis meets one large schema directory named
from every examined directory.
"""
import sys


def main():
    dirs, schemas = (int(arg) for arg in sys.argv[1:3])
    out = sys.stdout
    out.write('<gconfentryfile>\n  <entrylist base="/">\n')
    for s in range(schemas):
        out.write(f"    <entry><key>/schemas/shared/s{s:05d}</key><value><schema><type>int</type>"
                  f"<locale name=\"C\"><short>s</short></locale></schema></value></entry>\n")
    for d in range(dirs):
        out.write(f"    <entry><key>/shared/d{d:03d}/a</key><schema_key>/schemas/shared/s{d:05d}</schema_key>"
                  f"<value><int>1</int></value></entry>\n")
        out.write(f"    <entry><key>/shared/d{d:03d}/b</key><schema_key>/schemas/shared/missing{d:03d}</schema_key>"
                  f"<value><int>2</int></value></entry>\n")
    out.write("  </entrylist>\n</gconfentryfile>\n")


if __name__ == "__main__":
    main()
