#include "draw/tools/text_tool.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/streams/element_conversion.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_selection.h"
#include "word/small_text_session.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/rect_creation.h"
#include "core/kernel/message.h"
#include "runtime/application/actors/context_target.h"
#include "core/kernel/value_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"
#include "draw/drawings/draw_object.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "text/editing/text_sel_properties.h"
#include "word/read_copies.h"
#include "word/small_text.h"
#include "word/views/word_view.h"
#include "text/editing/text_sel_list.h"

#include <cstring>
#include <string>

TClass CTextDTool::sClass(kCTextDToolClassTag, kCRectDefDToolClassTag, 0,
                          &CTextDTool::RegisterClass);

namespace {

constexpr int32_t kTextToolKind = 9;
// Where a new frame starts.
constexpr Fixed kNewFrameCorner = 0xA0000;
// The part flags of a frame's text.
constexpr uint16_t kFramePartFlags = 4;

CObject* MakeTextTool() {
    return new CTextDTool;
}

TRect TextRectOf(THandle* handle) {
    return drawrec::FieldAt<TRect>(handle, kTextFrameTextRectOffset);
}

// The key by which the small text knows the part of the frame of own reference `reference`.
uint32_t OwnerKey(int32_t reference) {
    return (static_cast<uint32_t>(reference) & kTextFrameOwnerMask) | kTextFrameOwnerMark;
}

uint32_t PartAt(CDrawContents* contents, int32_t index) {
    if (contents->ObjectDataSize(index) < kTextFrameRecordBytes) return 0;
    THeldDrawRecord record(contents, index, false, kTextFrameRecordBytes);
    return CTextDTool::PartOf(&record.handle);
}

void PutPart(CDrawContents* contents, int32_t index, uint32_t part) {
    THeldDrawRecord record(contents, index, true, kTextFrameRecordBytes);
    drawrec::PutFieldAt<uint32_t>(&record.handle, kTextFrameTextRefOffset, part);
}

// Gives the page copy at `index` a part of the page's own small text with the text of the
// master frame's part `masterPart`, its formats with it. `before` is the part the copy's record
// named before the master's record was copied into it: the copy's own part when the page's
// small text knows it by the copy's reference; any other number (a master's part, which the
// page's small text may hold for another frame) is left alone. The copy's own part is copied
// again only when the master's part changed since it was copied (a copy read from a file was
// as its master when read, unless the page, when saved, still owed this copy, of the master
// object of reference `masterReference`, its master's text: the pass after reading copies it
// once), so that what the page did with it stays until then; it is then made anew, cloned from
// the master's, styles and all. Answers whether the copy's text changed.
bool FollowMasterPart(CDrawContents* master, uint32_t masterPart, uint32_t masterReference,
                      CDrawContents* page, int32_t index, uint32_t before) {
    CSmallText* into = page->GetSmallText(true);
    CSmallText* from = master->GetSmallText(false);
    const bool shown = from && masterPart != 0 && from->PartExists(masterPart);
    int32_t reference = page->GetObjectDataRef(index, 0);
    const bool owned = into && reference != 0 && before != 0 && into->PartExists(before) &&
                       into->GetAddrDataPart(before) == OwnerKey(reference);
    if (owned && shown) {
        const int64_t revision = from->PartRevision(masterPart);
        if (into->PartCopiedAt(before) < 0 && !TRetakingReadCopies::Retakes(masterReference))
            into->SetPartCopiedAt(before, from->PartReadRevision(masterPart));
        if (into->PartCopiedAt(before) == revision) {
            PutPart(page, index, before);
            return false;
        }
    }
    if (owned) {
        // The part's use of the reference goes with the part.
        into->DeletePart(before);
        page->RemoveObjectDataRef(index, 0);
    }
    const uint32_t made = into && shown ? into->ClonePartFrom(*from, masterPart) : 0;
    if (made != 0) {
        // The part holds one use of the copy's reference, which is its owner key.
        reference = page->CreateObjectDataRef(index, 0);
        into->ChangeAddrDataPart(made, OwnerKey(reference));
        into->SetPartCopiedAt(made, from->PartRevision(masterPart));
    }
    PutPart(page, index, made);
    return owned || made != 0;
}

// The area that the object covers in the drawing's views.
TRect AreaOf(CDrawTool* tool, CDrawContents* contents, int32_t index) {
    THeldDrawRecord record(contents, index, false, kTextFrameRecordBytes);
    return tool->InvalidationRect(contents, index, &record.handle, 0);
}

} // namespace

