#include "components/styles/draw_styles.h"

#include "components/styles/docu_color.h"
#include "components/styles/draw_style_list.h"
#include "components/text_to_value.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "core/numeric/integer_helpers.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"

#include <cstring>

TClass CDrawStyle::sClass(kCDrawStyleClassTag, kCStyleClassTag, 0, &CDrawStyle::RegisterClass);
TClass CFillStyle::sClass(kCFillStyleClassTag, kCDrawStyleClassTag, 0, &CFillStyle::RegisterClass);
TClass CLineStyle::sClass(kCLineStyleClassTag, kCDrawStyleClassTag, 0, &CLineStyle::RegisterClass);

namespace {

// The properties the style kinds know, each with the flag that says it is inherited.
const uint32_t kFillProperties[] = {kFillPropSelf,
                                    0,
                                    kFillPropNamed,
                                    0,
                                    0x145E08A,
                                    0,
                                    0x145E0DA,
                                    0,
                                    kFillPropNonPrinting,
                                    kFillPropNonPrintingInherit,
                                    kFillPropColor,
                                    kFillPropColorInherit,
                                    0x145E02A,
                                    0x145E04A,
                                    0x145E13A,
                                    0x145E14A,
                                    0};
const uint32_t kLineProperties[] = {kLinePropSelf,
                                    0,
                                    kLinePropNamed,
                                    0,
                                    kLinePropFill,
                                    kLinePropFillInherit,
                                    kLinePropWidth,
                                    kLinePropWidthInherit,
                                    0x146005A,
                                    0x146004A,
                                    0x146007A,
                                    0x146006A,
                                    0x146008A,
                                    0x146006A,
                                    0x14600AA,
                                    0x146009A,
                                    0x14600CA,
                                    0x14600BA,
                                    0};
TStyleClass sFillStyleClass(kCFillStyleClassTag, kCFillStyleClassTag, kFillProperties, nullptr);
TStyleClass sLineStyleClass(kCLineStyleClassTag, kCLineStyleClassTag, kLineProperties, nullptr);

bool ListsProperty(const uint32_t* pairs, uint32_t tag) {
    for (; pairs[0] != 0; pairs += 2)
        if (pairs[0] == tag) return true;
    return false;
}

// The single value a property was given as, its own reference taken.
TValue Single(const TValue* value) {
    TValue single;
    single.Set(const_cast<TValue*>(value), true);
    single.ConvertToSingle();
    return single;
}

bool HasOwn(Sorvex::ITaggedAccess* data, uint32_t tag) {
    int32_t size = 0;
    return data && data->Find(tag, &size, nullptr, false) != nullptr;
}

// Removes the own element when the value equals the parent's (the parent's shows through);
// else stores it.
int32_t StoreOrInherit(CStyle* style, uint32_t tag, uint32_t type, const void* bytes, int32_t n,
                       bool equalsParent, Sorvex::ITaggedAccess* data) {
    if (!data) return kStatusStyleRefused;
    if (equalsParent) {
        if (!HasOwn(data, tag)) return 0;
        style->RemoveProperty(tag, data);
        return kStatusStyleChanged;
    }
    return data->SetTypedData(tag, type, bytes, n);
}

CObject* MakeFillStyle(uintptr_t owner) {
    return new CFillStyle(reinterpret_cast<const CObject*>(owner));
}

CObject* MakeLineStyle(uintptr_t owner) {
    return new CLineStyle(reinterpret_cast<const CObject*>(owner));
}

// Draw styles are made for the home their list hands over.
void RegisterStyleMaker(uint32_t tag, CObject* (*make)(uintptr_t)) {
    const int32_t maker = RegisterMaker(tag, make);
    gConstructorList->AddParameter(maker, kParamStyleHome, kTypeObjectPtr, 0, 4, 0);
}

} // namespace

bool CDrawStyle::FindInherited(uint32_t tag, void* out, int32_t n) {
    // A parent chain is finite: the list refuses a base that would close a loop.
    for (CStyle* style = this; style; style = style->Base()) {
        TStyleOwnData own(style);
        if (!own.Get()) continue;
        int32_t size = 0;
        uint32_t type = 0; // asked for, so that the size is the data's alone
        const void* data = own.Get()->Find(tag, &size, &type, false);
        if (!data) continue;
        if (size != n) return false;
        std::memcpy(out, data, static_cast<size_t>(n));
        return true;
    }
    return false;
}

