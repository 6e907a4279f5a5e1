# Installs the build FOLDER into a fresh prefix and starts the installed program with --help
# (which needs no display): a tree missing a library of ours cannot start. The installed run
# paths must hold $ORIGIN-relative entries only, as the build's do.
string(RANDOM LENGTH 8 suffix)
set(prefix "${FOLDER}/install-check-${suffix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${FOLDER}" --prefix "${prefix}"
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH "${prefix}/bin/qScope3" --help
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(step "the installed program")
else()
  set(step "cmake --install")
endif()
if(rc EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} -DFOLDER=${prefix} -P ${CMAKE_CURRENT_LIST_DIR}/CheckRunPaths.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out2 ERROR_VARIABLE err)
  set(step "the installed run paths")
endif()
file(REMOVE_RECURSE "${prefix}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${step} failed (${rc}):\n${err}")
endif()
if(NOT out MATCHES "^Usage: qScope3")
  message(FATAL_ERROR "the installed program printed no usage text:\n${out}")
endif()
message(STATUS "the installed program starts")