void CTextDTool::RegisterClass() {
    RegisterMaker(kCTextDToolClassTag, &MakeTextTool);
}

CTextDTool::CTextDTool() : CRectDefDTool(nullptr, kToolNameList, kTextToolKind, false) {}

uint32_t CTextDTool::PartOf(THandle* handle) {
    return drawrec::FieldAt<uint32_t>(handle, kTextFrameTextRefOffset);
}

void CTextDTool::EleConv(TVListEleConvPB* pb) {
    CRectDefDTool::EleConv(pb);
    if (pb->left < 4) return;
    pb->source->ReadSexed(1, 4, pb->target);
    pb->target += 4;
    pb->left -= 4;
}

int32_t CTextDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                           const TValue* parameters) {
    contents->SetObjectDataSize(index, kTextFrameRecordBytes);
    {
        THeldDrawRecord record(contents, index, true, kTextFrameRecordBytes);
        drawrec::PutFieldAt<uint32_t>(&record.handle, kTextFrameTextRefOffset, 0);
        PutDefRect(&record.handle,
                   TRect(kNewFrameCorner, kNewFrameCorner, kNewFrameCorner, kNewFrameCorner));
    }
    // The part holds one use of the frame's reference, which is its owner key.
    const int32_t reference = contents->CreateObjectDataRef(index, 0);
    uint32_t part = 0;
    if (CSmallText* text = contents->GetSmallText(true)) {
        part = text->NewPart((static_cast<uint32_t>(reference) & kTextFrameOwnerMask) |
                                 kTextFrameOwnerMark,
                             kFramePartFlags, nullptr, true);
        if (value && !value->IsEmpty()) text->SetDataForPart(part, value);
    } else {
        contents->RemoveObjectDataRef(index, 0);
    }
    {
        THeldDrawRecord record(contents, index, true, kTextFrameRecordBytes);
        drawrec::PutFieldAt<uint32_t>(&record.handle, kTextFrameTextRefOffset, part);
        drawrec::PutFlags(&record.handle, drawrec::Flags(&record.handle) | kTextFrameNew);
    }
    const int32_t status = CAreaDTool::Create(contents, index, value, parameters);
    // A frame has no border.
    int16_t border = 0;
    {
        THeldDrawRecord record(contents, index, true, kTextFrameRecordBytes);
        border = drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset);
        drawrec::PutFieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset, 0);
    }
    if (border != 0)
        if (CDrawStyleList* styles = contents->StyleList()) styles->UseFreeAt(border, false);
    Recalc(contents, index, true);
    return status;
}

void CTextDTool::Delete(CDrawContents* contents, int32_t index, int16_t tenant) {
    uint32_t part = 0;
    if (contents->ObjectDataSize(index) >= kTextFrameRecordBytes) {
        THeldDrawRecord record(contents, index, false, kTextFrameRecordBytes);
        part = PartOf(&record.handle);
    }
    if (part != 0) {
        if (CSmallText* text = contents->GetSmallText(false)) text->DeletePart(part);
        contents->RemoveObjectDataRef(index, 0);
    }
    CRectDefDTool::Delete(contents, index, tenant);
}

int32_t CTextDTool::DoClone(CDrawContents* contents, int32_t index, TDrawCloneBlock* block,
                            int32_t position) {
    const int32_t made = CRectDefDTool::DoClone(contents, index, block, position);
    CDrawContents* destination = block && block->destination ? block->destination : contents;
    if (!block || block->purpose != kClonePurposeMaster || destination == contents) return made;
    FollowMasterPart(contents, PartAt(contents, index), 0, destination, made, 0);
    Recalc(destination, made, true);
    return made;
}