// ---- fill styles ----

void CFillStyle::RegisterClass() {
    RegisterStyleMaker(sClass.tag, &MakeFillStyle);
}

void CFillStyle::Validate(uint16_t flags) {
    if (IsValid()) return;
    CStyle::Validate(flags);
    TDirectColor read;
    color = FindInherited(kFillPropColor, &read, kColorRecordBytes)
                ? read
                : TDirectColor(kColorDocument, kDocumentColorBlack);
    uint8_t off = 0;
    nonPrinting = FindInherited(kFillPropNonPrinting, &off, 1) && off != 0;
    // Black is the empty ink: a transparent colour alone has none.
    ink = RInk(color);
}

bool CFillStyle::IsStyleProp(uint32_t tag) const {
    return ListsProperty(kFillProperties, tag);
}

int32_t CFillStyle::SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                 Sorvex::ITaggedAccess* data, uint16_t flags) {
    auto* parent = dynamic_cast<CFillStyle*>(base ? base : Base());
    switch (tag) {
    case kFillPropColor: {
        if (!value) return 0;
        TDirectColor wanted;
        if (!ColorOfValue(value, &wanted)) return kStatusStyleRefused;
        TDirectColor theirs;
        const bool same = parent && *parent->GetColor(&theirs) == wanted;
        return StoreOrInherit(this, tag, kTypeDirectColor, &wanted, kColorRecordBytes, same, data);
    }
    case kFillPropNonPrinting: {
        const bool off = value ? Single(value).GetBoolean() : NonPrinting();
        const uint8_t byte = off ? 1 : 0;
        const bool same = parent && parent->NonPrinting() == off;
        return StoreOrInherit(this, tag, kTypeBoolean, &byte, 1, same, data);
    }
    default:
        return CDrawStyle::SetStyleProp(tag, value, base, data, flags);
    }
}

void CFillStyle::Invalidate(uint32_t tag, uint16_t flags) {
    ink.Dispose();
    CStyle::Invalidate(tag, flags);
}

bool CFillStyle::GetInk(RInk* out) {
    if (IsTransparent()) return false;
    if (out) *out = ink;
    return true;
}

bool CFillStyle::IsTransparent() {
    Validate(0);
    return color.kind == kColorTransparent;
}

bool CFillStyle::NonPrinting() {
    Validate(0);
    return nonPrinting;
}

IVLUnknown* CFillStyle::AcquireInterface(const TGUID& iid) {
    if (iid != Sorvex::IID_IFillStyle) return CDrawStyle::AcquireInterface(iid);
    AddRef();
    return static_cast<Sorvex::IFillStyle*>(this);
}

TDirectColor* CFillStyle::GetColor(TDirectColor* out) {
    Validate(0);
    if (out) *out = color;
    return out;
}

CStr* CFillStyle::GetColorName(CStr* into) {
    Validate(0);
    const CStr* name = ink.ColorName();
    if (!into) return name ? new CStr(*name) : nullptr;
    if (name)
        *into = *name;
    else
        into->Delete(1, into->Len());
    return into;
}

bool CFillStyle::IsRegistration() {
    Validate(0);
    return ink.IsRegistration();
}

bool CFillStyle::IsOverprint() {
    Validate(0);
    return ink.IsOverprint();
}

int32_t CFillStyle::GetTint() {
    Validate(0);
    return ink.Tint();
}

int32_t CFillStyle::GetAlpha() {
    Validate(0);
    return MulDivRound(kAlphaOpaqueFixed, ink.Alpha(), kAlphaOpaque);
}

TValue* CFillStyle::GetProfile() {
    Validate(0);
    return ink.Profile();
}

int32_t CFillStyle::GetRenderingIntent() {
    Validate(0);
    return ink.RenderingIntent();
}

void CFillStyle::Draw(RShape& shape, int16_t fillMode, IFocus* focus) {
    if (!focus || IsTransparent()) return;
    shape.SetInk(ink.Record());
    shape.SetFill(fillMode);
    focus->DrawShape(shape);
}

// ---- line styles ----

void CLineStyle::RegisterClass() {
    RegisterStyleMaker(sClass.tag, &MakeLineStyle);
}

