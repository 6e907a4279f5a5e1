# Precompiled headers for the libraries whose files spend most of their compile time in
# the same toolkit and standard headers. Each list holds what most of the library's files
# include; every file of the library then sees all of it, so a file still includes what it
# uses.

# A compiler cache takes a file that uses a precompiled header only when told that the
# header's macros and build time need not match; without that it compiles the file anew.
set(QSCOPE_PCH_LAUNCHER "")
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(QSCOPE_PCH_LAUNCHER ${CMAKE_COMMAND} -E env
    "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
    ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# qscope_precompile(<target> <header>...): only where the target exists in this build.
function(qscope_precompile target)
  if(TARGET ${target})
    target_precompile_headers(${target} PRIVATE ${ARGN})
    if(QSCOPE_PCH_LAUNCHER)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${QSCOPE_PCH_LAUNCHER}")
    endif()
  endif()
endfunction()

set(QSCOPE_PCH_STD <algorithm> <functional> <map> <memory> <string> <unordered_map> <vector>)
set(QSCOPE_PCH_WX <wx/string.h> <wx/thread.h> <wx/event.h> <wx/image.h> <wx/bitmap.h>
  <wx/window.h> <wx/control.h> <wx/frame.h> <wx/textctrl.h> <wx/dialog.h> <wx/panel.h>
  <wx/timer.h> <wx/notebook.h> <wx/sizer.h>)

qscope_precompile(ORVCore ${QSCOPE_PCH_STD} ${QSCOPE_PCH_WX})
qscope_precompile(kvwidgets ${QSCOPE_PCH_STD} ${QSCOPE_PCH_WX})
qscope_precompile(qscope_shell ${QSCOPE_PCH_STD} ${QSCOPE_PCH_WX} <deque> <mutex> <thread>)
# Its file-local trunc(float) would be ambiguous beside the toolkit's <math.h>.
if(TARGET qscope_shell)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/app/shell/dialogs/qScopeBannerModel.cpp
    TARGET_DIRECTORY qscope_shell PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endif()
