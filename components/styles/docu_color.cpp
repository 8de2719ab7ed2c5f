#include "components/styles/docu_color.h"

#include "components/styles/color_list.h"
#include "components/styles/style_record.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/kernel/memory.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/shapes/shape_title.h"
#include "storage/documents/mivo_document.h"

#include <cctype>
#include <cstring>
#include <string>

TClass CDocuColor::sClass(kCDocuColorClassTag, kCStyleClassTag, 0, &CDocuColor::RegisterClass);

namespace {

CObject* MakeDocuColor(uintptr_t owner) {
    return new CDocuColor(reinterpret_cast<const CObject*>(owner));
}

// The four-character code of a kind.
uint32_t KindCode(int16_t kind) {
    switch (kind) {
    case kDocuColorRegistration:
        return kCodeColorRegistration;
    case kDocuColorFixed:
        return kCodeColorFixed;
    case kDocuColorSpot:
        return kCodeColorSpot;
    case kDocuColorGroup:
        return kCodeColorGroup;
    default:
        return kCodeColorProcess;
    }
}

// The code a kind value carries (an enumeration, a tag or a number), 0 for none.
uint32_t CodeOf(const TValue* value) {
    if (!value || value->IsEmpty()) return 0;
    TValue single;
    single.Set(const_cast<TValue*>(value), true);
    single.ConvertToSingle();
    if (single.Type() == kTypeEnumeration || single.Type() == kTypeTag ||
        single.Type() == kTypeUInt32 || single.Type() == kTypeInt32)
        return static_cast<uint32_t>(single.payload);
    return 0;
}

bool IsBlankName(const std::u16string& s) {
    for (char16_t c : s)
        if (c > 0x7F || !std::isspace(static_cast<int>(c))) return false;
    return true;
}

} // namespace

bool ColorOfValue(const TValue* value, TDirectColor* out) {
    TValue* converted = value->Convert(kTypeDirectColor);
    if (!converted) return false;
    const bool ok = converted->Type() == kTypeDirectColor && converted->size == kColorRecordBytes &&
                    converted->payload != 0;
    if (ok)
        std::memcpy(static_cast<TColor*>(out), reinterpret_cast<const void*>(converted->payload),
                    kColorRecordBytes);
    converted->Release();
    return ok;
}

void CDocuColor::RegisterClass() {
    const int32_t maker = RegisterMaker(sClass.tag, &MakeDocuColor);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
}

CDocuColor::CDocuColor(const CObject* owner) : CStyle(owner) {}

int16_t CDocuColor::ColorKindEnum2Val(uint32_t code) {
    switch (code) {
    case kCodeColorRegistration:
        return kDocuColorRegistration;
    case kCodeColorFixed:
        return kDocuColorFixed;
    case kCodeColorSpot:
        return kDocuColorSpot;
    case kCodeColorGroup:
        return kDocuColorGroup;
    default:
        return kDocuColorProcess;
    }
}

bool CDocuColor::IsColorProp(uint32_t tag) {
    switch (tag) {
    case kColorPropValue:
    case kColorPropKind:
    case kColorPropGroup:
    case kColorPropExternUse:
    case kColorPropOverprint:
    case kColorPropSelf:
        return true;
    default:
        return false;
    }
}

TDirectColor* CDocuColor::Color() {
    Validate(0);
    return &color;
}

int16_t CDocuColor::ColorKind() {
    Validate(0);
    return kind;
}

bool CDocuColor::Overprint() {
    Validate(0);
    return overprint;
}

int32_t CDocuColor::ExternCount() {
    TStyleOwnData own(this);
    int32_t count = 0;
    ReadOwn(own.Get(), kColorPropExternCount, kTypeInt32, &count);
    return count;
}

int32_t CDocuColor::ReadOnlyStatus() {
    return Locked() || ExternCount() > 0 ? kStatusLockedName : 0;
}

