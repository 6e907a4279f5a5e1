# The JSON reader beside Python's json module on the same generated document.
if(TARGET qscope_shell)
  qscope_add_bench(json SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonBench.cpp LIBRARIES qscope_shell)
endif()
# The agent data view's rebuild per decoded frame (needs a display: run under xvfb-run).
if(TARGET qscope_shell)
  qscope_add_bench(agent_data_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/AgentDataViewBench.cpp
    LIBRARIES qscope_shell qscope_runtime_sim)
endif()
# The watch list's capture-wide search over a 10000-frame, 32-agent capture.
if(TARGET qscope_shell)
  qscope_add_bench(watch_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/WatchSearchBench.cpp
    LIBRARIES qscope_shell qscope_runtime_sim)
endif()
# Saving a 10000-frame, 32-agent capture beside a write, fsync and rename of the same bytes.
if(TARGET qscope_shell)
  qscope_add_bench(capture_save SOURCES ${CMAKE_CURRENT_LIST_DIR}/CaptureSaveBench.cpp
    LIBRARIES qscope_shell qscope_runtime_sim)
endif()
# The real program in this process: the default layout at 1024x768 plays back, steps and
# scrubs a 32-agent capture, then with the inspector and the storage debugger, then with
# every panel shown; milliseconds per frame for the whole frame and per panel, beside decode
# plus viewport redraw alone; the watch panel's timeline search beside decoding alone
# (needs a display of at least 1280x1024: run under xvfb-run).
if(TARGET qScope3)
  qscope_add_bench(app_playback SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppPlaybackBench.cpp
    LIBRARIES ORVCore KVX2 KVTL KVVSDTE qscope_capture qscope_viewport qscope_shell qscope_shell_services
      qscope_scripting qscope_app qscope_runtime_sim)
  target_link_options(bench_app_playback PRIVATE -Wl,--no-as-needed)
  qscope_add_build_stamp(bench_app_playback)
endif()
