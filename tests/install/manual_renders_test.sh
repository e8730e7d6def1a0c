#!/usr/bin/env bash
# doc/zpp.1 renders with groff's man macros without a single warning.
# Usage: manual_renders_test.sh <manual page>
source "$(dirname "$0")/test_helpers.sh"
warnings=$(groff -man -ww -z "$1" 2>&1) || fail "groff failed on $1: $warnings"
[ -z "$warnings" ] || fail "groff warns about $1:"$'\n'"$warnings"
echo "$1 renders without warnings"
