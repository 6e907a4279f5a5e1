/*
 * Binds a PS3 target library at run time and offers its C functions through a C++ interface. The
 * loader opens the library by name, looks up the full list of entry points and hands the handle
 * and addresses to a manager object, which owns them from then on. Each manager method fetches its
 * address by number, casts it to the matching plain signature and converts between C buffers and
 * C++ strings or vectors. Once the library is unloaded, the methods that call into it return -1
 * instead.
 */
#include "platform/targetmanagers/TargetManagers.h"

#include <dlfcn.h>

#include <cstring>

namespace targetmanagers {

namespace {

// The plain signatures this layer calls a bound library through; every string parameter is
// a buffer of the given size that the library fills with NUL-terminated text.
using InitFn = int (*)();
using EnumerateFn = int (*)(int (*)(std::uint32_t, void*), void*);
using TargetInfoFn = int (*)(std::uint32_t, char*, std::size_t, char*, std::size_t);
using ConnectionFn = int (*)(std::uint32_t, char*, std::size_t);
using GetTimeoutsFn = int (*)(std::uint32_t, Timeout*, std::uint32_t*);
using SetTimeoutsFn = int (*)(std::uint32_t, const Timeout*, std::uint32_t);
using TargetFn = int (*)(std::uint32_t, std::uint32_t);
using AddressFn = int (*)(std::uint32_t, std::uint32_t, std::uint32_t*);

// These numbers index the address table, which the loader fills in the order of the name list. A
// new entry therefore needs its name at the same position there, and has to stand before
// EntryCount, which gives the table's size.
enum Entry {
    EnumerateTargetsEx, InitTargetComms, CloseTargetComms, GetConnectionInfo, GetTargetInfo,
    GetGamePortIPAddrData, GetGamePortDebugIPAddrData, Connect, Disconnect, GetTimeouts, SetTimeouts,
    EntryCount
};

class LoadedTargetManager final : public PS3TargetManager
{
public:
    // Takes over the library handle, which unload() closes. The entries must be in Entry order,
    // one for each number.
    LoadedTargetManager(void* library, std::vector<void*> entries) : m_library(library), m_entries(std::move(entries)) {}
    ~LoadedTargetManager() override { unload(); }

    int initTargetComms() override { return call<InitFn>(InitTargetComms); }
    int closeTargetComms() override { return call<InitFn>(CloseTargetComms); }
    int enumerateTargets(const std::function<int(std::uint32_t)>& step) override
    {
        auto fn = entry<EnumerateFn>(EnumerateTargetsEx);
        if (fn == nullptr)
            return -1;
        // A lambda without captures converts to the plain function pointer the library expects, so
        // the callable travels through the context pointer. It is passed by address, not copied,
        // and is good only until this method returns.
        auto thunk = [](std::uint32_t target, void* context) {
            return (*static_cast<const std::function<int(std::uint32_t)>*>(context))(target);
        };
        // The context parameter is a non-const void*, so const is cast away here and put back
        // inside the thunk.
        return fn(thunk, const_cast<void*>(static_cast<const void*>(&step)));
    }
    int getTargetInfo(std::uint32_t target, std::string& name, std::string& info) override
    {
        auto fn = entry<TargetInfoFn>(GetTargetInfo);
        if (fn == nullptr)
            return -1;
        // The buffers start zeroed and the library is told one byte less than their size, so the
        // last byte stays NUL even if it fills all 255 it was offered.
        char nameBuffer[256] = {}, infoBuffer[256] = {};
        const int result = fn(target, nameBuffer, sizeof nameBuffer - 1, infoBuffer, sizeof infoBuffer - 1);
        name = nameBuffer;
        info = infoBuffer;
        return result;
    }
    int getConnectionInfo(std::uint32_t target, std::string& connection) override
    {
        auto fn = entry<ConnectionFn>(GetConnectionInfo);
        if (fn == nullptr)
            return -1;
        char buffer[256] = {};
        const int result = fn(target, buffer, sizeof buffer - 1);
        connection = buffer;
        return result;
    }
    int getTimeouts(std::uint32_t target, std::vector<Timeout>& timeouts) override
    {
        auto fn = entry<GetTimeoutsFn>(GetTimeouts);
        if (fn == nullptr)
            return -1;
        std::uint32_t count = 0;
        // The first call passes no array and only asks for the count; a negative result leaves the
        // caller's vector untouched.
        int result = fn(target, nullptr, &count);
        if (result < 0)
            return result;
        // The reported count is capped at 64 before allocating, and the second call is told the
        // capacity really there. If the library first reports 100, it gets 64 slots; if it then
        // writes back 10, the vector shrinks to 10, while a count above 64 leaves it at 64.
        timeouts.assign(std::min<std::uint32_t>(count, 64), Timeout{});
        count = static_cast<std::uint32_t>(timeouts.size());
        result = fn(target, timeouts.data(), &count);
        timeouts.resize(std::min<std::size_t>(count, timeouts.size()));
        return result;
    }
    int setTimeouts(std::uint32_t target, const std::vector<Timeout>& timeouts) override
    {
        auto fn = entry<SetTimeoutsFn>(SetTimeouts);
        return fn == nullptr ? -1 : fn(target, timeouts.data(), static_cast<std::uint32_t>(timeouts.size()));
    }
    int connect(std::uint32_t target) override
    {
        auto fn = entry<TargetFn>(Connect);
        return fn == nullptr ? -1 : fn(target, 0);
    }
    int disconnect(std::uint32_t target) override
    {
        auto fn = entry<TargetFn>(Disconnect);
        return fn == nullptr ? -1 : fn(target, 0);
    }
    int getGamePortDebugIPAddrData(std::uint32_t target, std::uint32_t& address) override
    {
        auto fn = entry<AddressFn>(GetGamePortDebugIPAddrData);
        return fn == nullptr ? -1 : fn(target, 0, &address);
    }
    int getGamePortIPAddrData(std::uint32_t target, std::uint32_t& address) override
    {
        auto fn = entry<AddressFn>(GetGamePortIPAddrData);
        return fn == nullptr ? -1 : fn(target, 0, &address);
    }

