#!/usr/bin/env bash
# The editor examples of doc/zpp-lsp.1 are the README's Neovim and Emacs
# blocks, which the editor tests run: the manual page's first example block
# is the README's lua block and its second the elisp block, once groff's
# escapes are read back.
# Usage: manual_editor_examples_test.sh <repository>
source "$(dirname "$0")/test_helpers.sh"
source "$1/tests/lsp/readme_block.sh"
# Prints the text of the manual page's Nth .EX block within EXAMPLES.
manual_example() {
  awk -v wanted="$2" '
    /^\.SH / { in_examples = ($0 == ".SH EXAMPLES") }
    in_examples && $0 == ".EX" { count++; inside = (count == wanted); next }
    inside && $0 == ".EE" { exit }
    inside { print }' "$1" |
    sed -e 's/^\\&//' -e 's/\\-/-/g' -e 's/\\(aq/'"'"'/g' -e 's/\\(dq/"/g' -e 's/\\(ga/`/g' -e 's/\\e/\\/g'
}
number=1
for language in lua elisp; do
  readme=$(readme_block "$1/README.md" "$language") || fail "README.md has no $language block"
  manual=$(manual_example "$1/doc/zpp-lsp.1" "$number")
  [ "$readme" = "$manual" ] ||
    fail "example $number of doc/zpp-lsp.1 differs from the README's $language block:"$'\n'"$(diff <(echo "$readme") <(echo "$manual"))"
  number=$((number + 1))
done
echo "doc/zpp-lsp.1 gives the README's Neovim and Emacs blocks"
