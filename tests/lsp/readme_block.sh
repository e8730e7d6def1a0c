# Prints the first block of README.md fenced as ```LANGUAGE, without its
# fences: the editor tests run the README's own lines.
# Usage: readme_block <README.md> <language>
readme_block() {
  awk -v fence='```'"$2" '
    !inside && $0 == fence { inside = 1; found = 1; next }
    inside && $0 == "```" { exit }
    inside { print }
    END { if (!found) exit 1 }' "$1"
}
