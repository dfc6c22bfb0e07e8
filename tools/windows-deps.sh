#!/usr/bin/env bash
# Builds the libraries the Windows cross-build needs and Debian ships only for Linux: the
# same version as the Linux package, from Debian's source package, with the mingw-w64
# compiler, as static libraries under PREFIX (default build-windows/deps, where
# cmake/mingw-w64.cmake looks). Does nothing for a library PREFIX already holds.
#   tools/windows-deps.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath -m "${1:-${WINDOWS_BUILD_DIR:-build-windows}/deps}")
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# apt-get source needs deb-src entries: the same mirrors, suites, components and keys as
# the machine's own deb entries (deb822 files and one-line sources.list alike).
add_deb_src_entries() {
  local list=/etc/apt/sources.list.d/ploskvin-deb-src.sources
  [ -f "$list" ] && return 0
  # Made in a fresh folder of this run: a fixed name in /tmp could be another user's file,
  # which root would then copy into apt's sources.
  local made
  made=$(mktemp -d)
  python3 - > "$made/deb-src.sources" <<'PY' || { rm -rf "$made"; return 1; }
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
  [ -s "$made/deb-src.sources" ] && $sudo cp "$made/deb-src.sources" "$list"
  rm -rf "$made"
  $sudo apt-get update
}

# build_debian_source_package NAME BINARY_PACKAGE: unpacks Debian's source package NAME at
# the version of the installed BINARY_PACKAGE (its Linux counterpart) into a fresh folder and
# runs build_NAME there with PREFIX; the folder goes when the build is done.
build_debian_source_package() {
  local name=$1 binary=$2
  ./tools/install-deps.sh "$binary" dpkg-dev
  local version
  version=$(dpkg-query -W -f='${source:Version}' "$binary")
  apt-get source --print-uris "$name=$version" > /dev/null 2>&1 || add_deb_src_entries
  local work
  work=$(mktemp -d)
  # The installed version's source, or, when the mirror no longer (or not yet) holds it (a
  # security update's source can be missing there), the newest source the mirror gives,
  # said aloud.
  if ! (cd "$work" && apt-get source --download-only "$name=$version" > /dev/null 2>&1); then
    local offered found=""
    offered=$(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -u)
    for candidate in $(echo "$offered" | sort -r -V); do
      rm -rf "${work:?}"/*
      if (cd "$work" && apt-get source --download-only "$name=$candidate" > /dev/null 2>&1); then
        found=$candidate
        break
      fi
    done
    [ -n "$found" ] || { echo "no source of $name can be downloaded" >&2; rm -rf "$work"; return 1; }
    echo "warning: the source of $name $version is not at the mirror; building $found" >&2
    version=$found
  fi
  (cd "$work" && dpkg-source -x "${name}_"*.dsc source > /dev/null)
  (cd "$work/source" && "build_$name" "$prefix" "$work") || { rm -rf "$work"; return 1; }
  rm -rf "$work"
  echo "$name $version built for Windows under $prefix" >&2
}

# GeographicLib: the library alone (no tools, documentation or examples), static.
build_geographiclib() {
  local prefix=$1 work=$2
  cmake -S . -B "$work/build" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-ffp-contract=off" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_DOCUMENTATION=OFF -DBUILD_MANPAGES=OFF \
    -DBINDIR=OFF -DSBINDIR=OFF -DMANDIR=OFF -DDOCDIR=OFF -DEXAMPLEDIR=OFF -DPKGDIR=OFF \
    > "$work/configure.log" || { cat "$work/configure.log"; return 1; }
  cmake --build "$work/build" > "$work/build.log" || { tail -50 "$work/build.log"; return 1; }
  cmake --install "$work/build" > /dev/null
}

# nettle, for the grid file's SHA-256: only the hash functions are used, so it is built
# without its public-key part (which would need GMP), and without assembler.
build_nettle() {
  local prefix=$1 work=$2
  ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$prefix" \
    --enable-static --disable-shared --disable-public-key --disable-openssl --disable-documentation \
    --disable-assembler > "$work/configure.log" || { cat "$work/configure.log"; return 1; }
  make -j "$(nproc)" libnettle.a > "$work/make.log" 2>&1 || { tail -50 "$work/make.log"; return 1; }
  # (install-static would remake config.h.in with autoheader after Debian's patches: the
  # library is copied as built.)
  make install-headers > /dev/null
  install -D -m 644 libnettle.a "$prefix/lib/libnettle.a"
}

# libtiff, for the height surfaces' GeoTIFF grids: the library alone, static, with DEFLATE
# through zlib (Debian's libz-mingw-w64-dev) and its own LZW and predictors, and nothing else
# (no JPEG, WebP, ZSTD, LZMA, JBIG, LERC, Pixar log): both builds read the same files alike.
build_tiff() {
  local prefix=$1 work=$2
  cmake -S . -B "$work/build" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
    -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-ffp-contract=off" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dcxx=OFF -Dzlib=ON -Dlibdeflate=OFF -Dpixarlog=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djpeg12=OFF \
    -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dtiff-opengl=OFF -Dsphinx=OFF \
    > "$work/configure.log" || { cat "$work/configure.log"; return 1; }
  cmake --build "$work/build" > "$work/build.log" || { tail -50 "$work/build.log"; return 1; }
  cmake --install "$work/build" > /dev/null
}

./tools/install-deps.sh g++-mingw-w64-x86-64-posix cmake ninja-build python3 m4 make libz-mingw-w64-dev
if [ ! -f "$prefix/include/GeographicLib/TransverseMercator.hpp" ]; then
  build_debian_source_package geographiclib libgeographiclib-dev
fi
if [ ! -f "$prefix/lib/libnettle.a" ] || [ ! -f "$prefix/include/nettle/sha2.h" ]; then
  build_debian_source_package nettle nettle-dev
fi
if [ ! -f "$prefix/lib/libtiff.a" ] || [ ! -f "$prefix/include/tiffio.h" ]; then
  build_debian_source_package tiff libtiff-dev
fi