void CTextDTool::MasterUpdate(CDrawContents* master, const uint8_t* masterRecord,
                              uint32_t masterSize, CDrawContents* page, int32_t index) {
    const uint32_t before = PartAt(page, index);
    CRectDefDTool::MasterUpdate(master, masterRecord, masterSize, page, index);
    if (master == page || page->GetPrimitiveToolClass(index) != this) return;
    uint32_t masterPart = 0;
    TDrawObjHeader head{};
    if (masterRecord && masterSize >= kTextFrameRecordBytes) {
        std::memcpy(&masterPart, masterRecord + kTextFrameTextRefOffset, sizeof masterPart);
        std::memcpy(&head, masterRecord, sizeof head);
    }
    // A copy whose text followed the master's (its words as they are typed in the master
    // pages' window, or their formats) is drawn again where it was and where it is now.
    const TRect wasArea = AreaOf(this, page, index);
    const bool copied =
        FollowMasterPart(master, masterPart, head.ownReference, page, index, before);
    Recalc(page, index, true);
    if (!copied && PartAt(page, index) == before) return;
    const TRect areas[2] = {wasArea, AreaOf(this, page, index)};
    page->InvalidateViews(areas, 2);
}

bool CTextDTool::MasterCopyBehind(CDrawContents* master, const uint8_t* masterRecord,
                                  uint32_t masterSize, CDrawContents* page, int32_t index) {
    if (!masterRecord || masterSize < kTextFrameRecordBytes || master == page) return false;
    uint32_t masterPart = 0;
    std::memcpy(&masterPart, masterRecord + kTextFrameTextRefOffset, sizeof masterPart);
    CSmallText* from = master->GetSmallText(false);
    CSmallText* into = page->GetSmallText(false);
    const uint32_t part = PartAt(page, index);
    if (!from || !into || masterPart == 0 || !from->PartExists(masterPart) || part == 0 ||
        !into->PartExists(part))
        return false;
    // A copy read from a file and not taken again since shows the master's part as read.
    const int64_t copiedAt = into->PartCopiedAt(part);
    return (copiedAt >= 0 ? copiedAt : from->PartReadRevision(masterPart)) !=
           from->PartRevision(masterPart);
}

void CTextDTool::Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                      IFocus* focus, uint16_t level, bool hitTest) {
    if (!focus || !handle || handle->IsEmpty() || size < kTextFrameRecordBytes) return;
    TRect r = TextRectOf(handle);
    RShape shape(kShapeRect, &r, kShapeCopy);
    RTransform t;
    const bool mapped = (drawrec::Flags(handle) & kDrawObjTransformed) != 0;
    if (mapped) {
        t.Init();
        t.SetMapping(GetMapping(contents, handle, r.Center()));
        shape.SetTransform(t.Record());
    }
    DrawObject(contents, handle, focus, level, hitTest, shape, kAreaBorderMode);
    if (hitTest || level == kDrawModeBorder) return;
    // The frame being edited in place: its edit session's view shows the text.
    if (!focus->IsPrinting() && contents && contents->IsInTextEdit(index)) return;
    const uint32_t part = PartOf(handle);
    CSmallText* text = contents ? contents->GetSmallText(false) : nullptr;
    if (part != 0 && text)
        text->DrawSmallText(part, TPoint(r.left, r.top), nullptr, focus,
                            mapped ? t.Record() : nullptr);
}

void CTextDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    TRect r;
    {
        THeldDrawRecord record(contents, index, true, kTextFrameRecordBytes);
        r = TextRectOf(&record.handle);
        const uint32_t flags = drawrec::Flags(&record.handle);
        const uint32_t part = PartOf(&record.handle);
        CSmallText* text = contents->GetSmallText(false);
        if (part != 0 && text && text->PartExists(part)) {
            const bool fixed = (flags & kTextFrameFixed) != 0;
            TSmallTextMetrics metrics;
            text->SmallTextMetrics(part, &metrics, fixed ? r.right - r.left : 0, 0, false);
            if (!fixed) r.right = r.left + metrics.width;
            r.bottom = r.top + metrics.height;
            PutDefRect(&record.handle, r);
        }
        TRect bounds = r;
        if (flags & kDrawObjTransformed) {
            RShape shape(kShapeRect, &r, kShapeCopy);
            RTransform t;
            t.Init();
            t.SetMapping(GetMapping(contents, &record.handle, r.Center()));
            shape.SetTransform(t.Record());
            shape.LocalBounds(&bounds);
        }
        drawrec::PutFieldAt<TRect>(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    if (!quiet) DrawObjChangedMapping(contents, index, &r);
}

namespace {

// The first baseline's distance below the frame's top.
Fixed FirstBaselineOf(CDrawContents* contents, THandle* handle) {
    CSmallText* text = contents ? contents->GetSmallText(false) : nullptr;
    const uint32_t part = CTextDTool::PartOf(handle);
    if (!text || part == 0 || !text->PartExists(part)) return 0;
    TSmallTextMetrics metrics;
    text->SmallTextMetrics(part, &metrics, 0, 0, false);
    return metrics.firstBaseline;
}

} // namespace

int32_t CTextDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                   bool flag) {
    if ((tag == kPropTextOrigin || tag == kPropBaselineOrigin) && handle &&
        size >= kTextFrameRecordBytes) {
        const TRect r = TextRectOf(handle);
        TPoint p(r.left, r.top);
        if (tag == kPropBaselineOrigin) p.y += FirstBaselineOf(contents, handle);
        if (out) out->Set(kTypePoint, &p, sizeof p, false);
        return 0;
    }
    // The frame's text, also when it is empty.
    if (tag == kPropSelText && handle && size >= kTextFrameRecordBytes) {
        CSmallText* text = contents ? contents->GetSmallText(false) : nullptr;
        TValue scratch;
        if (text && text->GetDataForPart(PartOf(handle), out ? out : &scratch)) return 0;
    }
    return CRectDefDTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

int32_t CTextDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, const TValue* value,
                                   int16_t element, uint16_t flags) {
    if ((tag == kPropTextOrigin || tag == kPropBaselineOrigin) && handle && value &&
        size >= kTextFrameRecordBytes) {
        TValue* converted = value->Convert(kTypePoint);
        TPoint p;
        const bool ok = converted && converted->payload && converted->size >= int16_t{sizeof p};
        if (ok) std::memcpy(&p, reinterpret_cast<const void*>(converted->payload), sizeof p);
        if (converted) converted->Release();
        if (!ok) return kStatusRefused;
        if (tag == kPropBaselineOrigin) p.y -= FirstBaselineOf(contents, handle);
        TRect r = TextRectOf(handle);
        if (p.x == r.left && p.y == r.top) return 0;
        contents->CollectReflowInformation(index, false);
        r.Offset(p.x - r.left, p.y - r.top);
        PutDefRect(handle, r);
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        return kStatusDrawChanged;
    }
    if (tag == kPropSelText && handle && value && size >= kTextFrameRecordBytes) {
        CSmallText* text = contents ? contents->GetSmallText(false) : nullptr;
        if (!text || !text->SetDataForPart(PartOf(handle), value)) return kStatusRefused;
        contents->CollectReflowInformation(index, false);
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        return kStatusDrawChanged;
    }
    if (tag == kPropObjectRect && handle && value) {
        TValue* converted = value->Convert(kTypeRect);
        TRect r;
        const bool ok = converted && converted->payload && converted->size >= int16_t{sizeof r};
        if (ok) std::memcpy(&r, reinterpret_cast<const void*>(converted->payload), sizeof r);
        if (converted) converted->Release();
        if (ok) {
            const uint32_t old = drawrec::Flags(handle);
            const bool fixed = r.left != r.right || r.top != r.bottom;
            drawrec::PutFlags(handle, fixed ? old | kTextFrameFixed : old & ~kTextFrameFixed);
        }
    }
    return CRectDefDTool::SetObjProperty(contents, index, handle, size, tag, value, element, flags);
}

// ---- hilite ----

