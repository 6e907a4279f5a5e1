# Plug-in manager tests and the small plug-in libraries they load. Each test plug-in is
# TestPlugin.cpp built with its own description: id, version, required ids, name.
set(TEST_PLUGIN_DIR ${CMAKE_CURRENT_BINARY_DIR}/testplugins)

function(qscope_add_test_plugin name id version requires)
  add_library(testplugin_${name} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/TestPlugin.cpp)
  qscope_target_defaults(testplugin_${name})
  target_link_libraries(testplugin_${name} PRIVATE ORVCore)
  target_compile_definitions(testplugin_${name} PRIVATE
    TEST_PLUGIN_ID=${id} TEST_PLUGIN_VERSION=${version} "TEST_PLUGIN_REQUIRES=${requires}"
    "TEST_PLUGIN_NAME=L\"${name}\"" ${ARGN})
  set_target_properties(testplugin_${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${TEST_PLUGIN_DIR})
  add_dependencies(framework_app_tests testplugin_${name})
endfunction()

qscope_add_test_plugin(A 1 1 "2")
qscope_add_test_plugin(B 2 1 "")
qscope_add_test_plugin(V1 3 1 "")
qscope_add_test_plugin(V2 3 2 "")
qscope_add_test_plugin(NeedsMissing 4 1 "99")
qscope_add_test_plugin(NeedsNeedsMissing 5 1 "4")
qscope_add_test_plugin(CycleX 6 1 "7")
qscope_add_test_plugin(CycleY 7 1 "6")
qscope_add_test_plugin(Unsupported 8 1 "" TEST_PLUGIN_UNSUPPORTED)
qscope_add_test_plugin(CreatesNothing 9 1 "" TEST_PLUGIN_CREATES_NOTHING)
qscope_add_test_plugin(Full 12 3 "2,2" TEST_PLUGIN_FULL_DESCRIPTION)
qscope_add_test_plugin(V3NeedsMissing 3 3 "99")

add_library(testplugin_NotAPlugin MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/NotAPlugin.cpp)
qscope_target_defaults(testplugin_NotAPlugin)
set_target_properties(testplugin_NotAPlugin PROPERTIES PREFIX "" OUTPUT_NAME NotAPlugin
  LIBRARY_OUTPUT_DIRECTORY ${TEST_PLUGIN_DIR})
add_dependencies(framework_app_tests testplugin_NotAPlugin)

target_sources(framework_app_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/PluginManagerTest.cpp
  ${PROJECT_SOURCE_DIR}/tests/framework/scripting/ScriptingTestSupport.cpp)
target_compile_definitions(framework_app_tests PRIVATE "TEST_PLUGIN_DIR=\"${TEST_PLUGIN_DIR}\"")
