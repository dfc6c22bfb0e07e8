#!/usr/bin/env bash
# Installs Debian 12 packages when missing: the ones named as arguments, or, with none,
# the build tools and libraries the project needs.
#   tools/install-deps.sh [PACKAGE ...]
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -eq 0 ] && packages=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev libgeographiclib-dev nettle-dev libtiff-dev python3 gettext)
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
