/*
 * Gives a legend axis a constant length, its own copying and a position taken from the special
 * legend view it is drawn in. The view of the current focus decides: in a special legend view the
 * view itself places the axis and selection marks are drawn or invalidated, while in other views
 * the position comes from the base axis and the marks are skipped. Reading, property access and
 * the rest of the copying go through the base class, with legendViewKey as the one stored field
 * added.
 */
#include "extensions/Chartwork/types/legend_scaler.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/views/special_legend_view.h"
#include "ui/views/view.h"

namespace {

constexpr uint32_t kFieldLegendViewKey = 0x16D6015;
constexpr int16_t kLegendScalerVersion = 1;
// The name tags a legend axis refuses.
constexpr uint32_t kLegendScalerNames[] = {0x16B5BCA, 0x16B5C2A, 0x16B5C4A, 0x16B5C6A};

CObject* MakeStoredLegendScaler(const RItem& item, TClassInstanceSize size) {
    return new CGLegendScaler(item, size);
}

} // namespace

TClass CGLegendScaler::sClass(kCGLegendScalerClassTag, kCGScalerClassTag, kLegendScalerVersion,
                              &CGLegendScaler::RegisterClass);

void CGLegendScaler::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CGLegendScaler), &MakeStoredLegendScaler);
    // Registering the field makes the key part of the stored axis; the offset ties it to the
    // member, not to its place in the class.
    gClassList->AddField(c, kFieldLegendViewKey, kTypeTag, 0,
                         VL_FIELD_OFFSET(CGLegendScaler, legendViewKey));
}

CGLegendScaler::CGLegendScaler(const CObject* owner, CGContents* contents, uint32_t axisKind,
                               uint32_t axisKey)
    : CGScaler(owner, contents, axisKind, axisKey) {}

CGLegendScaler::CGLegendScaler(const RItem& item, TClassInstanceSize size) : CGScaler(item, size) {}

int32_t CGLegendScaler::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The refusal comes before the base is asked, so these four tags get the same status whatever
    // the base would answer.
    for (const uint32_t name : kLegendScalerNames)
        if (tag == name) return kStatusPropertyRefused;
    return CGScaler::GetProperty(tag, out, parameter, flag);
}

CObject* CGLegendScaler::Clone(TClonePB* pb) {
    // The copy is made here, before the base runs, so that it is a CGLegendScaler and not a plain
    // axis. A result already present is kept, and without a target contents the copying ends with
    // null.
    if (pb && pb->phase == kClonePassMake && !pb->result) {
        CGCheckCloneMode(pb);
        CGContents* target = CGCloneTargetContents(pb, Contents());
        if (!target) return nullptr;
        pb->result = new CGLegendScaler(target, target, AxisKind(), AxisKey());
    }
    CObject* made = CGScaler::Clone(pb);
    // The key is copied in the make pass only; later passes leave the copy's key as it is.
    if (auto* copy = dynamic_cast<CGLegendScaler*>(made);
        copy && copy != this && pb && pb->phase == kClonePassMake)
        copy->legendViewKey = legendViewKey;
    return made;
}

double CGLegendScaler::GetScalerLen(TGViewCache*, uint32_t) {
    return kCgLegendScalerLength;
}

void CGLegendScaler::GetScalerPosition(CGFocus* focus, TGVector* start, TGVector* end,
                                       uint16_t position, TGVector* side1, TGVector* side2) {
    CView* view = focus ? focus->View() : nullptr;
    // The legend view fills start and end only; side1 and side2 keep what the caller put there.
    if (CObject::IsA(view, kCGSpecialLegendViewClassTag)) {
        static_cast<CGSpecialLegendView*>(view)->GetScalerPosition(focus, start, end, position);
        return;
    }
    CGScaler::GetScalerPosition(focus, start, end, position, side1, side2);
}

namespace {

// The marks of the pass are drawn in a legend view of the axis's own.
bool InLegendView(const TGShowHilitePB* pb) {
    const CView* view = pb && pb->chartFocus ? pb->chartFocus->View() : nullptr;
    return CObject::IsA(view, kCGSpecialLegendViewClassTag);
}

} // namespace

void CGLegendScaler::DrawSelHilite(TGShowHilitePB* pb) {
    if (InLegendView(pb)) CGScaler::DrawSelHilite(pb);
}

void CGLegendScaler::InvalidateSelHilite(TGShowHilitePB* pb) {
    if (InLegendView(pb)) CGScaler::InvalidateSelHilite(pb);
}