namespace {

// Whether the frame shows a hilite: not while its text is edited, and only for a fixed frame or
// a text rectangle of some width.
bool ShowsHilite(CDrawContents* contents, int32_t index, THandle* handle) {
    if (!contents || !handle || handle->IsEmpty() || contents->IsInTextEdit(index)) return false;
    if (contents->ObjectDataSize(index) < kTextFrameRecordBytes) return true;
    const TRect r = TextRectOf(handle);
    return (drawrec::Flags(handle) & kTextFrameFixed) != 0 || r.right > r.left;
}

} // namespace

void CTextDTool::DrawHilite(const TDrawHilitePB2& pb) {
    if (ShowsHilite(pb.contents, pb.index, pb.handle)) CRectDefDTool::DrawHilite(pb);
}

void CTextDTool::ChangeHilite(const TChangeHilitePB& pb) {
    if (ShowsHilite(pb.contents, pb.index, pb.handle)) CRectDefDTool::ChangeHilite(pb);
}

// ---- creation by the mouse and editing ----

bool CTextDTool::StartTextEdit(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                               const TPoint* click) {
    if (!contents || !selection || selection->Contents() != contents) return false;
    return selection->StartTextEdit(index, click);
}

void CTextDTool::DoubleClickAction(CDrawContents* contents, CDrawSelection* selection,
                                   int32_t index, const TPoint& where) {
    if (index < 1 || !contents || !selection) {
        CRectDefDTool::DoubleClickAction(contents, selection, index, where);
        return;
    }
    StartTextEdit(contents, selection, index, &where);
}

void CTextDTool::EndTextEdit(CDrawContents* contents, CDrawSelection* selection) {
    if (auto* view = dynamic_cast<CDrawView*>(selection ? selection->GetView() : nullptr))
        view->EndTextEdit();
    else if (contents)
        contents->SetTextEditSession(0, 0);
}

namespace {

// A frame dragged out: the rectangle as the rectangle tools drag it, as the new frame's bounds;
// a click leaves the start point as the frame's first baseline.
class TTextFrameCreation final : public TRectCreation {
public:
    explicit TTextFrameCreation(IFocus* focus)
        : TRectCreation(focus, kShapeRect, kCTextDToolClassTag) {}

    // A frame has no initial value: its place comes as its properties.
    void AddGeometry(TMessage*) override {}
    void AddProperties(TRecord* properties) override {
        if (clicked) {
            TValue v(kTypePoint, &start, sizeof start, false);
            properties->AddElement(kPropBaselineOrigin, &v, true);
        } else {
            const TRect& r = Rect();
            TValue v(kTypeRect, &r, sizeof r, false);
            properties->AddElement(kPropObjectRect, &v, true);
        }
    }
    bool CreatesWithoutDrag() const override { return true; }
    void NotDragged(const TPoint& at) override {
        clicked = true;
        start = at;
    }
    void Created(CDrawContents* contents, CDrawSelection* selection, int32_t index) override {
        if (!selection) return;
        selection->AddToSelection(index);
        CTextDTool::StartTextEdit(contents, selection, index);
    }

private:
    TPoint start;
    bool clicked = false;
};

} // namespace

int32_t CTextDTool::MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                                uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                                const TValue* parameters) {
    // A click on a frame's body edits that frame instead of making one.
    if (auto* view = dynamic_cast<CDrawView*>(selection ? selection->GetView() : nullptr)) {
        TViewHitTest test;
        test.point = point;
        THitData hit;
        if (view->FindHit(&test, &hit, 0, nullptr) && hit.kind == kHitKindObject &&
            hit.objectHit.part <= kHitPartLine && hit.index > 0 &&
            CObject::IsA(contents->GetPrimitiveToolClass(hit.index), kCTextDToolClassTag)) {
            {
                TDrawSelectBatch batch(selection);
                selection->DeSelect(0);
                selection->AddToSelection(hit.index);
            }
            DoubleClickAction(contents, selection, hit.index, point);
            return kMouseCreateEdited;
        }
    }
    TTextFrameCreation creation(focus);
    return RunMouseCreation(creation, contents, focus, selection, buttons, point, time, centred,
                            parameters);
}
