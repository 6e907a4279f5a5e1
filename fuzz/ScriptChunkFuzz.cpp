// Script text and auto-complete API lines come from files the user hands us: compiling any
// bytes must fail cleanly, a precompiled chunk is never accepted, and any line parses.

#include "framework/scripting/AutoCompleteTemplate.h"

#include "platform/kvutils/StringConversion.h"
#include "platform/luaplus/LuaState.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static LuaPlus::LuaState* state = LuaPlus::LuaState::Create(true, false);
    lua_State* L = state->GetCState();
    const int status = state->LoadBuffer(bytes.data(), bytes.size(), "fuzz");
    // Any status Lua gives is a clean outcome (deep nesting, for one, is a run error: "C stack
    // overflow"); only accepted bytecode is a fault.
    if (bytes.substr(0, 4) == LUA_SIGNATURE && status == 0)
        std::abort();
    lua_settop(L, 0);

    ORV::AutoCompleteTemplate::Record record;
    ORV::AutoCompleteTemplate::parseLine(KVutils::utf8ToWide(bytes), record);
    return 0;
}
