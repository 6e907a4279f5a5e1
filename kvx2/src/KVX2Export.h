/*
 * Gives marked symbols default visibility while KVX2_BUILDING is defined.
 */
#pragma once

#if defined(KVX2_BUILDING)
#define KVX2_API __attribute__((visibility("default")))
#else
#define KVX2_API
#endif
