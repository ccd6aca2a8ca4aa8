#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The one list of Debian 12 packages the suite needs to build, test, demonstrate
# and benchmark. Installs only what is missing; safe to run again.
# --bench adds what only the benchmarks use (tools/bench.sh passes it).
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev gettext
  # libraries
  libglib2.0-dev libgtk2.0-dev libgconf2-dev libavahi-client-dev libavahi-glib-dev
  libxfce4util-dev libx11-dev
  # what one program alone needs goes on its own line
  # hdfgen:
  # skyhark: strace, which fails a bind and reads in its set-up tests
  strace
  # keysweep: libxml2 for reading backups; the German locale its tests make with localedef
  libxml2-dev locales
  # xfce4-seekstrip-plugin:
  # deskhop-applet: cairo for drawing its pixmaps at build time
  libcairo2-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev time valgrind
  # deskhop-applet's menu benchmark clicks its tray icon through XTest
  libxtst-dev
  # real components the tests start
  gconf2 gconf-service dbus dbus-x11 avahi-daemon avahi-utils plocate
  net-tools iproute2 util-linux xvfb xdotool x11-utils imagemagick
  shared-mime-info hicolor-icon-theme adwaita-icon-theme fonts-dejavu-core
  desktop-file-utils
  # a real notification area: the Xfce panel with its settings daemon (with-xfce-panel)
  xfce4-panel xfconf
  # reading windows over the accessibility bus
  at-spi2-core libatk-adaptor libgail-common python3 python3-pyatspi python3-scapy
  # data
  ieee-data
  # Debian packages (tools/build-packages.sh and the packages test)
  dpkg-dev debhelper lintian fakeroot man-db
  # the bare Debian 12 root the packages test installs them into
  mmdebstrap
)

# The peers the benchmarks measure against; the tests never need them.
bench_packages=(
  hyperfine
  # skyhark: the reference of the capture benchmark
  tshark
)
if [ "${1:-}" = --bench ]; then
  packages+=("${bench_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run this script as root to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
