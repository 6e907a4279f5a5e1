# qscope_add_build_stamp(<target>): compiles the build-stamp block into <target>.
#
# The block sits in read-only data right after the 36-character marker that a stamping
# step searches for: a 32-bit little-endian size (whole block), 0, the stamp version 3,
# then the tags H (build machine), D (date), T (time), S (revision, codeline), N (build
# number), I (build spec), K (build ID) and E. Strings are a 32-bit byte count that
# includes a terminating zero byte. The values are taken when the build is configured.

set(QSCOPE_BUILD_NUMBER "-1" CACHE STRING "Build number written into the build stamp (-1: none)")
set(QSCOPE_BUILD_SPEC "RELEASE" CACHE STRING "Build spec written into the build stamp")
set(QSCOPE_STAMP_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/BuildStampBlock.cpp.in CACHE INTERNAL "")

function(_qscope_stamp_int out value)
  math(EXPR bits "${value} & 0xFFFFFFFF")
  set(bytes "")
  foreach(shift 0 8 16 24)
    math(EXPR byte "(${bits} >> ${shift}) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
    list(APPEND bytes ${byte})
  endforeach()
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

function(_qscope_stamp_string out text)
  string(HEX "${text}" hex)
  string(LENGTH "${hex}" digits)
  math(EXPR count "${digits} / 2 + 1")
  _qscope_stamp_int(bytes ${count})
  string(REGEX MATCHALL ".." pairs "${hex}")
  foreach(pair IN LISTS pairs)
    list(APPEND bytes 0x${pair})
  endforeach()
  list(APPEND bytes 0x00)
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

function(_qscope_stamp_tag out letter)
  string(HEX "${letter}" hex)
  set(${out} 0x${hex} PARENT_SCOPE)
endfunction()

function(qscope_add_build_stamp target)
  cmake_host_system_information(RESULT host QUERY HOSTNAME)
  string(TIMESTAMP date "%Y-%m-%d")
  string(TIMESTAMP time "%H:%M:%S")
  set(revision -1)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND count MATCHES "^[0-9]+$")
      set(revision ${count})
    endif()
  endif()
  set(buildId "qScope_${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}_x64")

  # The host's fields in order: T text, I integer, R revision with its codeline.
  set(fields "")
  foreach(entry "T;H;${host}" "T;D;${date}" "T;T;${time}" "R;S;${revision}" "I;N;${QSCOPE_BUILD_NUMBER}"
      "T;I;${QSCOPE_BUILD_SPEC}" "T;K;${buildId}")
    list(GET entry 0 kind)
    list(GET entry 1 letter)
    list(GET entry 2 value)
    _qscope_stamp_tag(tag ${letter})
    list(APPEND fields ${tag})
    if(kind STREQUAL "T")
      _qscope_stamp_string(bytes "${value}")
    elseif(kind STREQUAL "I")
      _qscope_stamp_int(bytes ${value})
    else()
      _qscope_stamp_int(number ${value})
      _qscope_stamp_string(text "trunk")
      set(bytes ${number} ${text})
    endif()
    list(APPEND fields ${bytes})
  endforeach()
  _qscope_stamp_tag(tag E)
  list(APPEND fields ${tag})

  _qscope_stamp_int(reserved 0)
  _qscope_stamp_int(version 3)
  list(LENGTH fields fieldBytes)
  math(EXPR size "${fieldBytes} + 12")
  _qscope_stamp_int(sizeBytes ${size})
  set(block ${sizeBytes} ${reserved} ${version} ${fields})
  list(JOIN block ", " QSCOPE_STAMP_BYTES)

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_BuildStamp.cpp)
  configure_file(${QSCOPE_STAMP_TEMPLATE} ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
endfunction()
