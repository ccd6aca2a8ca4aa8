#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# tools/build-packages.sh [--head] [OUT]
# Builds the suite's Debian packages from a clean copy of the tree into OUT
# (default build/packages) and checks them with lintian, which must find no
# error and no warning. The copy holds the files git tracks or would track,
# as they stand in the working tree; with --head, the last commit instead.
# OUT receives the .deb files, the .changes and .buildinfo, build.log and
# lintian.txt, and manifests/: PROGRAM.txt lists what `cmake --install` of
# that program's folder puts under the prefix, all.txt what the whole
# install did (paths from /, one a line, sorted), for the packages test.
# DEB_BUILD_OPTIONS from the caller is added to the script's own (noopt,
# for example, builds with -O0). Needs dpkg-dev, debhelper and lintian
# (tools/install-deps.sh) and the build dependencies in debian/control.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

from=worktree
if [ "${1:-}" = --head ]; then
  from=head
  shift
fi
out=$(realpath -m "${1:-$root/build/packages}")

for tool in dpkg-buildpackage dpkg-source dh lintian; do
  command -v "$tool" >/dev/null || {
    echo "build-packages: $tool is missing: run tools/install-deps.sh as root" >&2
    exit 1
  }
done

# One version: the project's, which the changelog's latest entry must carry.
version=$(sed -n 's/^project(desktop-suite VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
changelog_version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
if [ -z "$version" ] || [ "$version" != "$changelog_version" ]; then
  echo "build-packages: the project's version ($version) is not debian/changelog's" \
       "($changelog_version): add a changelog entry" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/build-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/desktop-suite-$version
mkdir "$src"
if [ $from = head ]; then
  git -C "$root" archive --format=tar HEAD | tar -x -C "$src"
else
  # Tracked files deleted in the working tree are left out, as a commit would.
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' file; do
       [ -e "$file" ] || [ -L "$file" ] && printf '%s\0' "$file"
     done | tar --null -T - -cf -) | tar -x -C "$src"
fi
rm -rf "$src/build"

mkdir -p "$out"
rm -rf "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out"/*.dsc "$out"/*.tar.* "$out/manifests"
log=$out/build.log
# The machine is shared: 8 compilers at most.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
start=$SECONDS
echo "build-packages: building from a copy of the $from in $src (log: $log)"
# The source package too, so that lintian checks debian/ itself.
if ! (cd "$work" && dpkg-source -b "desktop-suite-$version") >"$log" 2>&1 ||
   ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs noautodbgsym${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
        dpkg-buildpackage -us -uc -b) >>"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "build-packages: the package build failed (the whole log: $log)" >&2
  exit 1
fi
elapsed=$((SECONDS - start))

# Each program's own files, installed from the package build's tree.
set --  # programs.sh takes the program names from the arguments
. "$src/tools/programs.sh"
mkdir -p "$out/manifests"
list_files() { (cd "$1" && find . \( -type f -o -type l \) -printf '/%P\n' | LC_ALL=C sort); }
build_dir=$(echo "$src"/obj-*)
for program in "${programs[@]}"; do
  DESTDIR=$work/stage/$program cmake --install "$build_dir/$program" >/dev/null
  list_files "$work/stage/$program" >"$out/manifests/$program.txt"
done
list_files "$src/debian/tmp" >"$out/manifests/all.txt"

mv "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$work"/*.dsc "$work"/*.tar.* "$out/"
echo "build-packages: built in ${elapsed} s:"
(cd "$out" && ls -1 ./*.deb)

# --fail-on: a warning fails like an error; each one left is mended or
# overridden in debian/PACKAGE.lintian-overrides with its reason.
if ! lintian --fail-on error,warning \
       "$out"/*.dsc "$out"/*.changes >"$out/lintian.txt" 2>&1; then
  cat "$out/lintian.txt" >&2
  echo "build-packages: lintian found errors or warnings (above)" >&2
  exit 1
fi
cat "$out/lintian.txt"
echo "build-packages: lintian: no errors or warnings"