void CDocuColor::Validate(uint16_t flags) {
    if (IsValid()) return;
    CStyle::Validate(flags);
    kind = kDocuColorProcess;
    color = TDirectColor(kColorDocument, 0);
    overprint = false;
    TStyleOwnData own(this);
    ReadOwn(own.Get(), kColorPropKind, kTypeInt16, &kind);
    TDirectColor stored;
    if (ReadOwn(own.Get(), kColorPropValue, kTypeDirectColor, static_cast<TColor*>(&stored)))
        color = stored;
    uint8_t flag = 0;
    if (ReadOwn(own.Get(), kColorPropOverprint, kTypeBoolean, &flag)) overprint = flag != 0;
}

void CDocuColor::Initialize(CStyleList* l, int32_t i, uint16_t flags, int32_t nameIndex,
                            int32_t basedUpon) {
    CStyle::Initialize(l, i, flags, nameIndex, basedUpon);
    SetStateBits(kStyleStateNamed, true); // shown, named or not
}

uint16_t CDocuColor::InitializeNew(uint16_t flags, const TValue* value, const TRecord* properties,
                                   TMessage* message) {
    flags = CStyle::InitializeNew(flags, value, properties, message);
    // Only a group gets a default name.
    bool group = false;
    if (properties) {
        if (TValue* k = properties->LookupElement(kColorPropKind)) {
            group = ColorKindEnum2Val(CodeOf(k)) == kDocuColorGroup;
            k->Release();
        } else if (TValue* g = properties->LookupElement(kColorPropGroup)) {
            group = true;
            g->Release();
        }
    }
    if (!group) flags &= static_cast<uint16_t>(~0x1);
    if ((flags & 0x1) && !Named() && List() && Index() > 0) {
        CStr name;
        ResGetString(kColorTextGroupName, kColorTextsList, nullptr, &name);
        if (!name.IsEmpty()) {
            const int32_t n = List()->AddName(name, static_cast<uint32_t>(Index()));
            SetNameIndex(n);
            List()->SetStyleNameIndex(Index(), n);
        }
    }
    SetStateBits(kStyleStateNamed, true);
    return flags;
}

CStr* CDocuColor::Name(CStr* into) {
    if (Named()) return CStyle::Name(into);
    Validate(0);
    return color.Textual(into);
}

int32_t CDocuColor::CollectTitle(TValue* out) {
    Validate(0);
    if (out) {
        int16_t icon = kColorIconSwatch;
        if (kind == kDocuColorFixed)
            icon = kColorIconFixed;
        else if (kind == kDocuColorGroup)
            icon = kColorIconGroup;
        else if (kind == kDocuColorRegistration)
            icon = kColorIconRegistration;
        // Transparent colours and groups have no value to show: a titled text. The others show
        // their value in a small square beside the name.
        const bool swatch = kind != kDocuColorFixed && kind != kDocuColorGroup;
        // The domain, the name and the swatch first: nothing is left behind when they cannot be
        // had.
        CDomain* domain = BaseDomain();
        CStr* name = Name(nullptr);
        if (!name) name = new CStr;
        RShape shape;
        void* block = nullptr;
        try {
            if (swatch) {
                TRect square{0, 0, IntToFixed(kColorSwatchSize), IntToFixed(kColorSwatchSize)};
                shape = RShape(kShapeRect, &square, kShapeCopy);
                shape.SetFill(kFillPaint);
                RInk ink(color);
                shape.SetInk(ink.Record());
            }
            block = SiMalloc(swatch ? sizeof(TIconShapeTitle) : sizeof(TIconTitle));
        } catch (...) {
            name->Release();
            throw;
        }
        if (swatch) {
            auto* title = static_cast<TIconShapeTitle*>(block);
            *title = TIconShapeTitle{};
            title->icon.id = icon;
            title->icon.domain = domain;
            title->name = name; // the receiver owns the name and the shape's reference
            title->shape = shape.Record();
            TShapeData::Acquire(title->shape);
            out->AddToList(kTypeIconShapeTitle, title,
                           static_cast<int16_t>(sizeof(TIconShapeTitle)), true, false);
        } else {
            auto* title = static_cast<TIconTitle*>(block);
            *title = TIconTitle{};
            title->icon.id = icon;
            title->icon.domain = domain;
            title->name = name; // the receiver owns it
            out->AddToList(kTypeIconTitle, title, static_cast<int16_t>(sizeof(TIconTitle)), true,
                           false);
        }
    }
    return ReadOnlyStatus();
}

