// The mark of what the picture module exports by name to the modules that link it (the
// conversion process, its records and the row converters).
#pragma once

#define VL_PICT_EXPORT __attribute__((visibility("default")))
