/*
 * Exports marked symbols while the library is built; elsewhere SCENIX_API is empty.
 */
#pragma once

#if defined(SCENIX_BUILDING)
#define SCENIX_API __attribute__((visibility("default")))
#else
#define SCENIX_API
#endif
