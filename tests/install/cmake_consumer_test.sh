#!/usr/bin/env bash
# A project that finds zpp with find_package(zpp) in an installed prefix and
# calls zpp_preprocess gets the right outputs in its build tree, and they are
# rebuilt when their source changes and when a file they include changes
# (the latter through the dependency file zpp writes), but not otherwise;
# with ZPP_EXPORT_COMMANDS on, it lists each run in zpp_commands.json.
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
  [ ! -e "$tree/zpp_commands.json" ] || fail "$generator: zpp_commands.json was written with the option off"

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

  # The list names each user's source with the copy's run in the build tree.
  cmake -S "$project" -B "$tree" -DZPP_EXPORT_COMMANDS=ON >/dev/null ||
    fail "$generator: configuring with ZPP_EXPORT_COMMANDS failed"
  includes="\"-I$project\", \"-I$project/config\", \"-I$project/lib\""
  cat >"$scratch/expected.json" <<JSON
[
  {"directory": "$tree", "arguments": ["zpp", $includes, "src/main.c"], "file": "$project/src/main.c"},
  {"directory": "$tree", "arguments": ["zpp", $includes, "src/report.c"], "file": "$project/src/report.c"}
]
JSON
  expect_same_bytes "$tree/zpp_commands.json" "$scratch/expected.json"
  # An unchanged list is not written again.
  touch -d '1 hour ago' "$tree/zpp_commands.json"
  before=$(stat -c %Y "$tree/zpp_commands.json")
  cmake "$tree" >/dev/null || fail "$generator: configuring again failed"
  [ "$(stat -c %Y "$tree/zpp_commands.json")" = "$before" ] || fail "$generator: an unchanged list was written again"
done
echo "consumer project built and rebuilt correctly with: ${generators[*]}"
