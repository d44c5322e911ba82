#!/usr/bin/env bash
# Builds the Debian package from the built tree, unpacks it into a scratch
# root and runs the installed queens there: its version, the bundled example
# (compared with the built program's run of the same answers), its manual
# page and its copyright file.
#
# Usage: test-package.sh CPACK BUILD_DIR BUILT_QUEENS EXAMPLES_DIR LICENSE
# Exits 77 (skipped) when the Debian tools that cpack needs are missing.
set -euo pipefail

cpack=$1
build=$(cd "$2" && pwd)
built=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
examples=$(cd "$4" && pwd)
license=$5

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
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $scratch/out"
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
echo "Depends: $(field Depends)"

# A relative install destination puts everything under usr/.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside usr/: $outside"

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
echo "package test passed"
