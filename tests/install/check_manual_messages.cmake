# Checks that doc/zpp.1 documents every message the program can print, under
# the stream the program prints it on, and the version line the binary
# prints. A message added to the code without a line in the manual fails
# here.
#
# Messages are the string literals given to dos_printf, located_printf or
# unplaced_printf in preprocessor/ and support/ (after the message's kind,
# when it has one), and the literals given to report_*() helpers that print
# their argument (their stream is the one of the printf
# in the helper's body). Formats without words of their own ("%s\n", the
# version line's fields) are no messages. In the manual, each message is a
# line of its own in the "Standard output" or "Standard error" subsection,
# with %s written as a word in italics and %d as the number. The texts given
# to warn_at are lines of the "Warnings" subsection in the same way.
#
# Usage: cmake -DSOURCE_ROOT=<repo> -DZPP=<binary> -P check_manual_messages.cmake
cmake_minimum_required(VERSION 3.25)

set(manual "${SOURCE_ROOT}/doc/zpp.1")
file(READ "${manual}" roff)

# The manual's text as a reader sees it: font changes and zero-width escapes
# dropped, character escapes replaced by the characters.
foreach(escape IN ITEMS "\\f[BIRP]" "\\f\\(..")
  string(REGEX REPLACE "\\${escape}" "" roff "${roff}")
endforeach()
string(REPLACE "\\&" "" roff "${roff}")
string(REPLACE "\\|" "" roff "${roff}")
string(REPLACE "\\-" "-" roff "${roff}")
string(REPLACE "\\(dq" "\"" roff "${roff}")
string(REPLACE "\\(aq" "'" roff "${roff}")
string(REPLACE "\\ " " " roff "${roff}")
string(REPLACE "\\e" "\\" roff "${roff}")

# The text of one subsection, from its heading to the next heading, with a
# newline before each line so that a whole line can be matched as "\n...\n".
function(get_subsection title out_var)
  string(FIND "${roff}" "\n.SS ${title}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "doc/zpp.1 has no subsection \"${title}\"")
  endif()
  string(SUBSTRING "${roff}" ${start} -1 rest)
  string(LENGTH "\n.SS ${title}" heading_length)
  string(SUBSTRING "${rest}" ${heading_length} -1 rest)
  string(REGEX REPLACE "\n\\.S[HS] .*" "\n" section "${rest}")
  set(${out_var} "${section}" PARENT_SCOPE)
endfunction()
get_subsection("Standard output" section_dos_standard_output)
get_subsection("Standard error" section_dos_standard_error)
get_subsection("Warnings" section_warnings)

set(c_string "\"(([^\"\\\\]|\\\\.)*)\"")
set(failures "")
set(checked "")

# Checks one format against the subsection of its stream.
function(check_message format stream origin)
  string(REPLACE "\\n" "" text "${format}")
  string(REGEX REPLACE "%[-0-9.]*l?[dsu]" "" words "${text}")
  if(NOT words MATCHES "[A-Za-z]")
    return()
  endif()
  if(NOT stream MATCHES "^(dos_standard_(output|error)|warnings)$")
    string(APPEND failures "\n  ${origin}: cannot tell the stream of \"${text}\"")
    set(failures "${failures}" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "%[-0-9.]*s" "<name>" pattern "${text}")
  string(REGEX REPLACE "%[-0-9.]*l?[du]" "<number>" pattern "${pattern}")
  string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" pattern "${pattern}")
  string(REPLACE "<name>" "[^ \n]+" pattern "${pattern}")
  string(REPLACE "<number>" "[0-9]+" pattern "${pattern}")
  if(NOT section_${stream} MATCHES "\n${pattern}\n")
    string(REPLACE "dos_standard_" "standard " stream_name "${stream}")
    string(REPLACE "warnings" "Warnings" stream_name "${stream_name}")
    string(APPEND failures "\n  ${origin}: \"${text}\" is not a line under \"${stream_name}\" in doc/zpp.1")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
  list(APPEND checked "${text}")
  set(checked "${checked}" PARENT_SCOPE)
endfunction()

file(GLOB sources "${SOURCE_ROOT}/preprocessor/*.cc" "${SOURCE_ROOT}/support/*.cc")
foreach(source IN LISTS sources)
  file(READ "${source}" code)
  string(REPLACE ";" "<semicolon>" code "${code}")
  cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${SOURCE_ROOT}" OUTPUT_VARIABLE origin)

  set(kind "(message_kind::[a-z_]+,[ \t\r\n]*)?")
  string(REGEX MATCHALL "(dos|located|unplaced)_printf\\(${kind}[^,]*,[ \t\r\n]*${c_string}" calls "${code}")
  foreach(call IN LISTS calls)
    string(REGEX MATCH "(dos|located|unplaced)_printf\\(${kind}([^,]*),[ \t\r\n]*${c_string}" call "${call}")
    set(format "${CMAKE_MATCH_4}")
    string(STRIP "${CMAKE_MATCH_3}" stream)
    string(REGEX REPLACE "\\(\\)$" "" stream "${stream}")
    check_message("${format}" "${stream}" "${origin}")
  endforeach()

  string(REGEX MATCHALL "warn_at\\([^\"{]*${c_string}" calls "${code}")
  foreach(call IN LISTS calls)
    string(REGEX MATCH "warn_at\\([^\"{]*${c_string}" call "${call}")
    check_message("${CMAKE_MATCH_1}" "warnings" "${origin}")
  endforeach()

  string(REGEX MATCHALL "report_[a-z_]+\\([ \t\r\n]*${kind}${c_string}" calls "${code}")
  foreach(call IN LISTS calls)
    string(REGEX MATCH "(report_[a-z_]+)\\([ \t\r\n]*${kind}${c_string}" call "${call}")
    set(helper "${CMAKE_MATCH_1}")
    set(format "${CMAKE_MATCH_3}")
    set(stream "")
    if(code MATCHES "${helper}\\((message_kind [a-z_]+, )?const char\\* [a-z_]+\\) {[^}]*(dos|located)_printf\\(([a-z_]+, )?([a-z_]+)\\(\\)")
      set(stream "${CMAKE_MATCH_4}")
    endif()
    check_message("${format}" "${stream}" "${origin} (${helper})")
  endforeach()
endforeach()

# The extraction itself must work: messages known to exist have to be found.
foreach(known IN ITEMS "cannot open %s" "error parsing define" "too many defines, limit is %d")
  if(NOT known IN_LIST checked)
    string(APPEND failures "\n  the message \"${known}\" was not found in the code: the extraction is broken")
  endif()
endforeach()

execute_process(COMMAND "${ZPP}" -version OUTPUT_VARIABLE version RESULT_VARIABLE status)
string(REGEX REPLACE "\r?\n$" "" version "${version}")
if(NOT status EQUAL 0 OR version STREQUAL "")
  string(APPEND failures "\n  zpp -version failed (status ${status})")
else()
  string(FIND "${roff}" "\n${version}\n" version_at)
endif()
if(version_at EQUAL -1)
  string(APPEND failures "\n  the version line \"${version}\" is not in doc/zpp.1")
endif()

if(failures)
  string(REPLACE "<semicolon>" ";" failures "${failures}")
  message(FATAL_ERROR "doc/zpp.1 is out of date:${failures}")
endif()
list(REMOVE_DUPLICATES checked)
list(JOIN checked "\n  " checked)
message(STATUS "doc/zpp.1 documents every message:\n  ${checked}\nand the version line")
