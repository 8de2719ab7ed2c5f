// Direct formatting: a property changed for one holder of a style only, through unnamed
// variants that the list shares between holders whose formatting is the same.
#include "components/styles/style_list.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/lists/use_var_list.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> OwnBytes(CStyleList* list, int32_t index) {
    TTaggedMallocAccess own(0);
    own.ReadData(list->Elements(), index, list->HeaderSize());
    return std::vector<uint8_t>(own.Buffer(), own.Buffer() + own.BufferSize());
}

} // namespace

int32_t CStyleList::SetDirectStyleProp(int16_t* slot, uint32_t kind, uint32_t tag,
                                       const TValue* value, uint16_t flags) {
    if (!slot || !elements) return kStatusStyleRefused;
    CStyle* style = StyleAt(*slot, kind);
    if (!style || style->Index() <= 0) return kStatusStyleRefused;
    const int32_t current = style->Index();
    if (!style->Named() && current == *slot && UseCountAt(current) == 1) {
        // The holder is the style's only one: it changes in place.
        int32_t status = 0;
        {
            TStyleOwnData own(style);
            status = style->SetStyleProp(tag, value, style->Base(), own.Get(), flags);
        }
        if (status == kStatusStyleChanged) style->Invalidate(tag, 0);
        return status;
    }
    // A variant: based on a named style, or a copy of an unnamed one.
    const int32_t base = style->Named() ? current : style->BasedUpon();
    const std::vector<uint8_t> copied =
        style->Named() ? std::vector<uint8_t>() : OwnBytes(this, current);
    const uint32_t styleClass = style->Class()->tag;
    const int32_t variant = AddStyleElement(styleClass, base, nullptr, copied.data(),
                                            static_cast<uint32_t>(copied.size()));
    CStyle* made = StyleAt(variant, 0);
    if (!made) {
        DeleteAt(variant);
        return kStatusStyleRefused;
    }
    int32_t status = 0;
    try {
        TStyleOwnData own(made);
        made->UseFreeRefs(true, own.Get());
        status = made->SetStyleProp(tag, value, made->Base(), own.Get(), flags);
    } catch (...) {
        DeleteAt(variant);
        throw;
    }
    if (status < 0) {
        DeleteAt(variant);
        return status;
    }
    made->Invalidate(tag, 0);
    // An equal variant the list has already serves instead.
    int32_t chosen = variant;
    const std::vector<uint8_t> mine = OwnBytes(this, variant);
    for (int32_t i = 1; i <= elements->Count() && chosen == variant; ++i) {
        TStyleDataHeader header;
        if (i == variant || i == current || !ReadHeader(i, &header)) continue;
        if (header.nameIndex != 0 || header.styleClass != styleClass || header.basedUpon != base ||
            (header.flags & kStyleBeingCreated))
            continue;
        if (OwnBytes(this, i) == mine) chosen = i;
    }
    if (chosen != variant) {
        UseFreeAt(chosen, true);
        DeleteAt(variant);
    }
    if (chosen == *slot) {
        DeleteAt(chosen);
        return 0;
    }
    const int32_t old = *slot;
    *slot = static_cast<int16_t>(chosen);
    if (old > 0) DeleteAt(old);
    return kStatusStyleChanged;
}