void CLineStyle::Validate(uint16_t flags) {
    if (IsValid()) return;
    CStyle::Validate(flags);
    int16_t index = 0;
    fill = FindInherited(kLinePropFill, &index, sizeof index) ? index : 0;
    width = kFixedOne;
    FindInherited(kLinePropWidth, &width, sizeof width);
    style.Dispose();
    if (width == kLineWidthPixel)
        style.SetPixelLineWidth(kFixedOne);
    else
        style.SetLineWidth(width);
}

void CLineStyle::Invalidate(uint32_t tag, uint16_t flags) {
    style.Dispose();
    CStyle::Invalidate(tag, flags);
}

bool CLineStyle::IsStyleProp(uint32_t tag) const {
    return ListsProperty(kLineProperties, tag);
}

int32_t CLineStyle::SetStyleProp(uint32_t tag, const TValue* value, CStyle* base,
                                 Sorvex::ITaggedAccess* data, uint16_t flags) {
    if (tag != kLinePropWidth) return CDrawStyle::SetStyleProp(tag, value, base, data, flags);
    auto* parent = dynamic_cast<CLineStyle*>(base ? base : Base());
    Fixed wanted = Width();
    if (value) {
        TValue single = Single(value);
        if (single.Type() == kTypeLineWidth) {
            wanted = static_cast<Fixed>(static_cast<uint32_t>(single.payload));
            if (wanted != kLineWidthPixel)
                IntRangeCheck(0, wanted, kLineWidthMax, 0, kTypeLineWidth, List());
        } else if (single.Type() == kTypeEnumeration) {
            if (static_cast<uint32_t>(single.payload) != kCodeHairline) return kStatusBadLineCode;
            wanted = kLineWidthPixel;
        } else {
            const int32_t status =
                TText2ValueReg::ChangeFixed(&single, kTypeLineWidth, List(), &wanted);
            if (status < 0) return status;
            IntRangeCheck(0, wanted, kLineWidthMax, 0, kTypeLineWidth, List());
        }
    }
    const bool same = parent && parent->Width() == wanted;
    return StoreOrInherit(this, tag, kTypeLineWidth, &wanted, sizeof wanted, same, data);
}

uint16_t CLineStyle::InitializeNew(uint16_t flags, const TValue* value, const TRecord* record,
                                   TMessage* message) {
    const uint16_t answer = CDrawStyle::InitializeNew(flags, value, record, message);
    constexpr uint16_t kNoParentGiven = 0x2;
    if (answer & kNoParentGiven) SetBasedUpon(kLineRootIndex);
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    const int16_t fill = list ? list->StandardStyle(kStdFill2) : 0;
    if (BasedUpon() < 1 && fill > 0 && list->FillStyleAt(fill)) {
        TStyleOwnData own(this);
        if (own.Get()) {
            own.Get()->SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &fill, sizeof fill);
            list->UseFreeAt(fill, true);
            Invalidate(kLinePropFill, 0);
        }
    }
    return answer;
}

void CLineStyle::UseFreeRefs(bool use, Sorvex::ITaggedAccess* data) {
    CDrawStyle::UseFreeRefs(use, data);
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    int32_t size = 0;
    uint32_t type = 0;
    const void* found = data ? data->Find(kLinePropFill, &size, &type, false) : nullptr;
    if (!list || !found || size != static_cast<int32_t>(sizeof(int16_t))) return;
    int16_t fill = 0;
    std::memcpy(&fill, found, sizeof fill);
    // Giving back a last use deletes an entry, which may move this entry's bytes: the access
    // lets go of them meanwhile.
    data->Detach(true);
    if (fill > 0 && list->UseCountAt(fill) > 0) list->UseFreeAt(fill, use);
    data->Detach(false);
}

Fixed CLineStyle::Width() {
    Validate(0);
    return width;
}

int16_t CLineStyle::FillIndex() {
    Validate(0);
    return fill;
}

bool CLineStyle::GetInk(RInk* out) {
    auto* list = dynamic_cast<CDrawStyleList*>(List());
    return list && list->GetInk(FillIndex(), out);
}

void CLineStyle::Draw(RShape& shape, int16_t fillMode, IFocus* focus) {
    RInk lineInk;
    if (!focus || !GetInk(&lineInk)) return;
    shape.SetStyle(style.Record());
    shape.SetInk(lineInk.Record());
    shape.SetFill(fillMode);
    focus->DrawShape(shape);
}
