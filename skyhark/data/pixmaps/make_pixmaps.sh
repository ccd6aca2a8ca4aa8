#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Draws the monitor's four images with ImageMagick; the PNGs are kept in the
# tree so that building needs no image tools. Run again after changing one.
set -eu
cd "$(dirname "$0")"
# Lights: a lit green lamp with a highlight, and a dark grey one (15 x 15).
convert -size 15x15 xc:none -fill '#1a7f1a' -draw 'circle 7,7 7,1' \
  -fill '#4cff4c' -draw 'circle 7,7 7,2' -fill '#d8ffd8' -draw 'circle 5,5 5,4' \
  -strip PNG32:onlight.png
convert -size 15x15 xc:none -fill '#3a3a3a' -draw 'circle 7,7 7,1' \
  -fill '#6e6e6e' -draw 'circle 7,7 7,2' -fill '#9a9a9a' -draw 'circle 5,5 5,4' \
  -strip PNG32:offlight.png
# Strength bar source: 200 x 15, yellow to green in a dark frame, scaled to 2 px per percent.
convert -size 15x200 gradient:'#2fbf2f'-'#e8d21d' -rotate 90 \
  -fill none -stroke '#205020' -draw 'rectangle 0,0 199,14' -strip PNG32:statusbar.png
# About menu image: a small antenna with waves (16 x 16).
convert -size 16x16 xc:none -stroke '#204a87' -strokewidth 2 -fill none \
  -draw 'line 8,6 8,15' -draw 'arc 3,1 13,11 200,340' -strokewidth 1 \
  -draw 'arc 0,-2 16,14 205,335' -fill '#204a87' -draw 'circle 8,6 8,4' \
  -strip PNG32:about_menu.png
