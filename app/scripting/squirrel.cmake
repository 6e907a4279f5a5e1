# sqp: the binding layer over the Squirrel VM.
list(APPEND SCRIPTING_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sqp.cpp)
list(APPEND SCRIPTING_LIBRARIES squirrel kvutils)
