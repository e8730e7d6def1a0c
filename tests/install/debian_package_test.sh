#!/usr/bin/env bash
# cpack -G DEB builds a package that holds the binaries, the manual pages,
# the make rule example and the CMake package under /usr, with its metadata;
# the binaries unpacked from it run. Nothing is installed on this machine.
# Usage: debian_package_test.sh <build dir>
source "$(dirname "$0")/test_helpers.sh"
build=$1

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null) ||
  fail "cpack -G DEB failed"
packages=("$scratch"/package/*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "cpack made no single .deb: ${packages[*]}"
package=${packages[0]}

contents=$(dpkg-deb -c "$package")
for file in usr/bin/zpp usr/bin/zpp-lsp usr/share/man/man1/zpp.1 usr/share/man/man1/zpp-lsp.1 usr/share/doc/zpp/zpp.mk \
    usr/lib/cmake/zpp/zppConfig.cmake usr/lib/cmake/zpp/zppConfigVersion.cmake usr/lib/cmake/zpp/zppPreprocess.cmake; do
  grep -q " \./$file\$" <<<"$contents" || fail "the package does not hold /$file"
done
for program in zpp zpp-lsp; do
  grep -q "^-rwxr-xr-x .* \./usr/bin/$program\$" <<<"$contents" || fail "/usr/bin/$program is not an executable file in the package"
done

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = zpp ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = devel ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "the package has no Maintainer"
[ -n "$(field Description)" ] || fail "the package has no Description"

dpkg-deb -x "$package" "$scratch/root"
# The dependencies are computed from the libraries the binary links: none
# for the static program of a normal build.
if file -b "$scratch/root/usr/bin/zpp" | grep -q 'statically linked'; then
  [ -z "$(field Depends)" ] || fail "the static program's package depends on '$(field Depends)'"
else
  grep -q 'libc6' <<<"$(field Depends)" || fail "Depends '$(field Depends)' does not name libc6"
fi
version=$("$scratch/root/usr/bin/zpp" -version)
[ "$version" = "3.2-860623 RARIROR   MULTI-USR 01" ] || fail "the packaged zpp -version prints '$version'"
expect_server_session "$scratch/root/usr/bin/zpp-lsp"
echo "$(basename "$package"): contents, metadata and binary are right"
