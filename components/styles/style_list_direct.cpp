// Direct formatting: a property changed for one holder of a style only, through unnamed
// variants that the list shares between holders whose formatting is the same.
#include "components/styles/style_list.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/lists/use_var_list.h"

#include <cstring>
#include <vector>

std::vector<uint8_t> CStyleList::OwnData(int32_t index) const {
    TTaggedMallocAccess own(0);
    own.ReadData(elements, index, HeaderSize());
    return std::vector<uint8_t>(own.Buffer(), own.Buffer() + own.BufferSize());
}

int32_t CStyleList::FindEqualVariant(uint32_t styleClass, int32_t base,
                                     const std::vector<uint8_t>& data, int32_t except,
                                     int32_t exceptToo) const {
    if (!elements) return 0;
    for (int32_t i = 1; i <= elements->Count(); ++i)
        if (i != except && i != exceptToo && IsEqualVariant(i, styleClass, base, data)) return i;
    return 0;
}

bool CStyleList::IsEqualVariant(int32_t index, uint32_t styleClass, int32_t base,
                                const std::vector<uint8_t>& data) const {
    TStyleDataHeader header;
    if (!elements || !ReadHeader(index, &header)) return false;
    if (header.nameIndex != 0 || header.styleClass != styleClass || header.basedUpon != base ||
        (header.flags & kStyleBeingCreated))
        return false;
    return OwnData(index) == data;
}

int32_t CStyleList::AcquireVariant(uint32_t styleClass, int32_t base,
                                   const std::vector<uint8_t>& data) {
    if (!elements) return 0;
    if (const int32_t equal = FindEqualVariant(styleClass, base, data, 0, 0)) {
        UseFreeAt(equal, true);
        return equal;
    }
    const int32_t made =
        AddStyleElement(styleClass, base, nullptr, data.data(), static_cast<uint32_t>(data.size()));
    CStyle* style = StyleAt(made, 0);
    if (!style) {
        DeleteAt(made);
        return 0;
    }
    try {
        TStyleOwnData own(style);
        style->UseFreeRefs(true, own.Get());
    } catch (...) {
        DeleteAt(made);
        throw;
    }
    return made;
}

namespace {

// Sets the property on the style; a style that refuses it may be of the wrong class for it:
// the class whose record triggers on the tag stores it, and the entry takes that class (and
// goes back when that class refuses too). *style is the style of the entry afterwards.
int32_t SetOrConvert(CStyleList* list, int32_t index, uint32_t kind, uint32_t tag,
                     const TValue* value, uint16_t flags, CStyle** style) {
    CStyle* s = *style;
    int32_t status = 0;
    {
        TStyleOwnData own(s);
        status = s->SetStyleProp(tag, value, s->Base(), own.Get(), flags);
    }
    if (status != kStatusPropertyRefused || !value) return status;
    TStyleClass* target = TStyleClass::FindStyle(kind, tag, nullptr);
    const uint32_t before = s->Class()->tag;
    if (!target || target->styleClass == before) return status;
    list->ConvertStyle(index, target->styleClass);
    CStyle* converted = list->StyleAt(index, 0);
    if (converted) {
        TStyleOwnData own(converted);
        status = converted->SetStyleProp(tag, value, converted->Base(), own.Get(), flags);
    } else {
        status = kStatusPropertyRefused;
    }
    if (status < 0) {
        list->ConvertStyle(index, before);
        *style = list->StyleAt(index, 0);
        return status;
    }
    converted->Invalidate(tag, 0);
    *style = converted;
    return kStatusStyleChanged;
}

// A style left with nothing of its class (a pattern fill without pattern) goes back to the
// simpler class.
void SimplifyEntry(CStyleList* list, int32_t index, CStyle** style) {
    if (!*style) return;
    const uint32_t simpler = (*style)->Simplify(0);
    if (simpler == 0 || simpler == (*style)->Class()->tag) return;
    list->ConvertStyle(index, simpler);
    if (CStyle* converted = list->StyleAt(index, 0)) *style = converted;
}

} // namespace

int32_t CStyleList::SetDirectStyleProp(int16_t* slot, uint32_t kind, uint32_t tag,
                                       const TValue* value, uint16_t flags) {
    if (!slot || !elements) return kStatusPropertyRefused;
    CStyle* style = StyleAt(*slot, kind);
    if (!style || style->Index() <= 0) return kStatusPropertyRefused;
    const int32_t current = style->Index();
    if (!style->Named() && current == *slot && UseCountAt(current) == 1) {
        // The holder is the style's only one: it changes in place.
        const uint32_t before = style->Class()->tag;
        const int32_t status = SetOrConvert(this, current, kind, tag, value, flags, &style);
        if (status == kStatusStyleChanged && style && style->Class()->tag == before)
            style->Invalidate(tag, 0);
        if (status >= 0) SimplifyEntry(this, current, &style);
        return status;
    }
    // A variant: based on a named style, or a copy of an unnamed one.
    const int32_t base = style->Named() ? current : style->BasedUpon();
    const std::vector<uint8_t> copied = style->Named() ? std::vector<uint8_t>() : OwnData(current);
    const int32_t variant = AddStyleElement(style->Class()->tag, base, nullptr, copied.data(),
                                            static_cast<uint32_t>(copied.size()));
    CStyle* made = StyleAt(variant, 0);
    if (!made) {
        DeleteAt(variant);
        return kStatusPropertyRefused;
    }
    int32_t status = 0;
    try {
        {
            TStyleOwnData own(made);
            made->UseFreeRefs(true, own.Get());
        }
        const uint32_t before = made->Class()->tag;
        status = SetOrConvert(this, variant, kind, tag, value, flags, &made);
        if (status >= 0 && made) {
            if (made->Class()->tag == before) made->Invalidate(tag, 0);
            SimplifyEntry(this, variant, &made);
        }
    } catch (...) {
        DeleteAt(variant);
        throw;
    }
    if (status < 0 || !made) {
        DeleteAt(variant);
        return status < 0 ? status : kStatusPropertyRefused;
    }
    const uint32_t styleClass = made->Class()->tag;
    // An equal variant the list has already serves instead. The holder's own style comes
    // first, when the property had that value already: then nothing changes, even where an
    // equal copy of it sits lower in the list (a sole holder's change in place can leave one, and
    // stored lists keep it).
    const std::vector<uint8_t> data = OwnData(variant);
    const bool own = current == *slot && IsEqualVariant(current, styleClass, base, data);
    const int32_t equal =
        own ? current
            : FindEqualVariant(styleClass, base, data, variant, current == *slot ? 0 : current);
    const int32_t chosen = equal != 0 ? equal : variant;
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
