# Installing zpp on Windows and packing it as a ZIP (cpack in build-windows):
# bin/zpp.exe and bin/zpp-lsp.exe (installed by preprocessor/ and lsp/), and
# beside bin/ the README, the license and the manuals as plain text, zpp.txt
# and zpp-lsp.txt, made from doc/zpp.1 and doc/zpp-lsp.1 with groff at build
# time.
find_program(ZPP_GROFF groff REQUIRED)
foreach(page zpp zpp-lsp)
  add_custom_command(
    OUTPUT "${PROJECT_BINARY_DIR}/${page}.txt"
    COMMAND "${ZPP_GROFF}" -man -Tascii -P-c -P-b -P-u "${PROJECT_SOURCE_DIR}/doc/${page}.1" > "${PROJECT_BINARY_DIR}/${page}.txt"
    DEPENDS "${PROJECT_SOURCE_DIR}/doc/${page}.1"
    COMMENT "Writing the manual ${page}.1 as text"
    VERBATIM)
endforeach()
add_custom_target(manual_text ALL DEPENDS "${PROJECT_BINARY_DIR}/zpp.txt" "${PROJECT_BINARY_DIR}/zpp-lsp.txt")

install(FILES README.md LICENSE "${PROJECT_BINARY_DIR}/zpp.txt" "${PROJECT_BINARY_DIR}/zpp-lsp.txt" DESTINATION .)

set(CPACK_PACKAGE_NAME zpp)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SYSTEM_NAME windows-x86_64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "source preprocessor with $define and $include directives")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
