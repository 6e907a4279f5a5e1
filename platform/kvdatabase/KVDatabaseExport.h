/*
 * Exports the marked symbols from the shared library while it is being built.
 */
#pragma once

#if defined(KVDATABASE_BUILDING)
#define KVDATABASE_API __attribute__((visibility("default")))
#else
#define KVDATABASE_API
#endif
