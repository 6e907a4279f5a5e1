/*
 * Exports marked declarations while KVUTILS_BUILDING is defined; otherwise the mark is empty.
 */
#pragma once

#if defined(KVUTILS_BUILDING)
#define KVUTILS_API __attribute__((visibility("default")))
#else
#define KVUTILS_API
#endif
