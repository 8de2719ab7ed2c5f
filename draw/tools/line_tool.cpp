#include "draw/tools/line_tool.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/streams/element_conversion.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_record_access.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TClass CLineDTool::sClass(kCLineDToolClassTag, kCDrawToolClassTag, 0, &CLineDTool::RegisterClass);

namespace {

constexpr int32_t kLineToolKind = 1;
// Where a new line runs without a value.
const TPoint kDefaultStart(0x320000, 0x320000);
const TPoint kDefaultEnd(0x640000, 0x640000);
// The draw mode in which a line style strokes a shape.
constexpr int16_t kLineDrawMode = 1;

CObject* MakeLineTool() {
    return new CLineDTool;
}

TPoint Midpoint(const TPoint& a, const TPoint& b) {
    return TPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
}

} // namespace

void CLineDTool::RegisterClass() {
    RegisterMaker(kCLineDToolClassTag, &MakeLineTool);
}

CLineDTool::CLineDTool() : CDrawTool(nullptr, kToolNameList, kLineToolKind, false) {}

TPoint CLineDTool::StartOf(THandle* handle) {
    return drawrec::FieldAt<TPoint>(handle, kLineStartOffset);
}

TPoint CLineDTool::EndOf(THandle* handle) {
    return drawrec::FieldAt<TPoint>(handle, kLineEndOffset);
}

void CLineDTool::PutPoints(THandle* handle, const TPoint& start, const TPoint& end) {
    drawrec::PutFieldAt<TPoint>(handle, kLineStartOffset, start);
    drawrec::PutFieldAt<TPoint>(handle, kLineEndOffset, end);
}

void CLineDTool::EleConv(TVListEleConvPB* pb) {
    if (pb->left < 16) return;
    pb->source->ReadSexed(4, 4, pb->target);
    pb->target += 16;
    pb->left -= 16;
}

int32_t CLineDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                           const TValue* parameters) {
    contents->SetObjectDataSize(index, kLineRecordBytes);
    TPoint start = kDefaultStart;
    TPoint end = kDefaultEnd;
    if (value && !value->IsEmpty()) {
        TValue* converted = value->Convert(kTypeRect);
        TRect r;
        const bool ok = converted && converted->payload && converted->size >= int16_t{sizeof r};
        if (ok) std::memcpy(&r, reinterpret_cast<const void*>(converted->payload), sizeof r);
        if (converted) converted->Release();
        if (!ok) ThrowError(kStatusRefused);
        start = TPoint(r.left, r.top);
        end = TPoint(r.right, r.bottom);
    }
    // The line style: the drawing's default, with one use (a previous one given back).
    const int16_t style = contents->DefaultLine(false);
    CDrawStyleList* styles = contents->StyleList();
    {
        THeldDrawRecord record(contents, index, true, kLineRecordBytes);
        PutPoints(&record.handle, start, end);
        const auto previous = drawrec::FieldAt<int16_t>(
            &record.handle, offsetof(TDrawObjHeader, drawStyle));
        if (previous != 0 && styles) styles->UseFreeAt(previous, false);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle), style);
    }
    if (style != 0 && styles) styles->UseFreeAt(style, true);
    const int32_t status = CDrawTool::Create(contents, index, value, parameters);
    Recalc(contents, index, true);
    return status;
}

void CLineDTool::Draw(CDrawContents* contents, int32_t, THandle* handle, uint32_t, IFocus* focus,
                      uint16_t, bool hitTest) {
    if (!focus || !handle || handle->IsEmpty()) return;
    const TDrawObjHeader h = drawrec::Header(handle);
    CDrawStyleList* styles = contents ? contents->StyleList() : nullptr;
    if (h.drawStyle == 0 || !styles) return;
    const TPoint p0 = StartOf(handle);
    const TPoint p1 = EndOf(handle);
    TLine line{p0.x, p0.y, p1.x, p1.y};
    RShape shape(&line, kShapeCopy);
    if (h.flags & kDrawObjTransformed) {
        RTransform t;
        t.Init();
        t.SetMapping(GetMapping(contents, handle, Midpoint(p0, p1)));
        shape.SetTransform(t.Record());
    }
    if (hitTest) SetShapeHitCode(shape, kHitCodeLine, kHitWeightLine);
    styles->Draw(h.drawStyle, shape, kLineDrawMode, focus);
}

TRect CLineDTool::Extend(CDrawContents* contents, int32_t index) {
    THeldDrawRecord record(contents, index, false, kLineRecordBytes);
    const TPoint a = StartOf(&record.handle);
    const TPoint b = EndOf(&record.handle);
    TRect r(a.x, a.y, b.x, b.y);
    r.Validate();
    return r;
}

void CLineDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    const TRect extent = Extend(contents, index);
    {
        THeldDrawRecord record(contents, index, true, kLineRecordBytes);
        TPoint a = StartOf(&record.handle);
        TPoint b = EndOf(&record.handle);
        const TDrawObjHeader h = drawrec::Header(&record.handle);
        if (h.flags & kDrawObjTransformed) {
            const TSMatrix m = GetMapping(contents, &record.handle, Midpoint(a, b));
            a = a * m;
            b = b * m;
        }
        TRect bounds(a.x, a.y, b.x, b.y);
        bounds.Validate();
        // A butt-capped stroke reaches half its width to each side of the segment.
        Fixed width = GetLineWidth(contents, h.drawStyle);
        if (width == kNoLineWidth) width = 0;
        const double dx = double(b.x) - double(a.x);
        const double dy = double(b.y) - double(a.y);
        const double length = std::hypot(dx, dy);
        if (width > 0 && length > 0) {
            const double half = width / 2.0;
            bounds.Inset(-static_cast<Fixed>(std::ceil(half * std::fabs(dy) / length)),
                         -static_cast<Fixed>(std::ceil(half * std::fabs(dx) / length)));
        }
        drawrec::PutFieldAt<TRect>(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    if (!quiet) DrawObjChangedMapping(contents, index, &extent);
}

void CLineDTool::Move(CDrawContents* contents, int32_t index, const TPoint& offset) {
    contents->CollectReflowInformation(index, false);
    {
        THeldDrawRecord record(contents, index, true, kLineRecordBytes);
        const TPoint a = StartOf(&record.handle);
        const TPoint b = EndOf(&record.handle);
        PutPoints(&record.handle, TPoint(a.x + offset.x, a.y + offset.y),
                  TPoint(b.x + offset.x, b.y + offset.y));
    }
    contents->InitiateReflow(index, false);
}

int32_t CLineDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                   bool flag) {
    if ((tag == kPropLineStart || tag == kPropLineEnd) && handle && size >= kLineRecordBytes) {
        const TPoint p = tag == kPropLineStart ? StartOf(handle) : EndOf(handle);
        if (out) out->Set(kTypePoint, &p, sizeof p, false);
        return 0;
    }
    return CDrawTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}
