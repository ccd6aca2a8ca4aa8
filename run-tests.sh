#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, then builds the suite and runs its tests in each
# of these builds, warnings as errors in all of them:
#   gcc    g++ with AddressSanitizer and UndefinedBehaviorSanitizer: every test
#   clang  clang with the same sanitizers: every test
#   tsan   g++ with ThreadSanitizer: the tests of threaded code
# SUITE_BUILDS names the builds to run (default "gcc clang tsan"); arguments
# go to each ctest (for example -L hdfgen). Ends with one line counting the
# tests of all builds; the exit status is 0 only when every build passed.
set -uo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh || exit 1

builds=(${SUITE_BUILDS:-gcc clang tsan})
total_passed=0 total_failed=0 status=0
for build_name in "${builds[@]}"; do
  case $build_name in
    gcc) flags=(-DSANITIZE=ON) ;;
    clang) flags=(-DSANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    tsan) flags=(-DTSAN=ON) ;;
    *) echo "run-tests: unknown build '$build_name' (gcc, clang or tsan)" >&2; exit 2 ;;
  esac
  build=build/test-$build_name
  echo "=== $build_name build ($build)"
  if ! cmake -S . -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Debug -DWERROR=ON \
         -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON "${flags[@]}" \
         -DCMAKE_INSTALL_PREFIX="$PWD/$build/stage" >/dev/null ||
     ! cmake --build "$build"; then
    echo "run-tests: the $build_name build failed" >&2
    status=1
    total_failed=$((total_failed + 1))
    continue
  fi
  log=$build/ctest.log
  (cd "$build" && ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@") | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  # "100% tests passed, 0 tests failed out of 165": the last such line, since
  # a test that runs ctest itself prints its own summary before it.
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\)$/\1 \2/p' "$log" | tail -n 1)
  if [ -z "$counts" ]; then
    echo "run-tests: no summary from ctest in the $build_name build" >&2
    status=1
    continue
  fi
  read -r failed out_of <<<"$counts"
  total_passed=$((total_passed + out_of - failed))
  total_failed=$((total_failed + failed))
done

echo "builds: ${builds[*]}"
echo "total: $total_passed passed, $total_failed failed"
exit $status
