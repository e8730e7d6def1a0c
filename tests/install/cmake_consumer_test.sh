#!/usr/bin/env bash
# A project that finds zpp with find_package(zpp) in an installed prefix and
# calls zpp_preprocess gets the right outputs in its build tree, and they are
# rebuilt when their source changes and when a file they include changes
# (the latter through the dependency file zpp writes), but not otherwise.
# Runs once per generator that is available.
# Usage: cmake_consumer_test.sh <build dir> <repository>
source "$(dirname "$0")/test_helpers.sh"
build=$1
repo=$2
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

generators=("Unix Makefiles")
command -v ninja >/dev/null && generators+=(Ninja)

# Makes every input older than the whole build tree, so that the next edit
# is newer than the outputs even within one tick of the file system's clock.
settle() {
  age_files '2 hours ago' "$prefix" "$project"
  age_files '1 hour ago' "$tree"
}

for generator in "${generators[@]}"; do
  project="$scratch/$generator/project"
  tree="$scratch/$generator/build"
  copy_example_tree "$repo" "$project"
  cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(consumer NONE)
find_package(zpp 3.2 REQUIRED)
zpp_preprocess(outputs SOURCES src/main.c src/report.c INCLUDE_DIRS config lib)
add_custom_target(preprocessed ALL DEPENDS ${outputs})
CMAKE
  cmake -S "$project" -B "$tree" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null ||
    fail "$generator: configuring the consumer failed"
  cmake --build "$tree" >/dev/null || fail "$generator: building the consumer failed"
  for output in main.p report.p; do
    expect_same_bytes "$tree/src/$output" "$repo/examples/expected/$output"
  done
  [ ! -e "$project/src/main.p" ] || fail "$generator: an output was written into the source tree"

  # With every input older than the outputs, a build leaves them alone.
  settle
  before=$(stat -c %Y "$tree/src/main.p")
  cmake --build "$tree" >/dev/null || fail "$generator: the no-change build failed"
  [ "$(stat -c %Y "$tree/src/main.p")" = "$before" ] || fail "$generator: src/main.p was rebuilt without any change"

  # A changed source is rebuilt.
  printf 'int size = BUFSIZE;\n' >"$project/src/main.c"
  cmake --build "$tree" >/dev/null || fail "$generator: the build after changing src/main.c failed"
  printf 'int size = BUFSIZE;\r\n' >"$scratch/expected.p"
  expect_same_bytes "$tree/src/main.p" "$scratch/expected.p"

  # A changed included file is rebuilt, found through zpp's dependency file.
  settle
  printf '$include "settings.h"\nint size = BUFSIZE;\n' >"$project/src/main.c"
  cmake --build "$tree" >/dev/null || fail "$generator: the build after adding the include failed"
  settle
  sed -i 's/BUFSIZE 512/BUFSIZE 1024/' "$project/config/settings.h"
  cmake --build "$tree" >/dev/null || fail "$generator: the build after changing config/settings.h failed"
  printf '\r\nint size = 1024;\r\n' >"$scratch/expected.p"
  expect_same_bytes "$tree/src/main.p" "$scratch/expected.p"
done
echo "consumer project built and rebuilt correctly with: ${generators[*]}"
