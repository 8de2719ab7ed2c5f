// The installed property operations of floating objects and hyperlinks.
#include "word/word_element_properties.h"

namespace {

TElementPropertyCalls gElementPropertyCalls;

} // namespace

const TElementPropertyCalls& ElementPropertyCalls() {
    return gElementPropertyCalls;
}

TElementPropertyCalls SetElementPropertyCalls(const TElementPropertyCalls& calls) {
    const TElementPropertyCalls previous = gElementPropertyCalls;
    gElementPropertyCalls = calls;
    return previous;
}

bool TagListContains(const uint32_t* list, uint32_t tag) {
    for (; list && *list; ++list)
        if (*list == tag) return true;
    return false;
}
