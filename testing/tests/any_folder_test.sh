#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# any_folder_test.sh CTEST: the tests that run a program as another user pass
# from a checkout whose parent folder only its owner may enter (root's home
# is 0700 on Debian). They run again, with this build, in a mount namespace
# where that parent is a 0700 folder holding the same entries, so that
# nothing is built twice and nothing outside the namespace changes.

# The tests that switch user; a name that no longer matches fails the test.
AS_OTHER_USER_TESTS='^(skyhark\.(program|config\..*)|deskhop-applet\.applet\.AppletTest\.AMenuOfManyProfilesShowsWhereNoThreadCanStart)$'

if [ "${1-}" = --in-namespace ]; then
  # Here in the new namespace: the folder to close, the build tree, the command.
  private=$2 build=$3
  shift 3
  shopt -s dotglob nullglob
  # The subshell works from the folder as it is on disk while the cover is
  # laid over its path; the mounts hold for the whole namespace. Paths are
  # taken as given (--no-canonicalize): resolved by name they would lead
  # into the cover.
  if ! (cd "$private" &&
        mount -t tmpfs -o mode=0700 any-folder "$private" &&
        for entry in *; do
          # An entry that others removed meanwhile is left out.
          if [ -L "$entry" ]; then
            cp -P -- "$entry" "$private/$entry"
          elif [ -d "$entry" ]; then
            mkdir -- "$private/$entry" &&
              mount --no-canonicalize --rbind -- "$entry" "$private/$entry"
          else
            touch -- "$private/$entry" &&
              mount --no-canonicalize --bind -- "$entry" "$private/$entry"
          fi || [ ! -e "$entry" ] || exit
        done &&
        # The inner ctest's logs stay in the namespace, away from the outer run's.
        mount -t tmpfs any-folder-logs "$build/Testing"); then
    echo "any_folder_test: cannot close $private in a namespace" >&2
    exit 125
  fi
  # As the owner of a private folder may well have it.
  umask 077
  exec "$@"
fi

. "$SUITE_TESTING/lib.sh"
ctest=$1
source=$(realpath -e "$SUITE_SOURCE") build=$(realpath -e "$SUITE_BUILD")
# The checkout's parent, or the build tree's when the build lies elsewhere;
# a tree right under / or in the temporary folder is closed itself, since
# those folders are never closed on a real machine.
tree=$source
case $build/ in "$source"/*) ;; *) tree=$build ;; esac
private=$(dirname "$tree")
case $(realpath -e "${TMPDIR:-/tmp}")/ in "${private%/}"/*) private=$tree ;; esac
mkdir -p "$build/Testing"
in_namespace() { unshare --mount --propagation private -- "$0" --in-namespace "$private" "$build" "$@"; }

# The folder is closed: the user cannot enter it, root still sees the tree.
entered=$(in_namespace setpriv --reuid=65534 --regid=65534 --clear-groups -- \
  sh -c 'if [ -x "$1" ]; then echo entered; else echo refused; fi' sh "$private")
check_eq "nobody cannot enter $private" refused "$entered"
check_eq "the closed folder's mode" 700 "$(in_namespace stat -c %a "$private")"
check_eq "the tree is still there" "$(ls -A "$tree")" "$(in_namespace ls -A "$tree")"

# The stage is installed already (the suite's fixture), so it is not run again.
check in_namespace "$ctest" --test-dir "$build" -R "$AS_OTHER_USER_TESTS" -FA '.*' \
  --no-tests=error --output-on-failure
finish
