#!/usr/bin/env bash
# Builds the Debian package from the built tree, unpacks it into a scratch
# root and runs the installed queens there: its version, the bundled example
# (compared with the built program's run of the same answers), its manual
# page and its copyright file.
#
# With PYTHON and the folder of the Python package built in the tree, the
# python3-queens package too: its files, its dependencies, and its smoothing
# of the example against the built package's.
#
# Usage: test-package.sh CPACK BUILD_DIR BUILT_QUEENS EXAMPLES_DIR LICENSE [PYTHON BUILT_PYTHON_DIR]
# Exits 77 (skipped) when the Debian tools that cpack needs are missing.
set -euo pipefail

cpack=$1
build=$(cd "$2" && pwd)
built=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
examples=$(cd "$4" && pwd)
license=$5
python=${6:-}
built_python=${7:-}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (Debian packages dpkg and dpkg-dev)"
    exit 77
  fi
done

# Everything this test makes stays here, apart from the build's own state.
scratch=$build/package-test
rm -rf "$scratch"
mkdir -p "$scratch"

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
debs=("$scratch"/out/queens_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one queens .deb in $scratch/out"
deb=${debs[0]}
echo "package: ${deb##*/}"

# The control fields a distribution's tools read.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Maintainer)" = "queens maintainers <maintainers@users.noreply.c-seed-73e8e883.example>" ] ||
  fail "Maintainer is '$(field Maintainer)'"
[ -n "$(field Description)" ] || fail "no Description"
[ -n "$(field Section)" ] && [ -n "$(field Priority)" ] || fail "no Section or Priority"
case "$(field Depends)" in
  *libc6*) ;;
  *) fail "Depends '$(field Depends)' does not name the C library" ;;
esac
case "$(field Depends)" in
  *qt6*) fail "queens depends on the window console's toolkit: $(field Depends)" ;;
esac
echo "Depends: $(field Depends)"

# A relative install destination puts everything under usr/.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside usr/: $outside"

# The files of a package below usr/, sorted; the CMake package's file of
# the build type stands as queensTargets-CONFIG.cmake.
files_of() {
  dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$' | sed -e 's|^\./usr/||' \
    -e 's|queensTargets-[a-z]*\.cmake$|queensTargets-CONFIG.cmake|' | sort
}
# Fails unless the package DEB holds exactly the files that follow.
expect_files() {
  local deb=$1
  shift
  local listed
  listed=$(printf '%s\n' "$@" | sort)
  [ "$(files_of "$deb")" = "$listed" ] ||
    fail "${deb##*/} does not hold the files it should:
$(diff <(echo "$listed") <(files_of "$deb"))"
  echo "${deb##*/}: $# files"
  files_of "$deb" | sed 's/^/  /'
}
# Every file the README names: the program, its manual page, the README,
# the licence and the example, and the statistics library with the two it
# brings, its header and its CMake package.
expect_files "$deb" \
  bin/queens \
  include/multistat/multistat.h \
  lib/cmake/queens/queensConfig.cmake \
  lib/cmake/queens/queensConfigVersion.cmake \
  lib/cmake/queens/queensTargets-CONFIG.cmake \
  lib/cmake/queens/queensTargets.cmake \
  lib/libconsole.a \
  lib/libmultistat.a \
  lib/librecordio.a \
  share/doc/queens/README.md \
  share/doc/queens/copyright \
  share/doc/queens/examples/answers.txt \
  share/doc/queens/examples/grid.coord \
  share/doc/queens/examples/grid.monthly \
  share/doc/queens/examples/make_example.py \
  share/doc/queens/examples/multistat/pca_example.cpp \
  share/doc/queens/examples/multistat/pca_example.expected \
  share/doc/queens/examples/multistat/stations.dat \
  share/doc/queens/examples/plot_smoothing.png \
  share/doc/queens/examples/plot_smoothing.py \
  share/man/man1/queens.1

root=$scratch/root
dpkg -x "$deb" "$root"
queens=$root/usr/bin/queens
[ -x "$queens" ] || fail "no usr/bin/queens in the package"
[ "$("$queens" --version)" = "queens $(field Version)" ] ||
  fail "queens --version says '$("$queens" --version)', the package is $(field Version)"

# The bundled example, run by the installed program from the installed
# examples and by the built program from the source tree: the transcripts
# and the smoothed series files must agree byte for byte.
run() { # run DIR PROGRAM EXAMPLES
  mkdir -p "$1"
  cp "$3/grid.coord" "$3/grid.monthly" "$3/answers.txt" "$1"
  local status=0
  (cd "$1" && "$2" <answers.txt >transcript 2>&1) || status=$?
  [ $status -eq 0 ] || fail "$2 in $1 ended with status $status"
  [ "$(tail -n 1 "$1/transcript")" = " *** stop Lorvantessim ***" ] ||
    fail "the transcript in $1 does not end with the pause"
}
run "$scratch/installed" "$queens" "$root/usr/share/doc/queens/examples"
run "$scratch/built" "$built" "$examples"
cmp "$scratch/installed/transcript" "$scratch/built/transcript" ||
  fail "the installed program's transcript differs from the built one's"
cmp "$scratch/installed/grid.smoothed" "$scratch/built/grid.smoothed" ||
  fail "the installed program's grid.smoothed differs from the built one's"
echo "example: $(grep -c . "$scratch/installed/grid.smoothed") lines of grid.smoothed agree"

# The manual page renders without a warning.
page=$root/usr/share/man/man1/queens.1
[ -f "$page" ] || fail "no usr/share/man/man1/queens.1 in the package"
[ -f "$root/usr/share/doc/queens/README.md" ] || fail "no README in the package"