    void unload() override
    {
        // Makes a repeated call harmless: the destructor calls this again after an explicit
        // unload.
        if (m_library == nullptr)
            return;
        ::dlclose(m_library);
        m_library = nullptr;
        // The old addresses point into the closed library, so they are dropped, while the table
        // keeps its full length for indexing.
        m_entries.assign(EntryCount, nullptr);
    }
    bool isLoaded() const override { return m_library != nullptr; }

private:
    template <typename Fn>
    Fn entry(Entry which) const
    {
        // The handle is tested before the table is read, so after unload() each lookup gives null,
        // which the callers turn into -1.
        return m_library != nullptr ? reinterpret_cast<Fn>(m_entries[which]) : nullptr;
    }
    template <typename Fn>
    int call(Entry which)
    {
        auto fn = entry<Fn>(which);
        return fn == nullptr ? -1 : fn();
    }

    void* m_library;
    std::vector<void*> m_entries;
};

} // namespace

const std::vector<const char*>& ps3EntryPointNames()
{
    // In the order of the Entry numbers above.
    static const std::vector<const char*> names = {
        "SNPS3EnumerateTargetsEx", "SNPS3InitTargetComms", "SNPS3CloseTargetComms", "SNPS3GetConnectionInfo",
        "SNPS3GetTargetInfo", "SNPS3GetGamePortIPAddrData", "SNPS3GetGamePortDebugIPAddrData", "SNPS3Connect",
        "SNPS3Disconnect", "SNPS3GetTimeouts", "SNPS3SetTimeouts",
    };
    return names;
}

std::unique_ptr<PS3TargetManager> loadPS3TargetManager(const char* libraryName, LoadResult& result)
{
    // Set first, so the early returns below report NotFound without setting it themselves.
    result = LoadResult::NotFound;
    if (libraryName == nullptr || std::strchr(libraryName, '/') != nullptr)
        return nullptr; // by name from the library search path only
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // rather than a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards.
    void* library = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    std::vector<void*> entries;
    for (const char* name : ps3EntryPointNames()) {
        void* symbol = ::dlsym(library, name);
        // Binding is all or nothing: one absent name closes the library, which no manager owns
        // yet, and reports Incomplete. A manager that exists thus starts with every entry
        // non-null.
        if (symbol == nullptr) {
            ::dlclose(library);
            result = LoadResult::Incomplete;
            return nullptr;
        }
        entries.push_back(symbol);
    }
    result = LoadResult::Bound;
    return std::make_unique<LoadedTargetManager>(library, std::move(entries));
}

std::unique_ptr<XboxDevKit> createXboxDevKit()
{
    // The result is null on every call, so callers have to test it before use.
    return nullptr;
}

} // namespace targetmanagers
