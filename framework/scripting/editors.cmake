# The script editors, their tools and dialogs, the one-line script entry and the colour editor.
target_sources(ORVCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ColourEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColourManager_Editors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditorDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FunctionList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptEditor_Running.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptHistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptSearchReplace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptTextSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptTools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimpleScriptEntryPanel.cpp)