void CDocuColor::Invalidate(uint32_t tag, uint16_t flags) {
    CStyleList* l = List();
    const bool shared = l && Index() > 0 && l->UseCountAt(Index()) > 1;
    if (!Named() && shared) flags |= kInvalFromBase;
    CStyle::Invalidate(tag, flags);
    if ((flags & kInvalFromBase) || (Named() && shared && !(flags & kInvalNoDocuReport)))
        if (CMivoDocument* document = l ? l->StyleDocument() : nullptr)
            document->DrawStyleChanged();
}

int32_t CDocuColor::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter) return CStyle::GetProperty(tag, out, parameter, flag);
    switch (tag) {
    case kStylePropDifference: {
        CStr* title = NewResGetConstString(kColorTextsList, kColorTextTitle, nullptr);
        if (!title) return kStatusPropertyRefused;
        out->AddToList(title, kTypeCStr, false);
        title->Release();
        return 0;
    }
    case kColorPropClassSet:
        out->AddToList(kTypeTag, kColorClassSetTag, false);
        break;
    case kColorPropInkClassSet:
        if (ColorKind() == kDocuColorSpot) out->AddToList(kTypeTag, kColorClassSetTag, false);
        break;
    case kColorPropModel: {
        const int16_t model = Color()->kind;
        const uint32_t answer = model == kColorCMYK  ? kColorModelCMYK
                                : model == kColorLab ? kColorModelLab
                                                     : kColorModelRGB;
        out->AddToList(kTypeTag, answer, false);
        return 0;
    }
    default:
        break;
    }
    return CStyle::GetProperty(tag, out, parameter, flag);
}

int32_t CDocuColor::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CStyle::SetProperty(tag, value, parameter);
    if (Locked()) return kStatusStyleLocked;
    if (tag != kStylePropName || !List()) return CStyle::SetProperty(tag, value, parameter);
    CStyleList* l = List();
    CStr* name = value ? value->AcquireStr() : nullptr;
    const bool blank = !name || IsBlankName(name->ToUTF16());
    const int32_t before = NameIndex();
    int32_t after = before;
    if (blank) {
        if (before != 0) l->RemoveName(static_cast<uint32_t>(Index()));
        after = 0;
    } else if (before != 0) {
        l->ChangeName(before, *name);
    } else {
        after = l->AddName(*name, static_cast<uint32_t>(Index()));
    }
    if (name) name->Release();
    if (after != before) {
        SetNameIndex(after);
        SetStateBits(kStyleStateNamed, true);
        l->SetStyleNameIndex(Index(), after);
    }
    l->DocumentDirty(true);
    // A spot colour is known by its name in the ink list.
    if (ColorKind() == kDocuColorSpot) Invalidate(kStylePropName, 0);
    return kStatusStyleChanged;
}

int32_t CDocuColor::GetStyleProp(uint32_t tag, TValue* out, bool flag) {
    Validate(0);
    switch (tag) {
    case kColorPropValue:
        if (kind == kDocuColorGroup) return kStatusPropertyRefused;
        if (out) out->AddToList(kTypeDirectColor, &color, kColorRecordBytes, false, false);
        return ReadOnlyStatus();
    case kColorPropKind:
        if (kind == kDocuColorGroup) {
            if (out) out->AddToList(kTypeEnumeration, kCodeColorGroup, false);
            return kStatusPropertyRefused;
        }
        if (out) {
            if (kind == kDocuColorProcess || kind == kDocuColorSpot) {
                TValueList choices(2, kEncode32, kTypeEnumeration, kCodeColorProcess, kEncode32,
                                   kTypeEnumeration, kCodeColorSpot);
                TRecord record(kRecordTypeKindChoice, 2, kKindChoiceCurrent, kEncode32,
                               kTypeEnumeration, KindCode(kind), kKindChoiceList, kEncodeCopy,
                               static_cast<TSimpleValue*>(&choices));
                out->AddToList(&record, true, false);
            } else {
                out->AddToList(kTypeEnumeration, KindCode(kind), false);
            }
        }
        return ReadOnlyStatus();
    case kColorPropExternUse:
        if (kind == kDocuColorGroup) return kStatusPropertyRefused;
        if (out) out->AddToList(kTypeBoolean, ExternCount() > 0 ? 1u : 0u, false);
        return kStatusLockedName;
    case kColorPropOverprint:
        if (kind == kDocuColorRegistration || kind == kDocuColorGroup)
            return kStatusPropertyRefused;
        if (out) out->AddToList(kTypeBoolean, overprint ? 1u : 0u, false);
        return Locked() ? kStatusLockedName : 0;
    case kColorPropSelf: {
        if (!List() || !out) return 0;
        auto* part = new TValue(kTypeColorRef, static_cast<uintptr_t>(Index()));
        TToken token;
        try {
            token.SetToken(kTypeStyleToken, List(), part);
        } catch (...) {
            part->Release();
            throw;
        }
        part->Release();
        out->AddToList(&token, true, false);
        return 0;
    }
    default:
        return CStyle::GetStyleProp(tag, out, flag);
    }
}

