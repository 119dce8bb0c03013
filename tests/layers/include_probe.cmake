# Compiles a file holding one #include against the include directories a layer's target exposes.
#   cmake -DCOMPILER=<c++> -DINCLUDES=<dir>|<dir>… -DHEADER=<layer>/<file>.h -DEXPECT=visible|hidden
#         -DNAME=<probe> -P include_probe.cmake
# "hidden" passes only when the compiler fails because it cannot find that very header, so a probe that
# breaks for another reason never counts as a kept layer.
cmake_minimum_required(VERSION 3.25)
foreach(_var COMPILER INCLUDES HEADER EXPECT NAME)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "include_probe: ${_var} is not set")
  endif()
endforeach()

set(_probe ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.cpp)
file(WRITE ${_probe} "#include \"${HEADER}\"\n")
string(REPLACE "|" ";" _dirs "${INCLUDES}")
set(_flags)
foreach(_dir ${_dirs})
  list(APPEND _flags -I${_dir})
endforeach()
execute_process(
  # In English, whatever the user's language, so that the reason of a failure can be read.
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${COMPILER} -std=c++20 -fsyntax-only ${_flags} ${_probe}
  RESULT_VARIABLE _status ERROR_VARIABLE _errors OUTPUT_QUIET)
file(REMOVE ${_probe})

if(EXPECT STREQUAL "visible")
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile here but does not:\n${_errors}")
  endif()
elseif(EXPECT STREQUAL "hidden")
  if(_status EQUAL 0)
    message(FATAL_ERROR "${HEADER} compiles here although this layer must not see it")
  endif()
  string(FIND "${_errors}" "${HEADER}: No such file or directory" _missing)
  if(_missing EQUAL -1)
    message(FATAL_ERROR "${HEADER} failed for another reason than being out of sight:\n${_errors}")
  endif()
else()
  message(FATAL_ERROR "include_probe: EXPECT is visible or hidden, not ${EXPECT}")
endif()