# The copyright file's licence paragraph, its one-space indent and " ."
# lines undone, is the LICENSE file.
copyright=$root/usr/share/doc/queens/copyright
[ -f "$copyright" ] || fail "no usr/share/doc/queens/copyright in the package"
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not in Debian's machine-readable format"
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//' \
  >"$scratch/license"
cmp "$scratch/license" "$license" || fail "the copyright file does not repeat LICENSE"
echo "copyright: repeats LICENSE"
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
  if command -v man >/dev/null; then
    MANWIDTH=80 man --warnings=w -l "$page" >"$scratch/queens.txt" 2>"$scratch/man.err" ||
      fail "man -l failed: $(cat "$scratch/man.err")"
    [ ! -s "$scratch/man.err" ] || fail "man -l warns: $(cat "$scratch/man.err")"
    grep -q '^NAME' "$scratch/queens.txt" || fail "man -l rendered no NAME section"
  fi
  echo "manual page: renders without warnings"
else
  echo "manual page: not rendered (groff is missing)"
fi
# The window console's package, where the build has it: queens-window and
# the desktop entry, beside the installed queens, which finds it there.
windows=("$scratch"/out/queens-window_*.deb)
if [ -f "${windows[0]}" ]; then
  window=${windows[0]}
  expect_files "$window" \
    bin/queens-window \
    share/applications/queens.desktop \
    share/doc/queens-window/copyright
  depends=$(dpkg-deb -f "$window" Depends)
  case "$depends" in
    *"queens (= $(field Version))"*libqt6widgets6*) ;;
    *) fail "queens-window Depends '$depends' does not name queens and Qt 6 Widgets" ;;
  esac
  dpkg -x "$window" "$root"
  [ -x "$root/usr/bin/queens-window" ] || fail "no usr/bin/queens-window in ${window##*/}"
  entry=$root/usr/share/applications/queens.desktop
  grep -qx 'Exec=queens --window' "$entry" && grep -qx 'Terminal=false' "$entry" ||
    fail "the desktop entry does not start queens --window without a terminal"
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects queens.desktop"
  fi
  # Without a display the host is found but cannot open its window.
  status=0
  message=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$queens" --window 2>&1 </dev/null) ||
    status=$?
  [ $status -eq 2 ] && [[ $message == *"queens-window could not open its window"* ]] ||
    fail "the installed queens --window without a display: status $status, '$message'"
  echo "window package: ${window##*/}, Depends: $depends"
fi

# The Python package, where the build has it: its files where Debian's
# python3 looks, and the packaged module smoothing the example as the built one.
dist=lib/python3/dist-packages/queens
if [ -n "$python" ]; then
  pythons=("$scratch"/out/python3-queens_*.deb)
  [ -f "${pythons[0]}" ] || fail "no python3-queens .deb in $scratch/out"
  pydeb=${pythons[0]}
  modules=("$built_python"/queens/_queens.*so)
  expect_files "$pydeb" \
    $dist/__init__.py $dist/_arrays.py $dist/_files.py $dist/_grid.py \
    "$dist/${modules[0]##*/}" \
    share/doc/python3-queens/copyright
  depends=$(dpkg-deb -f "$pydeb" Depends)
  case "$depends" in
    *"python3 (>= "*python3-numpy*) ;;
    *) fail "python3-queens Depends '$depends' does not name python3 and python3-numpy" ;;
  esac
  pyroot=$scratch/pyroot
  dpkg -x "$pydeb" "$pyroot"
  smoothing='import sys, numpy, queens
da = queens.read_monthly(sys.argv[1] + "/grid.coord", sys.argv[1] + "/grid.monthly", "(i5,12f7.2)", 1981, 1983)
print(queens.__file__)
print(queens.smooth(da.values, da.lon.values, da.lat.values, weighting=2).view(numpy.uint32).tobytes().hex())'
  packaged=$(PYTHONPATH=$pyroot/usr/lib/python3/dist-packages "$python" -c "$smoothing" "$examples") ||
    fail "the packaged Python package does not smooth the example"
  builtone=$(PYTHONPATH=$built_python "$python" -c "$smoothing" "$examples")
  [ "$(head -n 1 <<<"$packaged")" = "$pyroot/usr/$dist/__init__.py" ] ||
    fail "the packaged queens was not the one imported: $(head -n 1 <<<"$packaged")"
  [ "$(tail -n 1 <<<"$packaged")" = "$(tail -n 1 <<<"$builtone")" ] ||
    fail "the packaged Python package smooths the example otherwise than the built one"
  echo "python package: ${pydeb##*/}, Depends: $depends"
fi

# Nothing that the install rules put in a prefix is left out of the packages.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"
# The Python package stands in the prefix's site directory there, and in
# Debian's in its package, which has a copyright file of its own.
installed=$(cd "$scratch/prefix" && find . -type f | sed -e 's|^\./||' \
  -e 's|queensTargets-[a-z]*\.cmake$|queensTargets-CONFIG.cmake|' \
  -e "s|^lib/python3[.0-9]*/site-packages/queens/|$dist/|" | sort)
packaged=$(for d in "$scratch"/out/*.deb; do files_of "$d"; done |
  grep -vx share/doc/python3-queens/copyright | sort)
[ "$installed" = "$packaged" ] ||
  fail "the packages and the install tree differ:
$(diff <(echo "$installed") <(echo "$packaged"))"
echo "install tree: every one of its $(echo "$installed" | wc -l) files is in a package"
echo "package test passed"
