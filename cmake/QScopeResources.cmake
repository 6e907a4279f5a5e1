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
# The program looks for its libraries in ../lib (its install rpath); every shared library
# of ours it needs goes there, the system's stay where they are. It is built with that run
# path already: a build run path padded for the install one would hold empty entries.
set_target_properties(qScope3 PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS qScope3
  RUNTIME_DEPENDENCIES
    DIRECTORIES ${CMAKE_BINARY_DIR}/bin
    POST_EXCLUDE_REGEXES "^/usr/" "^/lib/" "^/lib64/"
  RUNTIME DESTINATION bin
  LIBRARY DESTINATION lib)
install(DIRECTORY ${QSCOPE_RESOURCES_SOURCE}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qScope3 PATTERN scripts EXCLUDE)
install(DIRECTORY ${QSCOPE_RESOURCES_SOURCE}/scripts/ DESTINATION scripts)
install(FILES ${PROJECT_SOURCE_DIR}/docs/user-guide.md DESTINATION ${CMAKE_INSTALL_DATADIR}/qScope3/docs)
