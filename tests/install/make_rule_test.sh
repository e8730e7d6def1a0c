#!/usr/bin/env bash
# The make rules of doc/zpp.mk, run by make -j on the example tree, write the
# right outputs beside their sources, leave up-to-date outputs alone and
# rebuild an output when its source or a file it includes changes.
# Usage: make_rule_test.sh <zpp binary> <repository>
source "$(dirname "$0")/test_helpers.sh"
zpp=$1
repo=$2
tree="$scratch/tree"
copy_example_tree "$repo" "$tree"
cp "$repo/doc/zpp.mk" "$tree"
cat >"$tree/Makefile" <<'MAKE'
ZPP_FLAGS = -Iconfig -Ilib
OUTPUTS = src/main.p src/report.p
all: $(OUTPUTS)
include zpp.mk
MAKE
run_make() { make -C "$tree" --no-print-directory ZPP="$zpp" "$@"; }
# make -q: status 0 when everything is up to date, 1 when something is not.
is_up_to_date() { run_make -q all; }
# Makes every input older than every output, so that the next edit is newer
# than the outputs even within one tick of the file system's clock.
settle() {
  age_files '2 hours ago' "$tree"
  touch -d '1 hour ago' "$tree"/src/*.p "$tree"/src/*.p.d
}

run_make -j2 all >/dev/null || fail "make -j2 failed"
for output in main.p report.p; do
  expect_same_bytes "$tree/src/$output" "$repo/examples/expected/$output"
done
is_up_to_date || fail "the outputs are out of date right after make"

settle
is_up_to_date || fail "the outputs are out of date although no input changed"

printf 'int size = BUFSIZE;\n' >"$tree/src/main.c"
! is_up_to_date || fail "a changed source leaves its output up to date"
run_make all >/dev/null || fail "make after changing src/main.c failed"
printf 'int size = BUFSIZE;\r\n' >"$scratch/expected.p"
expect_same_bytes "$tree/src/main.p" "$scratch/expected.p"

# A changed included file is rebuilt, found through the dependency file.
settle
printf '$include "settings.h"\nint size = BUFSIZE;\n' >"$tree/src/main.c"
run_make all >/dev/null || fail "make after adding the include failed"
settle
is_up_to_date || fail "the outputs are out of date although no input changed"
sed -i 's/BUFSIZE 512/BUFSIZE 1024/' "$tree/config/settings.h"
! is_up_to_date || fail "a changed included file leaves the output that includes it up to date"
run_make all >/dev/null || fail "make after changing config/settings.h failed"
printf '\r\nint size = 1024;\r\n' >"$scratch/expected.p"
expect_same_bytes "$tree/src/main.p" "$scratch/expected.p"
echo "make rules: outputs right, rebuilt after source and include changes only"
