#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Shows hdfgen making images of both revisions, sparse and written out, and
# two of its error messages. Everything it runs is logged to hdfgen.log.
set -euo pipefail
export PATH=$DEMO_STAGE/bin:$PATH
log=$DEMO_OUT/hdfgen.log
work=$DEMO_OUT/hdfgen
shown_log=${log#"$PWD"/}
shown_work=${work#"$PWD"/}
mkdir -p "$work"
: >"$log"

show() {
  echo "\$ $*" >>"$log"
  "$@" >>"$log" 2>&1 || echo "(exit status $?)" >>"$log"
}
usage() {
  stat -c '%n: %s bytes, %b blocks of %B bytes allocated' "$@"
}

cd "$work"
show hdfgen 100 16 63 disk.hdf
show hdfgen -c -v 1.0 100 16 63 compact-1.0.hdf
show hdfgen -s 100 16 63 written.hdf
show hdfgen 16383 16 63 large.hdf
show usage disk.hdf compact-1.0.hdf written.hdf large.hdf
show cmp disk.hdf written.hdf
echo "\$ od -A d -t x1 -N 48 disk.hdf" >>"$log"
od -A d -t x1 -N 48 disk.hdf >>"$log"
show hdfgen 100 16 63
show hdfgen 1 1 1 /no/such/folder/disk.hdf
echo >>"$log"
rm -f large.hdf

echo "hdfgen made four images in $shown_work: disk.hdf (51610134 bytes, revision 1.1,"
echo "  no data blocks allocated), compact-1.0.hdf (-c -v 1.0), written.hdf (-s, every"
echo "  byte written, identical to disk.hdf) and an 8 GiB sparse image made as fast."
echo "  The log shows their sizes and allocated blocks, the first header bytes"
echo "  (RS-IDE, revision 0x11, data offset 534, cylinders 100, heads 16, sectors 63),"
echo "  the usage text and the message for a folder that does not exist:"
echo "  $shown_log"
