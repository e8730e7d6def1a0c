#!/usr/bin/env bash
# The VS Code extension in a real VS Code: code-server (tests/vscode's own
# npm tree, installed by the vscode stage of scripts/install-deps) with the
# .vsix installed into an extensions folder of the test's own, served on
# 127.0.0.1 without authentication, driven in Debian's headless Chromium by
# vscode_session.mjs. No zpp-lsp is on PATH: the server that runs must be
# the bundled one. Skipped, saying why, where code-server, playwright-core
# or Chromium is not installed.
# Usage: vscode_test.sh <zpp-VERSION.vsix> <repository>
set -euo pipefail
vsix=$(realpath "$1")
repo=$(realpath "$2")
here="$repo/tests/vscode"
code_server="$here/node_modules/.bin/code-server"
chromium=$(command -v chromium || true)
if [ ! -x "$code_server" ] || [ ! -d "$here/node_modules/playwright-core" ]; then
  echo "SKIPPED: code-server and playwright-core are not installed (scripts/install-deps vscode)"
  exit 77
fi
if [ -z "$chromium" ]; then
  echo "SKIPPED: chromium is not installed (Debian package chromium)"
  exit 77
fi

work=$(mktemp -d)
server_group=
stop_server() {
  # code-server runs in a process group of its own, with its extension
  # hosts and the zpp-lsp they start: the whole group is stopped.
  [ -z "$server_group" ] || kill -TERM -- "-$server_group" 2>/dev/null || true
  rm -rf "$work"
}
trap stop_server EXIT

# A zpp project (the examples with their zpp_flags.txt) and a C project
# without one, whose include of a missing file zpp would refuse.
mkdir -p "$work/zpp" "$work/plain"
cp -r "$repo/examples/." "$work/zpp"
printf '$include "missing.h"\nint main(void) { return 0; }\n' >"$work/plain/main.c"

# Only the system's programs: no zpp-lsp a user might have installed.
export PATH=/usr/bin:/bin
! command -v zpp-lsp >/dev/null || { echo "zpp-lsp is on /usr/bin:/bin; the test cannot tell the bundled one" >&2; exit 1; }
export HOME="$work/home"
mkdir -p "$HOME"
common=(--user-data-dir "$work/data" --extensions-dir "$work/extensions")
# Typed text goes in as typed: no suggestion, closing quote or bracket.
mkdir -p "$work/data/User"
cat >"$work/data/User/settings.json" <<'SETTINGS'
{
  "editor.quickSuggestions": { "other": false, "comments": false, "strings": false },
  "editor.suggestOnTriggerCharacters": false,
  "editor.acceptSuggestionOnEnter": "off",
  "editor.autoClosingBrackets": "never",
  "editor.autoClosingQuotes": "never",
  "editor.autoIndent": "none",
  "workbench.startupEditor": "none",
  "workbench.tips.enabled": false,
  "security.workspace.trust.enabled": false,
  "extensions.ignoreRecommendations": true
}
SETTINGS
"$code_server" "${common[@]}" --install-extension "$vsix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }

port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
setsid "$code_server" "${common[@]}" --bind-addr "127.0.0.1:$port" --auth none --disable-telemetry \
  --disable-workspace-trust --disable-update-check "$work/zpp" >"$work/code-server.log" 2>&1 &
server_group=$!
for _ in $(seq 100); do
  node -e 'require("http").get(process.argv[1], () => process.exit(0)).on("error", () => process.exit(1))' \
    "http://127.0.0.1:$port/healthz" && break
  sleep 0.2
done

status=0
SERVER_GROUP=$server_group FAILURE_SHOT=${FAILURE_SHOT:-} CHROMIUM="$chromium" PORT=$port WORK=$work \
  timeout 300 node "$here/vscode_session.cjs" || status=$?
[ "$status" -eq 0 ] || { echo "--- code-server log" >&2; tail -n 40 "$work/code-server.log" >&2; exit 1; }
echo "VS Code, with the .vsix installed, gave the hover, the output, the completions, the rename, the problem, and nothing in a plain C project"
