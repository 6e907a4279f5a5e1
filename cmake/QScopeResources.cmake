# Where the running program finds its resources and scripts.
#
# A build folder is a development tree: the marker file makes the environment look under
# <build>/halvern/apps/qScope3/, where the source resources, their scripts folder and the
# docs folder (the user guide) are linked, so edits to the scripts show at the next start
# without a rebuild. The folder is also linked as resources/ beside bin/. An installed tree keeps the resources under
# <prefix>/share/qScope3 (the user guide in its docs/) and the start-up scripts in <prefix>/scripts.

set(QSCOPE_RESOURCES_SOURCE ${PROJECT_SOURCE_DIR}/resources)
set(QSCOPE_DEV_APP_ROOT ${CMAKE_BINARY_DIR}/halvern/apps/qScope3)

file(TOUCH ${CMAKE_BINARY_DIR}/.pulse.properties)
file(MAKE_DIRECTORY ${QSCOPE_DEV_APP_ROOT})
file(CREATE_LINK ${QSCOPE_RESOURCES_SOURCE} ${QSCOPE_DEV_APP_ROOT}/resources SYMBOLIC)
file(CREATE_LINK ${QSCOPE_RESOURCES_SOURCE}/scripts ${QSCOPE_DEV_APP_ROOT}/scripts SYMBOLIC)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/docs ${QSCOPE_DEV_APP_ROOT}/docs SYMBOLIC)
file(CREATE_LINK ${QSCOPE_RESOURCES_SOURCE} ${CMAKE_BINARY_DIR}/resources SYMBOLIC)

include(GNUInstallDirs)

# The shared libraries of ours that a target links, directly or through other targets.
function(qscope_linked_shared_libraries target out)
  set(seen ${target})
  set(queue ${target})
  set(found "")
  while(queue)
    list(POP_FRONT queue current)
    set(links "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(value ${current} ${property})
      if(value)
        list(APPEND links ${value})
      endif()
    endforeach()
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT TARGET ${link} OR link IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${link})
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        continue()
      endif()
      list(APPEND queue ${link})
      get_target_property(type ${link} TYPE)
      if(type STREQUAL "SHARED_LIBRARY")
        list(APPEND found ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The program looks for its libraries in ../lib (its install rpath): every shared library
# of ours it needs goes there (the runtime-dependency rule leaves out a project's own
# targets), the system's stay where they are. All are built with the install run path
# already: a build run path padded for the install one would hold empty entries.
qscope_linked_shared_libraries(qScope3 QSCOPE_INSTALLED_LIBRARIES)
set_target_properties(qScope3 ${QSCOPE_INSTALLED_LIBRARIES} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS qScope3
  RUNTIME_DEPENDENCIES
    DIRECTORIES ${CMAKE_BINARY_DIR}/bin
    POST_EXCLUDE_REGEXES "^/usr/" "^/lib/" "^/lib64/"
  RUNTIME DESTINATION bin
  LIBRARY DESTINATION lib)
install(TARGETS ${QSCOPE_INSTALLED_LIBRARIES} LIBRARY DESTINATION lib)
install(DIRECTORY ${QSCOPE_RESOURCES_SOURCE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qScope3 PATTERN scripts EXCLUDE)
install(DIRECTORY ${QSCOPE_RESOURCES_SOURCE}/scripts/ DESTINATION scripts)
install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md DESTINATION ${CMAKE_INSTALL_DATADIR}/qScope3/docs)
