// The installed property operations of floating objects and hyperlinks.
#include "word/word_element_properties.h"

#include "text/calculated/text_element_kinds.h"

namespace {

// These plain functions exist so that member calls on the lists fit the table's function pointers;
// they pass every argument and the status through unchanged.
int32_t GetFloatingProperty(CFloatingObjects* list, uint16_t parts, uint32_t code, uint32_t tag,
                            TValue* out, bool flag) {
    return list->GetPropDirect(parts, code, tag, out, flag);
}
int32_t SetFloatingProperty(CFloatingObjects* list, uint16_t parts, uint32_t code, uint32_t tag,
                            const TValue* value) {
    return list->SetPropDirect(parts, code, tag, value);
}

int32_t GetLinkProperty(CHyperLinks* list, uint32_t code, uint32_t tag, TValue* out) {
    return list->GetElementProperty(code, tag, out);
}
int32_t SetLinkProperty(CHyperLinks* list, uint32_t code, uint32_t tag, const TValue* value) {
    return list->SetElementProperty(code, tag, value);
}

// The floating objects and the hyperlinks answer for themselves from the start.
TElementPropertyCalls gElementPropertyCalls{&GetFloatingProperty, &SetFloatingProperty,
                                            &GetLinkProperty, &SetLinkProperty};

} // namespace

const TElementPropertyCalls& ElementPropertyCalls() {
    return gElementPropertyCalls;
}

// The old table is copied before it is overwritten, so the caller can pass the answer back later
// to restore it. The whole table is replaced: a member left at its null default takes that call
// away.
TElementPropertyCalls SetElementPropertyCalls(const TElementPropertyCalls& calls) {
    const TElementPropertyCalls previous = gElementPropertyCalls;
    gElementPropertyCalls = calls;
    return previous;
}

// Zero ends the list, so tag 0 is never found, and a null list holds nothing.
bool TagListContains(const uint32_t* list, uint32_t tag) {
    for (; list && *list; ++list)
        if (*list == tag) return true;
    return false;
}
