# Installing zpp and packaging it for Debian.
#
# cmake --install puts, under any prefix: bin/zpp and bin/zpp-lsp (installed
# by preprocessor/ and lsp/), share/man/man1/zpp.1 and zpp-lsp.1, share/doc/zpp/zpp.mk (the make rule
# example) and lib/cmake/zpp (for find_package(zpp)). cpack -G DEB packs the
# same tree under /usr.
include(CMakePackageConfigHelpers)

install(FILES doc/zpp.1 doc/zpp-lsp.1 DESTINATION share/man/man1)
install(FILES doc/zpp.mk DESTINATION share/doc/zpp)

# The config finds bin/zpp relative to its own place, so it needs no
# configuring; the version file lets find_package(zpp 3.2) check the version.
# zpp is a tool, not a library: any consumer architecture can run it.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/zppConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion
  ARCH_INDEPENDENT)
install(FILES
    cmake/zppConfig.cmake
    cmake/zppPreprocess.cmake
    "${PROJECT_BINARY_DIR}/zppConfigVersion.cmake"
  DESTINATION lib/cmake/zpp)

set(CPACK_PACKAGE_NAME zpp)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "zpp developers <zpp-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "source preprocessor with $define and $include directives")
set(CPACK_PACKAGE_DESCRIPTION
  "zpp copies source text, replacing every identifier outside comments and literals that names a macro stored with $define, and scanning files named with $include in place. Each input file gives one output file, written in DOS text mode.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the binary links (libc, libstdc++, ...) become the
# package's dependencies, computed by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
