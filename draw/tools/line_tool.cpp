#include "draw/tools/line_tool.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/streams/element_conversion.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/tools/arc_tool.h"
#include "draw/tools/mouse_create.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_interfaces.h"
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
        const auto previous =
            drawrec::FieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle));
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
    TPoint p0 = StartOf(handle);
    TPoint p1 = EndOf(handle);
    const bool transformed = (h.flags & kDrawObjTransformed) != 0;
    const TSMatrix mapping =
        transformed ? GetMapping(contents, handle, Midpoint(p0, p1)) : TSMatrix();
    if (h.flags & kLineArrowFlags) {
        Fixed w = GetLineWidth(contents, h.drawStyle);
        if (w == kNoLineWidth) w = 0;
        Fixed a = ArrowHeadWidth(w);
        if ((h.flags & kLineArrowFlags) == kLineArrowFlags) a *= 2;
        const double length = std::hypot(double(p1.x) - p0.x, double(p1.y) - p0.y);
        if (a + 2 * kFixedOne < length) {
            // The line ends under its arrow head, a quarter of its width behind the head's base.
            auto head = [&](const TPoint& from, TPoint& tip) {
                TPoint b = DrawArrow(focus, from, tip, contents, h.drawStyle, mapping);
                const double dx = double(tip.x) - b.x, dy = double(tip.y) - b.y;
                const double l = std::hypot(dx, dy);
                if (!hitTest && l > 0) {
                    b.x += static_cast<Fixed>(std::lround(dx * (w / 4.0) / l));
                    b.y += static_cast<Fixed>(std::lround(dy * (w / 4.0) / l));
                }
                tip = b;
            };
            if (h.flags & kDrawObjArrowStart) head(p1, p0);
            if (h.flags & kDrawObjArrowEnd) head(p0, p1);
        }
    }
    TLine line{p0.x, p0.y, p1.x, p1.y};
    RShape shape(&line, kShapeCopy);
    if (transformed) {
        RTransform t;
        t.Init();
        t.SetMapping(mapping);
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
        // Arrow heads reach past the stroke.
        if (h.flags & kLineArrowFlags)
            bounds.Inset(-ArrowHeadWidth(width) / 2, -ArrowHeadWidth(width) / 2);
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
    if (handle && AnswerArrowProperty(drawrec::Flags(handle), tag, out)) return 0;
    CDrawStyleList* styles = contents ? contents->StyleList() : nullptr;
    if (styles && handle && (styles->PropertyInfo(tag) & kDrawInfoLine)) {
        if (element != 0 && element != -1) return kStatusRefused;
        return styles->GetLineStyleProp(drawrec::Header(handle).drawStyle, tag, out, flag);
    }
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoFill)) return kStatusRefused;
    return CDrawTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

int32_t CLineDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, const TValue* value,
                                   int16_t element, uint16_t flags) {
    if (!handle || !value) return kStatusRefused;
    if (tag == kPropLineStart || tag == kPropLineEnd) {
        TValue* converted = value->Convert(kTypePoint);
        TPoint p;
        const bool ok = converted && converted->payload && converted->size >= int16_t{sizeof p};
        if (ok) std::memcpy(&p, reinterpret_cast<const void*>(converted->payload), sizeof p);
        if (converted) converted->Release();
        if (!ok) return kStatusRefused;
        TPoint a = StartOf(handle);
        TPoint b = EndOf(handle);
        TPoint& moved = tag == kPropLineStart ? a : b;
        if (moved == p) return 0;
        moved = p;
        contents->CollectReflowInformation(index, false);
        PutPoints(handle, a, b);
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        return kStatusDrawChanged;
    }
    if (uint32_t now = drawrec::Flags(handle); ChangeArrowFlags(tag, value, &now)) {
        if (now == drawrec::Flags(handle)) return 0;
        drawrec::PutFlags(handle, now);
        Recalc(contents, index, false);
        return kStatusDrawChanged;
    }
    CDrawStyleList* styles = contents->StyleList();
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoLine)) {
        int16_t style = drawrec::Header(handle).drawStyle;
        const int32_t status =
            ChangeStyleProp(styles, true, &style, tag, value, (flags & kSetRelative) != 0);
        drawrec::PutFieldAt<int16_t>(handle, offsetof(TDrawObjHeader, drawStyle), style);
        Recalc(contents, index, false);
        return status;
    }
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoFill)) return kStatusRefused;
    return CDrawTool::SetObjProperty(contents, index, handle, size, tag, value, element, flags);
}

bool CLineDTool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    if (!forElements && (tag == kPropArrowStart || tag == kPropArrowEnd || tag == kPropArrowMode ||
                         tag == kPropLineStart || tag == kPropLineEnd))
        return true;
    return CDrawTool::KnownProperty(contents, tag, forElements);
}

// ---- creation by the mouse ----

namespace {

// The feedback's line is stroked.
constexpr int16_t kLineFeedbackFill = 1;

// A line dragged out: the fixed end and the current point, shown by the feedback and the
// label, and given to the new line as its two end points.
class TLineCreation final : public TMouseCreation {
public:
    explicit TLineCreation(IFocus* focus)
        : feedback(new XShapeDToolMouseFeedback(focus, LineShape(), kLineFeedbackFill, false,
                                                nullptr, kNoLineWidth)) {}
    ~TLineCreation() { feedback->Release(); }
    TLineCreation(const TLineCreation&) = delete;
    TLineCreation& operator=(const TLineCreation&) = delete;

    IVLUnknown* Feedback() override {
        feedback->AddRef();
        return feedback;
    }
    void Track(const TPoint& start, const TPoint& current, const TPoint& pointer, bool constrain,
               bool centred, const TCreationUnits& units, TCreationCoords& coords) override {
        TPoint p = current;
        if (constrain) CDrawTool::RestrictLine(start, p);
        const TPoint fixed = centred ? TPoint(2 * start.x - p.x, 2 * start.y - p.y) : start;
        if (units.CanLabel()) {
            const std::u16string text =
                units.Length(kTypeCoordX, p.x) + u" ; " + units.Length(kTypeCoordY, p.y);
            CStr label(text.c_str());
            feedback->Label().SetTextAndPosition(&label, &pointer);
        }
        if (fixed == from && p == to) return;
        from = fixed;
        to = p;
        feedback->SetLine(from, to);
        TRect r(from.x, from.y, to.x, to.y);
        r.Validate();
        coords.Show(r);
    }
    uint32_t ClassTag() const override { return kCLineDToolClassTag; }
    // A line carries no initial value: its ends come as its properties.
    void AddGeometry(TMessage*) override {}
    void AddProperties(TRecord* properties) override {
        TValue a(kTypePoint, &from, sizeof from, false);
        TValue b(kTypePoint, &to, sizeof to, false);
        properties->AddElement(kPropLineStart, &a, true);
        properties->AddElement(kPropLineEnd, &b, true);
    }

private:
    static RShape LineShape() {
        TLine none{0, 0, 0, 0};
        return RShape(&none, kShapeCopy);
    }

    XShapeDToolMouseFeedback* feedback; // counted
    TPoint from;
    TPoint to;
};

} // namespace

int32_t CLineDTool::MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                                uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                                const TValue* parameters) {
    TLineCreation creation(focus);
    return RunMouseCreation(creation, contents, focus, selection, buttons, point, time, centred,
                            parameters);
}
