#!/usr/bin/env bash
# Builds nettle for the Windows cross-build: the version Debian 12 ships for Linux
# (nettle-dev), from Debian's source package, with the mingw-w64 compiler, as a static
# library under PREFIX (default build-windows/deps, where cmake/mingw-w64.cmake looks).
# Only the hash functions are used (the grid file's SHA-256), so nettle is built without
# its public-key part (which would need GMP). Does nothing when PREFIX already holds it.
#   tools/windows-deps-nettle.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath -m "${1:-${WINDOWS_BUILD_DIR:-build-windows}/deps}")
[ -f "$prefix/lib/libnettle.a" ] && [ -f "$prefix/include/nettle/sha2.h" ] && exit 0

./tools/install-deps.sh nettle-dev dpkg-dev g++-mingw-w64-x86-64-posix m4 make
version=$(dpkg-query -W -f='${source:Version}' nettle-dev)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# apt-get source needs deb-src entries: the same mirrors, suites and keys as the machine's
# own deb entries (deb822 files and one-line sources.list alike).
if ! apt-get source --print-uris "nettle=$version" > /dev/null 2>&1; then
  list=/etc/apt/sources.list.d/ploskvin-deb-src.sources
  python3 - > /tmp/ploskvin-deb-src.sources <<'PY'
import glob, re
entries = []
for name in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    if name.endswith("ploskvin-deb-src.sources"):
        continue
    for stanza in re.split(r"\n\s*\n", open(name).read()):
        fields = dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*)$", stanza, re.M))
        if "deb" in fields.get("Types", "").split() and "URIs" in fields:
            entries.append(stanza.strip())
try:
    for line in open("/etc/apt/sources.list"):
        words = line.split()
        if words and words[0] == "deb":
            entries.append("Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s" % (words[1], words[2], " ".join(words[3:])))
except FileNotFoundError:
    pass
for stanza in entries:
    print(re.sub(r"^Types:.*$", "Types: deb-src", stanza, flags=re.M) + "\n")
PY
  [ -s /tmp/ploskvin-deb-src.sources ] && $sudo cp /tmp/ploskvin-deb-src.sources "$list"
  $sudo apt-get update
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source --download-only "nettle=$version" > /dev/null && dpkg-source -x nettle_*.dsc source > /dev/null)
cd "$work/source"
./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$prefix" \
  --enable-static --disable-shared --disable-public-key --disable-openssl --disable-documentation \
  --disable-assembler > "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
make -j "$(nproc)" libnettle.a > "$work/make.log" 2>&1 || { tail -50 "$work/make.log"; exit 1; }
# (install-static would remake config.h.in with autoheader after Debian's patches: the
# library is copied as built.)
make install-headers > /dev/null
install -D -m 644 libnettle.a "$prefix/lib/libnettle.a"
echo "nettle $version built for Windows under $prefix" >&2
