#include "draw/tools/subscriber_tool.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/kernel/value_list_iterator.h"
#include "core/numeric/fixed_point.h"
#include "core/streams/element_conversion.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/rect_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

TClass CSubscriberDTool::sClass(kCSubscriberDToolClassTag, kCGroupDToolClassTag, 0,
                                &CSubscriberDTool::RegisterClass);

namespace {

constexpr int32_t kSubscriberToolKind = 11;
// The border: inset 1.5 into the bounds, 3.0 wide; the hit bands along the edges.
constexpr Fixed kBorderInset = 0x18000;
constexpr Fixed kBorderWidth = 0x30000;
constexpr Fixed kHitBand = 0x30000;
constexpr int32_t kBorderHitCode = 0x7FC;
constexpr Fixed kBorderHitWeight = 0x80000;
// Draw modes: the border is drawn with the frame.
constexpr uint16_t kDrawModeFrame = 0x2;
// Flags a new member loses: the master copy and the master object marks.
constexpr uint32_t kAdoptedClearedFlags = 0x40200;
// The transfer mark of a record being carried into another document.
constexpr uint32_t kDrawObjTransferring = 0x200000;
// The contents keep no sections: a subscriber carried there dissolves.
constexpr uint32_t kDrawingKeepsNoSections = 0x1000;
// The selection's border click on a section.
constexpr int32_t kBorderClickOpen = 2;

CObject* MakeSubscriberTool() {
    return new CSubscriberDTool;
}

// The member count of a record of `size` bytes (0 for a record too short to hold one).
int32_t MemberCount(THandle* record, uint32_t size) {
    if (size < kGroupFirstMemberOffset) return 0;
    return std::max(0, drawrec::FieldAt<int32_t>(record, kGroupMemberCountOffset));
}

uint32_t RecordBytes(int32_t members) {
    return CSubscriberDTool::BlockOffset(members) + kSubscriberBlockBytes;
}

TRect Inset(const TRect& r, Fixed by) {
    return TRect(r.left + by, r.top + by, r.right - by, r.bottom - by);
}

// Gives one use of the reference back, also when its object has gone.
void DropReference(CDrawContents* contents, int32_t reference) {
    if (reference <= 0 || contents->ReferenceUses(reference) <= 0) return;
    if (const int32_t object = contents->GetRefObject(reference))
        contents->RemoveObjectDataRef(object, 0);
    else
        contents->ReferenceList()->DeleteAt(reference);
}

void PutParent(CDrawContents* contents, int32_t index, int32_t parent) {
    THeldDrawRecord record(contents, index, true, kDrawObjHeaderBytes);
    drawrec::PutFieldAt<uint32_t>(&record.handle, offsetof(TDrawObjHeader, parentRef),
                                  static_cast<uint32_t>(parent));
}

// Writes the member list and the block, the record sized for them.
void PutMembersAndBlock(CDrawContents* contents, int32_t index, const std::vector<int32_t>& members,
                        const TSubscriberBlock& block) {
    const auto n = static_cast<int32_t>(members.size());
    contents->SetObjectDataSize(index, RecordBytes(n));
    THeldDrawRecord record(contents, index, true, RecordBytes(n));
    drawrec::PutFieldAt<int32_t>(&record.handle, kGroupMemberCountOffset, n);
    if (n) std::memcpy(record.handle.Lock() + kGroupFirstMemberOffset, members.data(), 4 * n);
    CSubscriberDTool::SetSubscriberInfo(&record.handle, record.size, block);
}

TSubscriberBlock BlockOf(CDrawContents* contents, int32_t index) {
    TSubscriberBlock block;
    THeldDrawRecord record(contents, index, false);
    CSubscriberDTool::GetSubscriberInfo(&record.handle, record.size, &block);
    return block;
}

void PutBlock(CDrawContents* contents, int32_t index, const TSubscriberBlock& block) {
    THeldDrawRecord record(contents, index, true);
    CSubscriberDTool::SetSubscriberInfo(&record.handle, record.size, block);
}

void DeleteSection(CMivoDocument* document, int32_t section) {
    if (section <= 0 || !document) return;
    if (CSectionList* sections = document->ExistingSectionList())
        if (section <= sections->Count()) sections->DeleteAt(section);
}

// The tags that pass on to the group: its name, class, position and extent.
bool PassedToGroup(uint32_t tag) {
    static constexpr uint32_t kTags[] = {0x7D01A,   0x7D08A,   0x7D09A,   0x7D1CA,   0x7D1DA,
                                         0x7D30A,   0x7D31A,   0x7D32A,   0x7D33A,   0x146085A,
                                         0x146086A, 0x146089A, 0x14608AA, 0x146094A, 0x146095A,
                                         0x146096A, 0x146097A, 0x14E801A, 0x14E821A, 0x14E824A};
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

} // namespace

void CSubscriberDTool::RegisterClass() {
    RegisterMaker(kCSubscriberDToolClassTag, &MakeSubscriberTool);
}

CSubscriberDTool::CSubscriberDTool() : CGroupDTool(kSubscriberToolKind) {}

// ---- the block ----

namespace {

// Where the block of a record of `size` bytes lies, counted in 64 bits so that no stored count
// wraps it; 0 when the record is too short to hold the block there.
uint64_t BlockAt(THandle* record, uint32_t size) {
    const int32_t n = MemberCount(record, size);
    const uint64_t at = n < 2 ? 50 : kGroupFirstMemberOffset + uint64_t{kGroupMemberBytes} * n;
    return uint64_t{size} >= at + kSubscriberBlockBytes ? at : 0;
}

} // namespace

void CSubscriberDTool::GetSubscriberInfo(THandle* record, uint32_t size, TSubscriberBlock* block) {
    *block = TSubscriberBlock();
    if (!record || record->IsEmpty()) return;
    const uint64_t at = BlockAt(record, size);
    if (at == 0) return; // a record without its block
    std::memcpy(&block->natural, record->Lock() + at, sizeof(TRect));
    std::memcpy(&block->section, record->Lock() + at + sizeof(TRect), sizeof(int32_t));
}

void CSubscriberDTool::SetSubscriberInfo(THandle* record, uint32_t size,
                                         const TSubscriberBlock& block) {
    if (!record || record->IsEmpty()) return;
    const uint64_t at = BlockAt(record, size);
    if (at == 0) ThrowError(kStatusBadDrawRecord);
    std::memcpy(record->Lock() + at, &block.natural, sizeof(TRect));
    std::memcpy(record->Lock() + at + sizeof(TRect), &block.section, sizeof(int32_t));
}

void CSubscriberDTool::GetPublishedRect(CDrawContents* contents, int32_t index, TRect* out) {
    *out = BlockOf(contents, index).natural;
}

void CSubscriberDTool::SetPublishedRect(CDrawContents* contents, int32_t index, const TRect& rect) {
    TSubscriberBlock block = BlockOf(contents, index);
    block.natural = rect;
    PutBlock(contents, index, block);
}

int32_t CSubscriberDTool::SectionNumber(CDrawContents* contents, int32_t index) {
    return BlockOf(contents, index).section;
}

// ---- life ----

void CSubscriberDTool::EleConv(TVListEleConvPB* pb) {
    CGroupDTool::EleConv(pb);
    // What follows the members: the free slot of a short list and the block, in 32-bit words.
    const int32_t words = std::clamp<int32_t>(pb->left / 4, 0, 6);
    if (words == 0) return;
    pb->source->ReadSexed(words, 4, pb->target);
    pb->target += 4 * words;
    pb->left -= 4 * words;
}

int32_t CSubscriberDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                                 const TValue*) {
    contents->SetObjectDataSize(index, kSubscriberFirstRecordBytes);
    {
        THeldDrawRecord record(contents, index, true, kSubscriberFirstRecordBytes);
        drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset,
                                     ToolInfoIndexOf(contents, kCSubscriberDToolClassTag));
        drawrec::PutFieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset, 0);
        drawrec::PutFieldAt<int32_t>(&record.handle, kGroupMemberCountOffset, 0);
        SetSubscriberInfo(&record.handle, record.size, TSubscriberBlock());
    }
    // The delivered properties, each through this tool.
    if (value && !value->IsEmpty()) {
        TValueListIterator walk(value, true);
        TValue* element = nullptr;
        uint32_t tag = 0;
        while (walk.PlusPlus(&element, &tag, 0)) {
            if (!element) continue;
            if (tag == 0) continue;
            THeldDrawRecord record(contents, index, true);
            const int32_t status = SetObjProperty(contents, index, &record.handle, record.size,
                                                  tag, element, 0, 0);
            if (status < 0 && status != kStatusRefused) ThrowError(status);
        }
    }
    Recalc(contents, index, true);
    return 0;
}

