/*
 * Makes marked symbols visible outside the shared library while it is built.
 */
#pragma once

#if defined(KVX2FOUNDATION_BUILDING)
#define KVX2FOUNDATION_API __attribute__((visibility("default")))
#else
#define KVX2FOUNDATION_API
#endif
