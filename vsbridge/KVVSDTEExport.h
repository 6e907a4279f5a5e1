/*
 * Makes KVVSDTE_API export symbols while KVVSDTE_BUILDING is defined, and expand to nothing
 * otherwise.
 */
#pragma once

#if defined(KVVSDTE_BUILDING)
#define KVVSDTE_API __attribute__((visibility("default")))
#else
#define KVVSDTE_API
#endif
