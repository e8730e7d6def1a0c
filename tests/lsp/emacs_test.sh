#!/usr/bin/env bash
# A real editor against zpp-lsp: Emacs in batch mode with eglot, set up
# with the README's own Emacs block (zpp-lsp found on PATH, as the README
# has it) on a copy of examples/ with its zpp_flags.txt; emacs_session.el
# holds the checks. Skipped, with the reason, where Emacs or eglot is not
# installed.
# Usage: emacs_test.sh <zpp-lsp> <repository>
set -euo pipefail
server=$1
repo=$2
if ! command -v emacs >/dev/null; then
  echo "SKIPPED: emacs is not installed (Debian package emacs-nox)"
  exit 77
fi
if ! emacs --batch -q --eval "(require 'eglot)" >/dev/null 2>&1; then
  echo "SKIPPED: eglot is not installed (Debian package elpa-eglot, built in from Emacs 29)"
  exit 77
fi
. "$repo/tests/lsp/readme_block.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -r "$repo/examples/." "$tree"
mkdir "$tree/.bin"
ln -s "$(realpath "$server")" "$tree/.bin/zpp-lsp"
readme_block "$repo/README.md" elisp >"$tree/.init.el"
# No init file of the user is read (-q), but the site's packages are, as
# elpa-eglot is one; Emacs's own files go to the scratch tree.
export HOME="$tree/.home"
mkdir "$HOME"
PATH="$tree/.bin:$PATH" TREE=$tree timeout 60 emacs --batch -q -l "$tree/.init.el" \
  -l "$repo/tests/lsp/emacs_session.el"
echo "Emacs, set up as the README says, gave the hover, the output and the diagnostic"
