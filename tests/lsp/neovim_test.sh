#!/usr/bin/env bash
# A real editor against zpp-lsp: Neovim, headless, set up with the README's
# own Neovim block (zpp-lsp found on PATH, as the README has it) on a copy of
# examples/ with its zpp_flags.txt; neovim_session.lua holds the checks.
# Skipped, with the reason, where nvim is not installed.
# Usage: neovim_test.sh <zpp-lsp> <repository>
set -euo pipefail
server=$1
repo=$2
if ! command -v nvim >/dev/null; then
  echo "SKIPPED: nvim is not installed (Debian package neovim)"
  exit 77
fi
. "$repo/tests/lsp/readme_block.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -r "$repo/examples/." "$tree"
mkdir "$tree/.bin"
ln -s "$(realpath "$server")" "$tree/.bin/zpp-lsp"
readme_block "$repo/README.md" lua >"$tree/.init.lua"
# Neovim's own files (shada, swap, log) go to the scratch tree.
export XDG_STATE_HOME="$tree/.state" XDG_DATA_HOME="$tree/.data" XDG_CACHE_HOME="$tree/.cache"
PATH="$tree/.bin:$PATH" TREE=$tree timeout 60 nvim --headless --clean -n -u "$tree/.init.lua" \
  "$tree/src/main.c" -c "luafile $repo/tests/lsp/neovim_session.lua" </dev/null
echo "Neovim, set up as the README says, gave the hover, the definition, the completions, the output, the typed completions, the rename with its prompt, the saved header's value and the diagnostic"
