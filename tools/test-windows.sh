#!/usr/bin/env bash
# Builds the Windows program and its tests with the mingw-w64 cross compiler into
# build-windows/ (the program at build-windows/ploskvin.exe, static: it needs no DLL),
# runs every test that can exist on Windows under Wine, checks that the Linux and the
# Windows programs write the same results files, bit for bit, builds the download
# (tools/package-windows.sh), unpacks it in a fresh folder, checks its sums, runs the
# towns through the packed program against the Linux one, and types into the packed
# programs' consoles through a terminal.
# Extra arguments go to CMake. Installs what it needs on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./tools/install-deps.sh g++-mingw-w64-x86-64-posix wine64 googletest cmake ninja-build python3 gettext zip unzip proj-data locales
# A Slovenian system for the console check: Wine gives its programs the interface language of
# the locale it runs in, and shows their letters in the terminal only when the locale exists.
if ! locale -a 2>/dev/null | grep -qix 'sl_SI.utf8'; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo localedef -i sl_SI -c -f UTF-8 sl_SI.UTF-8
fi

build_dir=${WINDOWS_BUILD_DIR:-build-windows}
# Debian 12 keeps Wine off PATH. A prefix of its own under the build folder, and no
# debug chatter, keep the runs self-contained and their error streams clean.
export WINE=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=-all
export WINEPREFIX="$root/$build_dir/wineprefix"
mkdir -p "$WINEPREFIX"
export WINEDLLOVERRIDES="mscoree,mshtml="   # no .NET or Gecko installer dialogs

# GeographicLib, nettle and libtiff for Windows, from Debian's source packages, into the build folder.
./tools/windows-deps.sh "$build_dir/deps"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DPLOSKVIN_TESTS=ON -DPLOSKVIN_BENCH=OFF \
  -DPLOSKVIN_WERROR=${PLOSKVIN_WERROR:-OFF} "$@"
# One Wine server stays up for the whole build and test run: a server that stops between
# two programs can drop the next one's connection. The first program makes the prefix
# and starts Wine's own services, with no pipe of the build attached to them (the
# listing of the tests waits for its pipe to close).
wineserver="${WINE%/*}/wineserver"
"$wineserver" -p 2>/dev/null || true  # (already running: that one serves)
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$WINE" cmd /c exit 0 < /dev/null > /dev/null 2>&1 || true
cmake --build "$build_dir" -j "$(nproc)"
# Under a loaded Wine a test program now and then fails to start (no output, a few
# milliseconds): a failed test gets one more try, and a real failure fails both.
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$(nproc)" --repeat until-pass:2
echo "Tests that cannot exist on Windows, skipped:"
awk '/: Skipped$/ { getline reason; getline name; sub(/^\[  SKIPPED \] /, "", name);
                    sub(/ \([0-9]+ ms\)$/, "", name); print "  " name ": " reason }' \
  "$build_dir/Testing/Temporary/LastTest.log"

# The same results from both programs: the Linux build first, if it is not there yet.
linux_build=${BUILD_DIR:-build}
if [ ! -x "$linux_build/ploskvin" ]; then
  BUILD_DIR="$linux_build" ./tools/build.sh -DPLOSKVIN_TESTS=OFF -DPLOSKVIN_BENCH=OFF
fi
./tools/compare-builds.sh "$linux_build/ploskvin" "$build_dir/ploskvin.exe"

# The download as a user gets it: unpacked in a fresh folder, its files as their sums say,
# and the packed program's results on the towns (and a thousand generated points) the same
# as the Linux program's.
zip=$(WINDOWS_BUILD_DIR="$build_dir" ./tools/package-windows.sh)
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"; "$wineserver" -k 2>/dev/null || true' EXIT
unzip -q "$zip" -d "$unpacked"
package=$(echo "$unpacked"/ploskvin-*)
unzip -l "$zip"
(cd "$package" && sha256sum -c SHA256SUMS.txt)
./tools/compare-builds.sh "$linux_build/ploskvin" "$package/ploskvin.exe" 1000
# The console as a user types into it: Ctrl-Z, letters beyond ASCII under four code pages,
# quoted paths, ploskvin-prep typed into cmd, and the double-click starter.
python3 tools/check-windows-console.py "$package"
