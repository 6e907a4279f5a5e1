/*
 * Marks library symbols as visible while the library is built, and expands to nothing elsewhere.
 */
#pragma once

#if defined(KVDATABASE2_BUILDING)
#define KVDATABASE2_API __attribute__((visibility("default")))
#else
#define KVDATABASE2_API
#endif
