#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those
# missing. Needs Debian 12 (bookworm) or later: CMake 3.25 and Qt 6.
# The benchmark packages are optional: without them bench/ is not built,
# and a failure to install them does not stop the build.
set -euo pipefail
required=(
  g++ clang libclang-rt-dev clang-14 libclang-rt-14-dev cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest
  libgsf-1-dev python3 python3-olefile
  qt6-base-dev fonts-dejavu-core
)
optional=(libbenchmark-dev libmodbus-dev)

missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${required[@]}")
mapfile -t missing_optional < <(missing_of "${optional[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    # Only the benchmarks missing: never stop to ask for a password.
    if [ ${#missing[@]} -gt 0 ]; then as_root=(sudo); else as_root=(sudo -n); fi
  elif [ ${#missing[@]} -gt 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run as root: apt-get update && apt-get install ${missing[*]}" >&2
    exit 1
  else
    echo "Benchmarks not built; to build them, run as root: apt-get install ${missing_optional[*]}" >&2
    exit 0
  fi
fi
apt() { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }

echo "Installing: ${missing[*]}${missing[*]:+ }${missing_optional[*]}"
if [ ${#missing[@]} -gt 0 ]; then
  if ! { apt update -qq && apt install -y -qq "${missing[@]}"; }; then
    echo "Could not install: ${missing[*]}" >&2
    echo "Run as root: apt-get update && apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi
# A failure here (no network, no sudo rights) leaves only bench/ out.
if [ ${#missing_optional[@]} -gt 0 ]; then
  if ! { [ ${#missing[@]} -gt 0 ] || apt update -qq; } || ! apt install -y -qq "${missing_optional[@]}"; then
    echo "Benchmark packages could not be installed; bench/ is left out of the build." >&2
  fi
fi
