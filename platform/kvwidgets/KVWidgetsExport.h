/*
 * Lets the library's symbols be exported while it is being built.
 */
#pragma once

#if defined(KVWIDGETS_BUILDING)
#define KVWIDGETS_API __attribute__((visibility("default")))
#else
#define KVWIDGETS_API
#endif
