// TWMFSizeParser: measures a Windows metafile before it is placed. An enhanced metafile's size
// is its header's frame; an old one's is its placeable header's box, or else what the walk of
// its mapping records leaves. Sizes are 16.16 points, as rectangles whose left and top are 0.
#pragma once

#include "pictures/wmf/wmf_parser.h"

class TWMFSizeParser : public TWMFParser {
public:
    TWMFSizeParser() = default;

    // The size of an enhanced metafile; a stream shorter than its header throws.
    void GetSizeOfEMF(TStream* stream, TRect* size);
    // The size of an old metafile; true when it has a placeable header.
    bool GetSizeOfOldWMF(TStream* stream, TRect* size);
};
