# Installing zpp on Windows and packing it as a ZIP (cpack in build-windows):
# bin/zpp.exe (installed by preprocessor/), and beside bin/ the README, the
# license and the manual as plain text, zpp.txt, made from doc/zpp.1 with
# groff at build time.
find_program(ZPP_GROFF groff REQUIRED)
add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/zpp.txt"
  COMMAND "${ZPP_GROFF}" -man -Tascii -P-c -P-b -P-u "${PROJECT_SOURCE_DIR}/doc/zpp.1" > "${PROJECT_BINARY_DIR}/zpp.txt"
  DEPENDS "${PROJECT_SOURCE_DIR}/doc/zpp.1"
  COMMENT "Writing the manual as text"
  VERBATIM)
add_custom_target(manual_text ALL DEPENDS "${PROJECT_BINARY_DIR}/zpp.txt")

install(FILES README.md LICENSE "${PROJECT_BINARY_DIR}/zpp.txt" DESTINATION .)

set(CPACK_PACKAGE_NAME zpp)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "source preprocessor with $define and $include directives")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
