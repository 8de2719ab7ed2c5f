// The module is built with hidden visibility; the types other extension modules use are marked
// with this so that they stay visible from it.
#pragma once

#define VL_SP_EXPORT __attribute__((visibility("default")))
