#!/usr/bin/env bash
# A real editor against zpp-lsp: Neovim, headless, with its built-in client
# on a copy of examples/ with a zpp_flags.txt (neovim_session.lua holds the
# checks). Skipped, with the reason, where nvim is not installed.
# Usage: neovim_test.sh <zpp-lsp> <repository>
set -euo pipefail
server=$1
repo=$2
if ! command -v nvim >/dev/null; then
  echo "SKIPPED: nvim is not installed (Debian package neovim)"
  exit 77
fi
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -r "$repo/examples/config" "$repo/examples/lib" "$repo/examples/src" "$tree"
printf -- '-Iconfig\n-Ilib\n' >"$tree/zpp_flags.txt"
# Neovim's own files (shada, swap, log) go to the scratch tree.
export XDG_STATE_HOME="$tree/.state" XDG_DATA_HOME="$tree/.data" XDG_CACHE_HOME="$tree/.cache"
ZPP_LSP=$server TREE=$tree timeout 60 nvim --headless --clean -n -c "luafile $repo/tests/lsp/neovim_session.lua" </dev/null
echo "Neovim received the hover, the definition, the completion and the diagnostic"
