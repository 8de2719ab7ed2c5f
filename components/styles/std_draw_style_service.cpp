/*
 * Sorts draw-style tags into colour, line and other, and brings colour and line-width values to
 * one stored type each; both methods decide by the tag alone and share no state.
 */
#include "components/styles/std_draw_style_service.h"

#include "components/styles/draw_styles.h"
#include "core/kernel/value.h"
#include "graphics/values/colour.h"

TClass CStdDrawStyleService::sClass(kCStdDrawStyleServiceClassTag, kCObjectClassTag, 0,
                                    &CStdDrawStyleService::RegisterClass);

int16_t CStdDrawStyleService::PropertyInfo(uint32_t tag, TSimpleValue* defaults) {
    switch (tag) {
    case kFillPropColor:
        if (defaults) {
            const TDirectColor none(kColorTransparent, 0);
            defaults->AddToList(kTypeDirectColor, &none, kColorRecordBytes, false, false);
        }
        return kDrawServiceColorProperty;
    case kLinePropWidth:
    case kLinePropFramePos:
    case kLinePropJoin:
    case kLinePropMiter:
    case kLinePropCaps:
    case kLinePropDash:
        return kDrawServiceLineProperty;
    default:
        return kDrawServiceOtherProperty;
    }
}

int32_t CStdDrawStyleService::ConvertValue(CObject* context, uint32_t tag, TValue* value) {
    if (!value || value->IsEmpty()) return 0;
    uint32_t target = 0;
    if (tag == kFillPropColor) target = kTypeDirectColor;
    if (tag == kLinePropWidth) target = kTypeFixed;
    // A tag without a target type, such as kLinePropCaps, and a value already in its type are left
    // untouched.
    if (target == 0 || value->Type() == target) return 0;
    TValue* converted = value->Convert(target, context);
    if (!converted) return 0;
    // Convert can answer the value itself, so only another object is copied back, while the
    // reference is released either way.
    if (converted != value) value->Set(converted, true);
    converted->Release();
    return 0;
}
