/*
 * Exports marked classes when ORVCORE_BUILDING is defined; otherwise expands to nothing.
 */
#pragma once

#if defined(ORVCORE_BUILDING)
#define ORVCORE_API __attribute__((visibility("default")))
#else
#define ORVCORE_API
#endif
