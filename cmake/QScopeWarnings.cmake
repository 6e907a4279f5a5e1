# Warnings and sanitizers for our own targets only (outside headers come in as system includes).
add_library(qscope_warnings INTERFACE)
target_compile_options(qscope_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wdouble-promotion -Wformat=2
  -Wimplicit-fallthrough
  # When optimising, GCC's null-dereference analysis reports paths that cannot happen
  # through inlined standard-library code (std::variant, vectors of a known size); the
  # test build keeps it, and its sanitizers catch the real ones at run time.
  $<$<CONFIG:Debug>:-Wnull-dereference>)

add_library(qscope_sanitizers INTERFACE)
if(QSCOPE_SANITIZE)
  # A target with QSCOPE_UNINSTRUMENTED set compiles its own code without the checks (it still
  # links the runtimes its instrumented libraries need).
  target_compile_options(qscope_sanitizers INTERFACE
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:QSCOPE_UNINSTRUMENTED>>>:-fsanitize=address,undefined;-fno-omit-frame-pointer;-fno-sanitize-recover=undefined>")
  target_link_options(qscope_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
# Coverage for libFuzzer reaches the libraries a fuzz target links, not only the target.
if(QSCOPE_LIBFUZZER)
  target_compile_options(qscope_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()
