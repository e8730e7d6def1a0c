# Shared by the install tests: a scratch directory removed on exit, failing
# with a message, the example tree, byte comparison and file ages.
set -euo pipefail

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Copies the bundled example tree (config/, lib/, src/) into directory $2
# from the repository $1.
copy_example_tree() {
  mkdir -p "$2"
  cp -r "$1/examples/config" "$1/examples/lib" "$1/examples/src" "$2"
}

# Fails unless file $1 is byte for byte the expected file $2.
expect_same_bytes() {
  cmp -s "$1" "$2" || fail "$1 differs from $2"
}

# Sets the modification time of every file under the directories after $1
# to $1 ("2 hours ago"): orders inputs and outputs in time without waiting.
age_files() {
  local when=$1
  shift
  find "$@" -type f -exec touch -d "$when" {} +
}

# Fails unless the language server $1 answers initialize, shutdown and
# exit, framed, and ends with status 0.
expect_server_session() {
  local message framed="" answers status=0
  for message in '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}' \
      '{"jsonrpc":"2.0","id":2,"method":"shutdown"}' '{"jsonrpc":"2.0","method":"exit"}'; do
    framed+="Content-Length: ${#message}"$'\r\n\r\n'"$message"
  done
  answers=$(printf '%s' "$framed" | "$1") || status=$?
  [ "$status" -eq 0 ] || fail "$1 ended with status $status after shutdown and exit"
  grep -q '"capabilities":{' <<<"$answers" || fail "$1 did not answer initialize: $answers"
  grep -q '"id":2,"jsonrpc":"2.0","result":null' <<<"$answers" || fail "$1 did not answer shutdown: $answers"
}