int32_t CDocuColor::SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                 Sorvex::ITaggedAccess* entry, uint16_t flags) {
    Validate(0);
    switch (tag) {
    case kColorPropValue: {
        if (!value) return 0;
        if (kind == kDocuColorFixed || kind == kDocuColorGroup) return kStatusLockedName;
        TDirectColor wanted;
        if (!ColorOfValue(value, &wanted)) return kStatusPropertyRefused;
        if (!entry) return kStatusPropertyRefused;
        const int32_t result =
            entry->SetTypedData(kColorPropValue, kTypeDirectColor, &wanted, kColorRecordBytes);
        if (result == kStatusStyleChanged && List() && Index() > 0) {
            // An unnamed colour's name is its value: the name changes with it.
            List()->SuspendStyleListNotis();
            List()->Elements()->NotifyChangeAt(Index(), kStylePropName);
        }
        return result;
    }
    case kColorPropKind: {
        if (!value) return 0;
        const int16_t wanted = ColorKindEnum2Val(CodeOf(value));
        const bool reading = (State() & kStyleStateReading) != 0;
        if (wanted != kDocuColorProcess && wanted != kDocuColorSpot && !reading)
            return kStatusLockedName;
        if (!entry) return kStatusPropertyRefused;
        if (wanted == kDocuColorProcess && BasedUpon() > 0) SetBasedUpon(0);
        return entry->SetTypedData(kColorPropKind, kTypeInt16, &wanted, sizeof wanted);
    }
    case kColorPropGroup: {
        if (!value) return 0;
        if (!entry) return kStatusPropertyRefused;
        const int16_t group = kDocuColorGroup;
        return entry->SetTypedData(kColorPropKind, kTypeInt16, &group, sizeof group);
    }
    case kColorPropOverprint: {
        if (kind == kDocuColorRegistration || kind == kDocuColorGroup)
            return kStatusPropertyRefused;
        if (!entry) return kStatusPropertyRefused;
        const uint8_t on = (value ? value->GetBoolean() : overprint) ? 1 : 0;
        return entry->SetTypedData(kColorPropOverprint, kTypeBoolean, &on, sizeof on);
    }
    default:
        return CStyle::SetStyleProp(tag, value, base, entry, flags);
    }
}

void CDocuColor::ClonedFrom(CDocuColor* source, uint16_t) {
    if (!source || !List() || Index() <= 0) return;
    if (source->List() != List()) {
        const uint16_t kept =
            source->StyleFlags() & static_cast<uint16_t>(kStyleProtectedDefault | kStyleLocked);
        if (kept) SetStyleFlags(kept, false);
    }
    // A copy has no extern holders yet: whoever holds it as an extern use counts that use.
    TStyleOwnData own(this);
    int32_t count = 0;
    if (ReadOwn(own.Get(), kColorPropExternCount, kTypeInt32, &count) && count != 0) {
        const int32_t none = 0;
        own.Get()->SetTypedData(kColorPropExternCount, kTypeInt32, &none, sizeof none);
    }
    Invalidate(0, kInvalNoDocuReport);
}
