# find_package(zpp) support: the imported executable zpp::zpp and the
# zpp_preprocess() function (see zppPreprocess.cmake).
#
# This file is installed in <prefix>/lib/cmake/zpp, so the binary is found
# three levels up, in <prefix>/bin: the prefix can be moved as a whole.
get_filename_component(_zpp_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET zpp::zpp)
  add_executable(zpp::zpp IMPORTED)
  set_target_properties(zpp::zpp PROPERTIES IMPORTED_LOCATION "${_zpp_prefix}/bin/zpp")
endif()
unset(_zpp_prefix)

include("${CMAKE_CURRENT_LIST_DIR}/zppPreprocess.cmake")
