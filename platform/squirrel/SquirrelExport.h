/*
 * Marks functions for export from the shared library while it is being built.
 */
#pragma once

#if defined(SQUIRREL_BUILDING)
/* Gives a marked symbol default visibility, so it stays exported even when the build hides symbols
   by default. */
#define SQUIRREL_API __attribute__((visibility("default")))
#else
#define SQUIRREL_API
#endif
