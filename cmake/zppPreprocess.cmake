# zpp_preprocess(<out-var> SOURCES <file>... [INCLUDE_DIRS <dir>...])
#
# Adds custom commands that write the output of each source into the build
# tree and sets <out-var> to the list of outputs; give the list to a target
# (add_custom_target(... ALL DEPENDS ${<out-var>})) to have them built.
#
# zpp names an output like its source with the last character replaced by
# 'p' and writes it beside the source name it is given. So each source is
# first copied into CMAKE_CURRENT_BINARY_DIR, keeping its path relative to
# CMAKE_CURRENT_SOURCE_DIR (only the file name for a source outside it), and
# zpp runs there on that relative name: src/main.c gives
# ${CMAKE_CURRENT_BINARY_DIR}/src/main.p. Running in the binary directory
# also makes the names in zpp's dependency file relative to it, which is
# what add_custom_command(DEPFILE) expects (with Ninja, in a subdirectory,
# only under policy CMP0116 NEW: cmake_minimum_required(VERSION 3.20)).
#
# zpp searches "." before its -I directories. The source directory stands in
# for the directory a user would run zpp from, so the include search is the
# binary directory, then CMAKE_CURRENT_SOURCE_DIR, then INCLUDE_DIRS in order
# (relative ones taken from CMAKE_CURRENT_SOURCE_DIR). The source directory
# takes one of zpp's 16 -I places, which leaves 15 for INCLUDE_DIRS.
#
# Each output depends on its source and on zpp itself; the files it
# included come from the dependency file zpp writes when ZPP_DEPFILE is set,
# so changing an included file rebuilds the output.
#
# With ZPP_EXPORT_COMMANDS on (off by default: zpp-lsp then keeps reading
# zpp_flags.txt), every run is also listed in
# ${CMAKE_BINARY_DIR}/zpp_commands.json, one {"directory", "arguments",
# "file"} per source, so that zpp-lsp analyses each source with the run the
# build makes: "directory" and "arguments" are those of the copy's run and
# "file" is the user's own source. The list is written once the top
# directory has been configured, and only when its text changes.
if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "zpp_preprocess needs CMake 3.20 or later (DEPFILE for every generator)")
endif()

option(ZPP_EXPORT_COMMANDS "List each zpp run in zpp_commands.json for zpp-lsp" OFF)

# Returns text as a JSON string, quotes included.
function(_zpp_json_string out_var text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out_var} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Writes the runs collected in the global property ZPP_COMMANDS into
# zpp_commands.json, unless the file already holds that text.
function(_zpp_write_commands)
  get_property(entries GLOBAL PROPERTY ZPP_COMMANDS)
  string(JOIN ",\n" body ${entries})
  set(text "[\n${body}\n]\n")
  set(path "${CMAKE_BINARY_DIR}/zpp_commands.json")
  if(EXISTS "${path}")
    file(READ "${path}" old_text)
    if(old_text STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${text}")
endfunction()

# Adds the run of one source to zpp_commands.json.
function(_zpp_list_command directory source copy)
  set(arguments "")
  foreach(argument IN ITEMS zpp ${ARGN} "${copy}")
    _zpp_json_string(quoted "${argument}")
    list(APPEND arguments "${quoted}")
  endforeach()
  string(JOIN ", " arguments ${arguments})
  _zpp_json_string(quoted_directory "${directory}")
  _zpp_json_string(quoted_source "${source}")
  set_property(GLOBAL APPEND PROPERTY ZPP_COMMANDS
    "  {\"directory\": ${quoted_directory}, \"arguments\": [${arguments}], \"file\": ${quoted_source}}")
  get_property(scheduled GLOBAL PROPERTY ZPP_COMMANDS_SCHEDULED)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY ZPP_COMMANDS_SCHEDULED TRUE)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _zpp_write_commands)
  endif()
endfunction()

function(zpp_preprocess out_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;INCLUDE_DIRS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zpp_preprocess: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "zpp_preprocess: no SOURCES given")
  endif()
  list(LENGTH arg_INCLUDE_DIRS include_dir_count)
  if(include_dir_count GREATER 15)
    message(FATAL_ERROR "zpp_preprocess: at most 15 INCLUDE_DIRS (zpp takes 16 -I options and the source directory uses one)")
  endif()

  set(include_options "-I${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(dir IN LISTS arg_INCLUDE_DIRS)
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    list(APPEND include_options "-I${dir}")
  endforeach()

  set(outputs "")
  foreach(source IN LISTS arg_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR "${source}" NORMALIZE inside_source_dir)
    if(inside_source_dir)
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE copy)
    else()
      cmake_path(GET source FILENAME copy)
    endif()
    string(REGEX REPLACE ".$" "p" output "${copy}")
    if(output STREQUAL copy)
      message(FATAL_ERROR "zpp_preprocess: ${source} ends in 'p', so its output would be the source itself")
    endif()
    set(depfile "${CMAKE_CURRENT_BINARY_DIR}/${output}.d")
    cmake_path(GET copy PARENT_PATH copy_dir)
    file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${copy_dir}")

    # The copy is a step of its own: zpp's dependency file names it as the
    # source, and a file made by the same step that reads it would be a cycle.
    # In an in-source build the source is its own copy.
    if(NOT source STREQUAL "${CMAKE_CURRENT_BINARY_DIR}/${copy}")
      add_custom_command(
        OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${copy}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${copy}"
        DEPENDS "${source}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
        VERBATIM)
    endif()
    add_custom_command(
      OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${output}"
      COMMAND "${CMAKE_COMMAND}" -E env "ZPP_DEPFILE=${depfile}"
              "$<TARGET_FILE:zpp::zpp>" ${include_options} "${copy}"
      DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/${copy}" zpp::zpp
      DEPFILE "${depfile}"
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      COMMENT "zpp ${copy}"
      VERBATIM)
    if(ZPP_EXPORT_COMMANDS)
      _zpp_list_command("${CMAKE_CURRENT_BINARY_DIR}" "${source}" "${copy}" ${include_options})
    endif()
    list(APPEND outputs "${CMAKE_CURRENT_BINARY_DIR}/${output}")
  endforeach()
  set(${out_var} "${outputs}" PARENT_SCOPE)
endfunction()
