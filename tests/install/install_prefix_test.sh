#!/usr/bin/env bash
# cmake --install into a scratch prefix puts the binaries, the manual pages,
# the make rule example and the CMake package in place, and the installed
# binaries run from there.
# Usage: install_prefix_test.sh <build dir> <repository>
source "$(dirname "$0")/test_helpers.sh"
build=$1
repo=$2
prefix="$scratch/prefix with blank"

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/zpp bin/zpp-lsp share/man/man1/zpp.1 share/man/man1/zpp-lsp.1 share/doc/zpp/zpp.mk \
    lib/cmake/zpp/zppConfig.cmake lib/cmake/zpp/zppConfigVersion.cmake lib/cmake/zpp/zppPreprocess.cmake; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/zpp" ] || fail "bin/zpp is not executable"
[ -x "$prefix/bin/zpp-lsp" ] || fail "bin/zpp-lsp is not executable"
expect_same_bytes "$prefix/share/man/man1/zpp.1" "$repo/doc/zpp.1"
expect_same_bytes "$prefix/share/man/man1/zpp-lsp.1" "$repo/doc/zpp-lsp.1"
expect_server_session "$prefix/bin/zpp-lsp"

# man finds the page by name under the prefix.
found=$(MANPATH="$prefix/share/man" man -w zpp) || fail "man -w zpp finds no page under the prefix"
[ "$found" = "$prefix/share/man/man1/zpp.1" ] || fail "man -w zpp gives $found"

version=$("$prefix/bin/zpp" -version)
[ "$version" = "3.2-860623 RARIROR   MULTI-USR 01" ] || fail "installed zpp -version prints '$version'"

# The installed binary processes a file: a define, an include from an -I
# directory, replacement, and CR LF line ends.
mkdir -p "$scratch/run/inc"
printf '$define N 10\n' >"$scratch/run/inc/defs.h"
printf '$include "defs.h"\nint a[N];\n' >"$scratch/run/prog.c"
(cd "$scratch/run" && "$prefix/bin/zpp" -Iinc prog.c) || fail "installed zpp failed on prog.c"
printf '\r\nint a[10];\r\n' >"$scratch/expected.p"
expect_same_bytes "$scratch/run/prog.p" "$scratch/expected.p"
echo "installed under a scratch prefix: binaries, manual pages, make rules and CMake package work"
