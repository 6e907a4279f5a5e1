/*
 * MESHTOOLS_API exports symbols when MESHTOOLS_BUILDING is defined and is otherwise empty.
 */
#pragma once

#if defined(MESHTOOLS_BUILDING)
#define MESHTOOLS_API __attribute__((visibility("default")))
#else
#define MESHTOOLS_API
#endif
