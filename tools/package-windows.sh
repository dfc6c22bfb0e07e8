#!/usr/bin/env bash
# Builds the Windows download, dist/ploskvin-VERSION-windows-x64.zip: one folder
# ploskvin-VERSION/ with ploskvin.exe, ploskvin-prep.exe, the starter for a double click
# (ZAZENI_PLOSKVIN.bat), the guides in Slovenian (NAVODILA.txt) and English (README.txt),
# the sample points (towns.txt), Slovenia's national height models beside ploskvin-prep.exe
# (si_gurs_*.tif, GURS, CC BY 4.0; heights finds them there) and the SHA-256 checksums of
# these files (SHA256SUMS.txt).
# VERSION is the one in CMakeLists.txt. No grid file is packed: the sample grid is EGM96
# and the program knows its grid by the file name alone (the guides say how to make the
# EGM2008 grid). The programs are cross-built in WINDOWS_BUILD_DIR (default build-windows).
# Installs what it needs on Debian 12; prints the path of the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./tools/install-deps.sh g++-mingw-w64-x86-64-posix cmake ninja-build zip python3 gettext

version=$(sed -n 's/^project(ploskvin VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package-windows.sh: no version in CMakeLists.txt" >&2; exit 2; }
build_dir=${WINDOWS_BUILD_DIR:-build-windows}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  ./tools/windows-deps.sh "$build_dir/deps" >&2
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DPLOSKVIN_TESTS=OFF -DPLOSKVIN_BENCH=OFF \
    -DPLOSKVIN_WERROR=${PLOSKVIN_WERROR:-OFF} > /dev/null
fi
cmake --build "$build_dir" --target ploskvin ploskvin-prep > /dev/null

name="ploskvin-$version-windows-x64"
folder="ploskvin-$version"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$folder"
cp "$build_dir/ploskvin.exe" "$build_dir/ploskvin-prep.exe" data/towns.txt "$stage/$folder/"
models=(si_gurs_SLO-VRP2016-Koper.tif si_gurs_SLO-VTP2024.tif)
for model in "${models[@]}"; do cp "data/models/$model" "$stage/$folder/"; done
# Text made for Windows: CR LF line ends and the version filled in; the guides in UTF-8
# with a byte order mark, so that every Notepad shows their letters (both show Slovenian
# exports).
for_windows() { sed -e 's/\r$//' -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$1"; }
for_windows packaging/windows/ZAZENI_PLOSKVIN.bat > "$stage/$folder/ZAZENI_PLOSKVIN.bat"
{ printf '\xEF\xBB\xBF'; for_windows packaging/windows/README.txt; } > "$stage/$folder/README.txt"
{ printf '\xEF\xBB\xBF'; for_windows packaging/windows/NAVODILA.txt; } > "$stage/$folder/NAVODILA.txt"
files=(ploskvin.exe ploskvin-prep.exe ZAZENI_PLOSKVIN.bat NAVODILA.txt README.txt towns.txt "${models[@]}")
(cd "$stage/$folder" && sha256sum "${files[@]}" > SHA256SUMS.txt)

# The zip adds nothing of its own that changes from one packing to the next: the files'
# times are the commit's, their order is fixed, and no extra attributes are stored.
epoch=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
find "$stage/$folder" -exec touch -d "@$epoch" {} +
mkdir -p dist
rm -f "dist/$name.zip"
(cd "$stage" && TZ=UTC zip -X -q "$root/dist/$name.zip" "$folder/" \
   $(printf "$folder/%s " "${files[@]}" SHA256SUMS.txt))
echo "dist/$name.zip"
