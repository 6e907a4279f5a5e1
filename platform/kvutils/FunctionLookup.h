#pragma once

// Typed functions looked up by name in a loaded library, or with RTLD_DEFAULT in what the
// process has loaded already.

#include <dlfcn.h>

#include <cstring>

namespace KVutils {

/// Sets `function` to the library's function of that name; false, leaving it as it was,
/// when the library has none.
template <typename Function>
bool findFunction(void* library, const char* name, Function& function)
{
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr)
        return false;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return true;
}

} // namespace KVutils
