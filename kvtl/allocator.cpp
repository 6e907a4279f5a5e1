#include "kvtl/allocator.h"


namespace kvtl {

allocator* g_defaultAllocator = nullptr;

namespace {

// Remembered so that reinstalling the built-in allocator reuses the same object.
aligned_allocator* builtInAllocator = nullptr;

allocator* installBuiltIn()
{
    if (builtInAllocator == nullptr)
        builtInAllocator = new aligned_allocator();
    g_defaultAllocator = builtInAllocator;
    return g_defaultAllocator;
}

// Runs while the library loads, before the static objects of any library that links it.
struct Installer
{
    Installer() { installBuiltIn(); }
};
Installer installer;

} // namespace

allocator* KVTLGetDefaultAllocator()
{
    if (g_defaultAllocator != nullptr)
        return g_defaultAllocator;
    return installBuiltIn();
}

void KVTLSetDefaultAllocator(allocator* defaultAllocator)
{
    g_defaultAllocator = defaultAllocator;
}

void KVTLDeleteDefaultAllocator()
{
    if (g_defaultAllocator == nullptr)
        return;
    if (g_defaultAllocator == builtInAllocator)
        builtInAllocator = nullptr;
    delete g_defaultAllocator;
    g_defaultAllocator = nullptr;
}

void* KVTLAlloc(std::uint64_t size)
{
    return g_defaultAllocator->alloc(size);
}

void* KVTLCalloc(std::uint64_t size)
{
    return g_defaultAllocator->calloc(size);
}

void KVTLFree(void* block)
{
    g_defaultAllocator->free(block);
}

} // namespace kvtl
