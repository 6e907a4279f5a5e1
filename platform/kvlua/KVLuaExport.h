/*
 * Gives marked symbols default visibility while KVLUA_BUILDING is defined.
 */
#pragma once

#if defined(KVLUA_BUILDING)
#define KVLUA_API __attribute__((visibility("default")))
#else
#define KVLUA_API
#endif
