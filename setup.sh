#!/usr/bin/env bash
# Set-up on a fresh machine: installs the Debian packages that the build
# needs when they are missing, then runs one CMake workflow preset.
#   ./setup.sh example   builds queens and runs it on the bundled example
#   ./setup.sh test      builds everything and runs the tests
# The other workflow presets (ci, sanitize, fuzz, exhaustive) work too.
# Exits 3 when a package the preset needs cannot be installed, and for fuzz
# when clang++ cannot link a libFuzzer target.
# The window console's toolkit, and the virtual X server and key sender of
# its end-to-end test, are installed when they can be; without them the
# window console is not built and its tests are skipped. So are netCDF-C and
# its tools (ncgen makes the tests' fixtures, ncdump reads their results):
# without them netCDF files are refused and their tests are skipped. And so
# are the Python package's pybind11, Python headers, numpy, and what its
# tests and example use (xarray, dask, distributed, netCDF4, pytest, matplotlib):
# without them the package is not built, or those tests are skipped.
set -euo pipefail
cd "$(dirname "$0")"
preset=${1:?usage: ./setup.sh example|test|ci|sanitize|fuzz|exhaustive}

# OpenMP comes with g++: its omp.h and libgomp1 are dependencies of the compiler's packages.
required=(g++ cmake ninja-build libgtest-dev libcli11-dev)
# The fuzz targets need clang++, Debian's when there is none, and the
# libFuzzer runtime of its own version (libclang-rt-N-dev for clang N).
if [ "$preset" = fuzz ] && ! command -v clang++ >/dev/null; then required+=(clang); fi
optional=(qt6-base-dev xvfb xdotool)
netcdf=(libnetcdf-dev netcdf-bin)
python=(pybind11-dev python3-dev python3-numpy python3-xarray python3-dask python3-distributed
        python3-netcdf4 python3-pytest python3-matplotlib)

absent() { # absent PACKAGE...: prints those not installed
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || echo "$pkg"
  done
}

updated=
install() { # install PACKAGE...: true when apt-get installed them
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  command -v apt-get >/dev/null || return 1
  # The package lists are fetched once, for the required and the optional ones alike.
  if [ -z "$updated" ]; then
    "${sudo[@]}" apt-get update -qq >&2 || return 1
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$@" >&2
}

if command -v dpkg-query >/dev/null; then
  mapfile -t need < <(absent "${required[@]}")
  if [ ${#need[@]} -gt 0 ]; then
    echo "setup: installing ${need[*]}" >&2
    install "${need[@]}" || { echo "setup: could not install ${need[*]}" >&2; exit 3; }
  fi
  if [ "$preset" = fuzz ]; then
    version=$(clang++ -dumpversion)
    runtime=libclang-rt-${version%%.*}-dev
    if [ -n "$(absent "$runtime")" ]; then
      echo "setup: installing $runtime, the libFuzzer runtime of clang++ $version" >&2
      install "$runtime" || { echo "setup: could not install $runtime" >&2; exit 3; }
    fi
  fi
  mapfile -t want < <(absent "${optional[@]}")
  if [ ${#want[@]} -gt 0 ]; then
    echo "setup: installing ${want[*]} for the window console" >&2
    install "${want[@]}" ||
      echo "setup: could not install ${want[*]}: the window console or its tests are skipped" >&2
  fi
  mapfile -t want < <(absent "${netcdf[@]}")
  if [ ${#want[@]} -gt 0 ]; then
    echo "setup: installing ${want[*]} for netCDF input and output" >&2
    install "${want[@]}" ||
      echo "setup: could not install ${want[*]}: netCDF files are refused and their tests skipped" >&2
  fi
  mapfile -t want < <(absent "${python[@]}")
  if [ ${#want[@]} -gt 0 ]; then
    echo "setup: installing ${want[*]} for the Python package" >&2
    install "${want[@]}" ||
      echo "setup: could not install ${want[*]}: the Python package or its tests are skipped" >&2
  fi
fi
if [ "$preset" = fuzz ]; then
  command -v clang++ >/dev/null || { echo "setup: the fuzz targets need clang++" >&2; exit 3; }
  # A fuzz target of nothing, linked as the fuzz preset links them.
  probe=$(mktemp -d)
  trap 'rm -rf "$probe"' EXIT
  echo 'extern "C" int LLVMFuzzerTestOneInput(const char *, unsigned long) { return 0; }' \
    > "$probe/probe.cpp"
  if ! clang++ -fsanitize=fuzzer,address,undefined -o "$probe/probe" "$probe/probe.cpp" 2>"$probe/log"; then
    cat "$probe/log" >&2
    echo "setup: clang++ $(clang++ -dumpversion) cannot link a libFuzzer target" >&2
    exit 3
  fi
  rm -rf "$probe"
  trap - EXIT
fi
exec cmake --workflow --preset "$preset"
