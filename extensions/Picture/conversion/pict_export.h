// The mark of what the picture module exports by name to the modules that link it (the
// conversion process, its records and the row converters; the picture component and the holders
// of its readers, which the web export reads pictures through).
#pragma once

#define VL_PICT_EXPORT __attribute__((visibility("default")))
