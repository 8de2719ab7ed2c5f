// The entries of the markup list (21454) that the content elements and the rendered images
// write, by their role; the opening and closing of tags are the writer's (kMarkupTagOpen ...).
#pragma once

#include <cstdint>

enum : int32_t {
    kMarkupAnchor = 10,
    kMarkupClass = 11,
    kMarkupHref = 12,
    kMarkupId = 13,
    kMarkupTitle = 21,
    kMarkupHeight = 29,
    kMarkupWidth = 33,
    kMarkupSource = 46,
    kMarkupDiv = 75,
    kMarkupImage = 111,
    kMarkupStyle = 184
};
