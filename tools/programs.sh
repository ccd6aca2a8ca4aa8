# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts that take [PROGRAM...]: sets `programs` to the
# programs named on the command line, or to every program of the suite.
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(hdfgen skyhark keysweep xfce4-seekstrip-plugin deskhop-applet)
