#include "components/styles/draw_styles.h"

#include "components/styles/draw_style_list.h"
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
    Fixed width = kFixedOne;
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
