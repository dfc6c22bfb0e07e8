#!/usr/bin/env bash
# Installs what the whole-program benchmarks need (Debian 12), when missing: the peer
# tools (PROJ's cct with its grids, GeographicLib's GeoidEval), hyperfine, valgrind and
# GNU time (peak memory).
set -euo pipefail

packages=(proj-bin proj-data geographiclib-tools hyperfine valgrind time python3)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