void CSubscriberDTool::Delete(CDrawContents* contents, int32_t index, int16_t) {
    const int32_t left = DissolveSubscriber(contents, index, nullptr, true);
    if (left <= 0) return;
    TDrawObjHeader head{};
    contents->ObjectHead(left, &head);
    if (CDrawTool* tool = contents->GetPrimitiveToolClass(left))
        tool->Delete(contents, left, head.tenant);
}

void CSubscriberDTool::Transfer(CDrawContents* contents, int32_t index, CMivoDocument* source,
                                int purpose) {
    const int32_t own = contents->GetObjectDataRef(index, 0);
    auto clearMark = [&] {
        const int32_t now = own ? contents->GetRefObject(own) : index;
        if (now <= 0 || contents->GetPrimitiveToolClass(now) != this) return;
        THeldDrawRecord record(contents, now, true, kDrawObjHeaderBytes);
        drawrec::PutFlags(&record.handle, drawrec::Flags(&record.handle) & ~kDrawObjTransferring);
    };
    try {
        // The section stays with the other document: this one has no such section.
        TSubscriberBlock block = BlockOf(contents, index);
        block.section = 0;
        PutBlock(contents, index, block);
        if (contents->DrawingFlags() & kDrawingKeepsNoSections) {
            DissolveSubscriber(contents, index, nullptr, true);
        } else {
            CGroupDTool::Transfer(contents, index, source, purpose);
        }
    } catch (...) {
        clearMark();
        throw;
    }
    clearMark();
}

