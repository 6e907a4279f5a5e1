// Sanitizer defaults of every test and fuzz-replay program, whoever starts it.
// Our code handles a refused allocation, so an impossible request returns null instead of
// aborting; any finding stops the program with its stack.

extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    // The leak check's own record of dynamic thread-local blocks, kept by intercepting
    // __tls_get_addr, is read back with garbage bounds now and then at exit (seen with the
    // GL driver's thread-locals), and its tracer then dies; thread-locals of ours are static.
    return "detect_leaks=1:allocator_may_return_null=1:abort_on_error=1:intercept_tls_get_addr=0";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// The desktop libraries under wx keep process-lifetime caches (fonts, types, the session
// bus) that they never free; only their own allocations are excused.
__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libfontconfig.so\n"
           "leak:libpango\n"
           "leak:libcairo.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libX11.so\n"
           "leak:libatk\n"
           "leak:libwx_gtk3u_stc-3.2.so\n" // the editor component's own lexer tables
           "leak:libwx_gtk3u_html-3.2.so\n" // the help viewer's tag handler tables
           "leak:swrast_dri.so\n"; // the software GL driver's selection mode, once its hit buffer overflows
}

} // extern "C"
