#!/usr/bin/env bash
# cpack in the Windows build makes a ZIP that holds zpp.exe and zpp-lsp.exe,
# the README, the license and the manuals as text, and neither program needs
# a DLL beyond those that come with Windows (the C++ run-time is linked in).
# Usage: windows_zip_test.sh <Windows build dir> <objdump for the target>
source "$(dirname "$0")/test_helpers.sh"
build=$1
objdump=$2

(cd "$scratch" && cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null) ||
  fail "cpack -G ZIP failed"
archives=("$scratch"/package/*.zip)
[ ${#archives[@]} -eq 1 ] && [ -f "${archives[0]}" ] || fail "cpack made no single .zip: ${archives[*]}"
archive=${archives[0]}

mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$archive") || fail "the ZIP cannot be unpacked"
top=("$scratch"/unpacked/*)
[ ${#top[@]} -eq 1 ] && [ -d "${top[0]}" ] || fail "the ZIP does not hold one top folder: ${top[*]}"
for file in bin/zpp.exe bin/zpp-lsp.exe README.md LICENSE zpp.txt zpp-lsp.txt; do
  [ -s "${top[0]}/$file" ] || fail "the ZIP does not hold $file"
done
grep -q 'zpp' "${top[0]}/zpp.txt" && ! grep -q '\.SH' "${top[0]}/zpp.txt" || fail "zpp.txt is not the manual as text"

for program in zpp.exe zpp-lsp.exe; do
  dlls=$("$objdump" -p "${top[0]}/bin/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$dlls" ] || fail "$program imports no DLL at all: not a Windows program?"
  for dll in $dlls; do
    case $dll in
      kernel32.dll | advapi32.dll | msvcrt.dll) ;;
      *) fail "$program needs $dll, which Windows does not bring" ;;
    esac
  done
  echo "$program imports only $(echo $dlls)"
done
echo "$(basename "$archive"): contents right"