// ---- geometry ----

void CSubscriberDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    CGroupDTool::Recalc(contents, index, true);
    TRect bounds;
    {
        THeldDrawRecord record(contents, index, true, kDrawObjHeaderBytes);
        bounds = drawrec::Header(&record.handle).bounds;
        if (MemberCount(&record.handle, record.size) > 0 && bounds.left <= bounds.right) {
            bounds = Inset(bounds, -kSubscriberMargin);
        } else {
            bounds = TRect(kSubscriberEmptyLow, kSubscriberEmptyLow, kSubscriberEmptyHigh,
                           kSubscriberEmptyHigh);
        }
        drawrec::PutFieldAt<TRect>(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    if (!quiet) DrawObjChangedMapping(contents, index, &bounds);
}

TRect CSubscriberDTool::Extend(CDrawContents* contents, int32_t index) {
    TDrawObjHeader head{};
    contents->ObjectHead(index, &head);
    return Inset(head.bounds, kSubscriberMargin);
}

void CSubscriberDTool::Draw(CDrawContents* contents, int32_t, THandle* handle, uint32_t,
                            IFocus* focus, uint16_t level, bool hitTest) {
    if (!(level & kDrawModeFrame) || !focus || !handle || handle->IsEmpty()) return;
    CMivoDocument* document = contents ? contents->MivoDocument() : nullptr;
    if (focus->IsPrinting() || !document || document->SectBorderState() <= 0) return;
    const TRect bounds = drawrec::Header(handle).bounds;
    TRect frame = Inset(bounds, kBorderInset);
    RShape shape(kShapeRect, &frame, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    RStyle style(kDarkGrayPatStyle, true);
    style.SetLineWidth(kBorderWidth);
    shape.SetStyle(style.Record());
    if (drawrec::Flags(handle) & kDrawObjTransformed) {
        RTransform t = shape.GetTransform();
        if (!t.Record()) t.Init();
        t.SetMapping(GetMapping(contents, handle, bounds.Center()));
        shape.SetTransform(t.Record());
    }
    if (hitTest) SetShapeHitCode(shape, kBorderHitCode, kBorderHitWeight);
    focus->DrawShape(shape);
}

void CSubscriberDTool::DrawHilite(const TDrawHilitePB2& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    const TRect r = drawrec::Header(pb.handle).bounds;
    DrawRectHilite(pb, Inset(r, kBorderInset), GetMapping(pb.contents, pb.handle, r.Center()));
}

void CSubscriberDTool::ChangeHilite(const TChangeHilitePB& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    const TRect r = drawrec::Header(pb.handle).bounds;
    ChangeRectHilite(pb, Inset(r, kBorderInset), GetMapping(pb.contents, pb.handle, r.Center()));
}

bool CSubscriberDTool::HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t,
                               THandle* handle, uint32_t, TSingleObjHitData* hit, IFocus* focus,
                               bool flag) {
    if (!test || !handle || handle->IsEmpty()) return false;
    const TRect r = drawrec::Header(handle).bounds;
    const TPoint p = test->point;
    bool found = false;
    if (mode & kHitModeHandles) {
        auto* view = focus ? dynamic_cast<CDrawView*>(focus->GetView()) : nullptr;
        const TRect frame = Inset(r, kBorderInset);
        found =
            RectHandlesHitTest(frame, p, hit, GetMapping(contents, handle, frame.Center()), view);
    } else {
        auto within = [](Fixed v, Fixed low, Fixed high) { return v >= low && v <= high; };
        found = within(p.x, r.left, r.left + kHitBand) ||
                within(p.x, r.right - kHitBand, r.right) || within(p.y, r.top, r.top + kHitBand) ||
                within(p.y, r.bottom - kHitBand, r.bottom);
    }
    if (found) HitCursor(hit, test, contents, handle, flag);
    return found;
}

void CSubscriberDTool::DoubleClickAction(CDrawContents* contents, CDrawSelection* selection,
                                         int32_t index, const TPoint& where) {
    const int32_t section = contents && index > 0 ? SectionNumber(contents, index) : 0;
    CMivoDocument* document = contents ? contents->MivoDocument() : nullptr;
    CSectionList* sections = document ? document->ExistingSectionList() : nullptr;
    if (selection && selection->CountSelection() == 1 && section > 0 && sections &&
        section <= sections->Count()) {
        sections->BorderClick(section, kBorderClickOpen, nullptr);
        return;
    }
    CGroupDTool::DoubleClickAction(contents, selection, index, where);
}

// ---- members ----

int32_t CSubscriberDTool::UnGroup(CDrawContents*, int32_t, CDrawSelection*, uint32_t* size,
                                  int32_t** references) {
    if (size) *size = 0;
    if (references) *references = nullptr;
    return 0;
}

void CSubscriberDTool::DeleteElements(CDrawContents* contents, int32_t memberReference,
                                      int32_t index) {
    std::vector<int32_t> members = MemberReferences(contents, index);
    const auto at = std::find(members.begin(), members.end(), memberReference);
    if (at == members.end()) return;
    const TSubscriberBlock block = BlockOf(contents, index);
    members.erase(at);
    PutMembersAndBlock(contents, index, members, block);
    DropReference(contents, memberReference);
    contents->RemoveObjectDataRef(index, 0);
    Recalc(contents, index, false);
}

void CSubscriberDTool::DeleteMembers(CDrawContents* contents, int32_t index) {
    const TSubscriberBlock block = BlockOf(contents, index);
    const std::vector<int32_t> former = MemberReferences(contents, index);
    PutMembersAndBlock(contents, index, {}, block);
    for (size_t k = 0; k < former.size(); ++k)
        contents->RemoveObjectDataRef(index, 0);
    for (const int32_t reference : former) {
        const int32_t m = contents->GetRefObject(reference);
        if (m <= 0) {
            DropReference(contents, reference);
            continue;
        }
        PutParent(contents, m, 0);
        TDrawObjHeader head{};
        contents->ObjectHead(m, &head);
        if (head.flags & kDrawObjTextFlowsAround) {
            {
                THeldDrawRecord record(contents, m, true, kDrawObjHeaderBytes);
                drawrec::PutFlags(&record.handle,
                                  drawrec::Flags(&record.handle) & ~kDrawObjTextFlowsAround);
            }
            contents->InitiateReflow(m, true);
        }
        if (CDrawTool* tool = contents->GetPrimitiveToolClass(m))
            tool->Delete(contents, m, head.tenant);
        else
            contents->DeleteAt(m);
        DropReference(contents, reference);
    }
}

void CSubscriberDTool::AdoptMembers(CDrawContents* contents, int32_t index, int32_t first,
                                    int32_t last) {
    TSubscriberBlock block = BlockOf(contents, index);
    std::vector<int32_t> members = MemberReferences(contents, index);
    // Where and how large the user made the subscriber, against its natural rectangle.
    bool placed = false;
    TPoint shift;
    Fixed sx = kFixedOne, sy = kFixedOne;
    const TRect natural = block.natural;
    const Fixed nw = natural.right - natural.left, nh = natural.bottom - natural.top;
    if (nw != 0 && nh != 0) {
        const TRect e = Extend(contents, index);
        if (!(e == natural)) {
            shift = TPoint(e.left - natural.left, e.top - natural.top);
            sx = ScaleOf(e.right - e.left, nw);
            sy = ScaleOf(e.bottom - e.top, nh);
            placed = sx != kFixedOne || sy != kFixedOne || shift.x != 0 || shift.y != 0;
            if (!members.empty()) {
                TValue rect;
                rect.Set(kTypeRect, &natural, sizeof natural, false);
                THeldDrawRecord record(contents, index, true);
                SetObjProperty(contents, index, &record.handle, record.size, kPropObjectRect, &rect,
                               0, 0);
            }
        }
    }
    for (int32_t m = std::max(first, 1); m <= last && m <= contents->Count(); ++m) {
        if (m == index) continue;
        TDrawObjHeader head{};
        if (!contents->ObjectHead(m, &head) || head.parentRef != 0) continue;
        {
            THeldDrawRecord record(contents, m, true, kDrawObjHeaderBytes);
            drawrec::PutFlags(&record.handle,
                              drawrec::Flags(&record.handle) & ~kAdoptedClearedFlags);
        }
        members.push_back(contents->CreateObjectDataRef(m, 0));
        PutParent(contents, m, contents->CreateObjectDataRef(index, 0));
    }
    PutMembersAndBlock(contents, index, members, block);
    Recalc(contents, index, false);
    block.natural = Extend(contents, index);
    PutBlock(contents, index, block);
    if (!placed) return;
    const TRect now = block.natural;
    TRect fitted(now.left + shift.x, now.top + shift.y,
                 now.left + shift.x + FixMul(now.right - now.left, sx),
                 now.top + shift.y + FixMul(now.bottom - now.top, sy));
    TValue rect;
    rect.Set(kTypeRect, &fitted, sizeof fitted, false);
    THeldDrawRecord record(contents, index, true);
    SetObjProperty(contents, index, &record.handle, record.size, kPropObjectRect, &rect, 0, 0);
}

int32_t CSubscriberDTool::DissolveSubscriber(CDrawContents* contents, int32_t index,
                                             CDrawSelection* selection, bool deleteSection) {
    if (selection) selection->RemoveFromSelection(index);
    const std::vector<int32_t> members = MemberReferences(contents, index);
    const auto n = static_cast<int32_t>(members.size());
    TRect dirty;
    {
        THeldDrawRecord record(contents, index, false);
        dirty = InvalidationRect(contents, index, &record.handle, 0);
    }
    TSubscriberBlock block = BlockOf(contents, index);
    if (deleteSection && block.section > 0) {
        DeleteSection(contents->MivoDocument(), block.section);
        block.section = 0;
        PutBlock(contents, index, block);
    }
    int32_t result = 0; // a reference holding one use
    if (n >= 2) {
        // An ordinary group from now on: the block goes.
        result = contents->CreateObjectDataRef(index, 0);
        contents->SetObjectDataSize(index, kGroupFirstMemberOffset + kGroupMemberBytes * n);
        THeldDrawRecord record(contents, index, true, kDrawObjHeaderBytes);
        drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset,
                                     ToolInfoIndexOf(contents, kCGroupDToolClassTag));
    } else {
        {
            THeldDrawRecord record(contents, index, true, kGroupFirstMemberOffset);
            drawrec::PutFieldAt<int32_t>(&record.handle, kGroupMemberCountOffset, 0);
        }
        if (n == 1) {
            // The member's list entry held a use of its reference: it passes to the result.
            result = members.front();
            if (const int32_t m = contents->GetRefObject(result)) {
                PutParent(contents, m, 0);
                contents->RemoveObjectDataRef(index, 0); // the member's parent field
            }
        }
        TDrawObjHeader head{};
        contents->ObjectHead(index, &head);
        CDrawTool::Delete(contents, index, head.tenant);
    }
    contents->InvalidateViews(&dirty, 1);
    const int32_t at = result ? contents->GetRefObject(result) : 0;
    if (at > 0 && selection) selection->AddToSelection(at);
    if (result) DropReference(contents, result);
    return at > 0 ? at : 0;
}

