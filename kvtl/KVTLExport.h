/*
 * Gives KVTL_API default symbol visibility when KVTL_BUILDING is defined, otherwise nothing.
 */
#pragma once

#if defined(KVTL_BUILDING)
#define KVTL_API __attribute__((visibility("default")))
#else
#define KVTL_API
#endif
