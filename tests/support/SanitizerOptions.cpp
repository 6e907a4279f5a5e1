// Sanitizer defaults of every test and fuzz-replay program, whoever starts it.
// Our code handles a refused allocation, so an impossible request returns null instead of
// aborting; any finding stops the program with its stack.

extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "detect_leaks=1:allocator_may_return_null=1:abort_on_error=1";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

} // extern "C"
