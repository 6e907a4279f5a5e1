/*
 * Gives LUAPLUS_API default symbol visibility while the library builds, otherwise nothing.
 */
#pragma once

#if defined(LUAPLUS_BUILDING)
#define LUAPLUS_API __attribute__((visibility("default")))
#else
#define LUAPLUS_API
#endif
