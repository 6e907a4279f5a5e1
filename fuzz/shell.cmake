# The JSON reader takes watch files from anywhere on disk.
qscope_add_fuzz_target(json_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonReaderFuzz.cpp LIBRARIES qscope_shell)
# The packet debugger lists frames of capture files, which may be damaged.
qscope_add_fuzz_target(packet_describer SOURCES ${CMAKE_CURRENT_LIST_DIR}/PacketDescriberFuzz.cpp LIBRARIES qscope_shell)
# The watch-document layer above the JSON reader: rows from any watch file.
qscope_add_fuzz_target(watch_document SOURCES ${CMAKE_CURRENT_LIST_DIR}/WatchDocumentFuzz.cpp LIBRARIES qscope_shell)
