#!/usr/bin/env bash
# Makes sure the Debian packages that the build and the tests need are there:
# installs the missing ones when run as root, else names them and fails.
#   scripts/ensure-packages.sh              what the build and its tests need
#   scripts/ensure-packages.sh PACKAGE...   those packages instead
set -euo pipefail
source "$(dirname "$0")/missing-packages.sh"

# man-db and groff-base: the install test renders the manual pages with
# man -l and checks them with groff -man -ww -z.
needed=(cmake ninja-build g++ libgtest-dev man-db groff-base)
if [ $# -gt 0 ]; then
  needed=("$@")
fi
missing_packages "${needed[@]}"
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
