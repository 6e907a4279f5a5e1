# Script server and client tests (loopback only, every wait bounded).
target_sources(scripting_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ScriptServerTest.cpp)