// ---- properties ----

int32_t CSubscriberDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                         uint32_t size, uint32_t tag, const TValue* value,
                                         int16_t element, uint16_t flags) {
    if (tag == kPropSubscriberSection) {
        if (!value) return kStatusRefused;
        const auto number = static_cast<int32_t>(value->GetInt32());
        TSubscriberBlock block;
        GetSubscriberInfo(handle, size, &block);
        if (block.section == number) return 0;
        if (block.section > 0) DeleteSection(contents->MivoDocument(), block.section);
        block.section = number;
        SetSubscriberInfo(handle, size, block);
        return kStatusDrawChanged;
    }
    if (PassedToGroup(tag))
        return CGroupDTool::SetObjProperty(contents, index, handle, size, tag, value, element,
                                           flags);
    return kStatusRefused;
}

int32_t CSubscriberDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                         uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                         bool flag) {
    if (tag == kPropSubscriberSection) {
        TSubscriberBlock block;
        GetSubscriberInfo(handle, size, &block);
        if (out) out->Set(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(block.section)));
        return 0;
    }
    return CGroupDTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

void CSubscriberDTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                        TCDSelPropCache* cache) {
    CGroupDTool::GetAllProperties(contents, index, handle, cache);
    cache->flags |= kCacheHasSubscriber;
}
