/*
 * Does the work common to drawing objects whose shape is one contour of points: their properties,
 * arrows, hits, point references and conversion to a line. The overrides extend what CAreaDTool
 * does, while the helpers take a record offset, a point list or flags from the caller, so they do
 * not depend on where a kind of object keeps its contour. The state lives in the object's record,
 * which is held through a THeldDrawRecord while it is read or written. The property helpers split
 * the tags among them: a false result from a tag test means that the tag belongs elsewhere.
 * AboutToChange throws when a change is refused, so it has to run before an edit.
 */
#include "draw/tools/curve_tool.h"

#include "components/commands/mouse_command.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/poly_geometry.h"
#include "draw/tools/poly_tool.h"
#include "core/kernel/memory.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstring>

TClass CCurveDTool::sClass(kCCurveDToolClassTag, kCAreaDToolClassTag, 0,
                           &CCurveDTool::RegisterClass);

namespace {

// A Bezier anchor owns its two control points besides itself.
constexpr int16_t kCubicPointStep = 3;
// The arrow enumeration's values.
constexpr uint32_t kArrowsBoth = 0x6172626F;  // 'arbo'
constexpr uint32_t kArrowsEnd = 0x6172656E;   // 'aren'
constexpr uint32_t kArrowsStart = 0x61727374; // 'arst'
constexpr uint32_t kArrowsNone = 0x61726E6F;  // 'arno'
// Arrows are answered under this type, while ArrowFlagsAsked converts an incoming value to
// kTypeEnumeration.
constexpr uint32_t kTypeEnumRead = 0x00035000;
constexpr uint32_t kArrowBits = kDrawObjArrowStart | kDrawObjArrowEnd;
// A contour value: its contour count, then the one contour's point count, then the points.
constexpr uint32_t kContourCountBytes = 4;
// Two counts of 4 bytes each stand before the points, so point i lies at the contour's offset + 8
// + i * sizeof(TPoint).
constexpr uint32_t kContourHeadBytes = 8;
// The further names of a point's coordinates.
constexpr uint32_t kPropPointXs[] = {kPropPointX, 0x07D30A, 0x07D31A};
constexpr uint32_t kPropPointYs[] = {kPropPointY, 0x07D32A, 0x07D33A};

// The parameter binds only to arrays of exactly three tags, so a further name for a coordinate
// means changing this size too.
bool Has(const uint32_t (&tags)[3], uint32_t tag) {
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

} // namespace

// Works back from the stored bounds to the rectangle without the line and arrow allowance. With a
// border outset of 1.0 and an arrow head 6.0 wide, the inset is 1.0 + 3.0 = 4.0. The arrow part is
// taken off once, whether one end or both have an arrow.
TRect CCurveDTool::PositionRect(CDrawContents* contents, int32_t index) {
    THeldDrawRecord record(contents, index, false, kAreaRecordBytes);
    TRect r = drawrec::Header(&record.handle).bounds;
    const int16_t line = drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset);
    r.Inset(BorderOutset(contents, line));
    if (drawrec::Flags(&record.handle) & (kDrawObjArrowStart | kDrawObjArrowEnd))
        r.Inset(ArrowHeadWidth(GetLineWidth(contents, line)) / 2);
    return r;
}

void CCurveDTool::DoubleClickAction(CDrawContents*, CDrawSelection* selection, int32_t,
                                    const TPoint&) {
    if (!selection) return;
    // Through the selection's property, so that its views show the point handles at once.
    const TValue on(kTypeBoolean, 1u);
    selection->SetProperty(kPropDrawSelEditHandles, &on, nullptr);
}

int32_t CCurveDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                    uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                    bool flag) {
    // The object's rectangle is answered from Extend rather than by the base class; every other
    // tag goes on to CAreaDTool.
    if (tag == kPropObjectRect) {
        TRect r = Extend(contents, index);
        out->Set(kTypeRect, &r, sizeof r, false);
        return 0;
    }
    return CAreaDTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

// Adds this object's styles to a cache, after the base class has added its own part. The line
// style comes from the record's border field and the fill from the header's drawStyle.
void CCurveDTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                   TCDSelPropCache* cache) {
    CAreaDTool::GetAllProperties(contents, index, handle, cache);
    cache->styles[kStylesLine].InsertStyleIndex(
        drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset));
    const int16_t fill = drawrec::Header(handle).drawStyle;
    cache->styles[kStylesFill].InsertStyleIndex(fill);
    cache->styles[kStylesFillAndLine].InsertStyleIndex(fill);
    cache->flags |= kCacheHasContentShape | kCacheHasCurve;
}

bool CCurveDTool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    // The point list belongs to the object as a whole; when asked for elements, the tag is left to
    // the base class.
    if (!forElements && tag == kPropPointList) return true;
    return CAreaDTool::KnownProperty(contents, tag, forElements);
}

// This form has no contour to give: the answer is null and the count, if wanted, is 0.
TPoint* CCurveDTool::GetCurvePoints(CDrawContents*, int32_t, int16_t, int32_t* count) {
    if (count) *count = 0;
    return nullptr;
}

void CCurveDTool::SetCurvePoints(CDrawContents*, int32_t, const TPoint*, int32_t) {}

void CCurveDTool::SetClosed(CDrawContents*, int32_t, bool) {}

// Keeps references to numbered points right after a point is inserted or deleted; any other mode
// does nothing. With a step of 1, deleting point 3 turns a reference to 3 into -1 and one to 5
// into 4, while 2 stays. Inserting at 3 moves 3 to 4 and 5 to 6. For a cubic contour the shift is
// 3.
void CCurveDTool::UpdateReferences(CDrawContents* contents, int32_t index, int16_t point,
                                   uint16_t mode, bool cubic) {
    if (mode != kPointRefsDeleted && mode != kPointRefsInserted) return;
    const int16_t step = cubic ? kCubicPointStep : 1;
    CUseFixedList* list = contents->ReferenceList();
    const int32_t n = list->Count();
    for (int32_t r = 1; r <= n; ++r) {
        // Slots without a use are skipped, as are references to other objects and those with a
        // part of 0 or less. A reference already set to -1 therefore stays so through later
        // changes.
        if (list->UseCountAt(r) <= 0) continue;
        TDrawObjRef ref{};
        list->GetAt(r, &ref);
        if (ref.index != index || ref.part <= 0) continue;
        TDrawObjRef changed = ref;
        if (mode == kPointRefsInserted) {
            if (ref.part >= point) changed.part = static_cast<int16_t>(ref.part + step);
        } else if (ref.part == point) {
            changed.part = -1; // names no point any more
        } else if (ref.part > point) {
            changed.part = static_cast<int16_t>(ref.part - step);
        }
        // Replaced at its own position, so the entry keeps its number in the list.
        if (changed.part != ref.part) list->ReplaceAt(r, &changed);
    }
}

void CCurveDTool::AboutToChange(CDrawContents* contents, CDrawSelection* selection) {
    // A negative answer is a status and is thrown before the selection is looked at, so this check
    // applies without a selection too.
    const int32_t want = contents->WantChange(0, 0, nullptr);
    if (want < 0) ThrowError(want);
    if (!selection) return;
    CMivoDocument* document = contents->MivoDocument();
    const bool masterLock = document && document->MasterLock() != 0;
    int32_t count = 0;
    bool free = false;
    for (const int32_t index : selection->Selected()) {
        TDrawObjHeader head{};
        if (!contents->ObjectHead(index, &head)) continue;
        if ((head.flags & kDrawObjMasterObject) && masterLock)
            count += 2;
        else if (!(head.flags & kDrawObjMasterCopy))
            free = true;
        else
            count = std::max(count, 1);
        // Once both are known, further objects cannot alter which error is thrown, so the scan can
        // stop.
        if (count >= 2 && free) break;
    }
    if (count == 1) ThrowError(free ? kStatusLockedSomeOne : kStatusLockedAllOne);
    if (count >= 2) ThrowError(free ? kStatusLockedSomeMany : kStatusLockedAllMany);
}

// Gives the default line style to an object that has none. Style 0 means no line here: a default
// of 0 changes nothing, and a line already set is kept.
void CCurveDTool::GiveStandardLine(CDrawContents* contents, int32_t index) {
    CDrawStyleList* styles = contents->StyleList();
    const int16_t standard = styles ? styles->DefaultLineStyle() : int16_t{0};
    if (standard == 0) return;
    THeldDrawRecord record(contents, index, true, kAreaRecordBytes);
    if (drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset) != 0) return;
    drawrec::PutFieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset, standard);
    // The record now names the style, so a use is counted for it; without this the style's count
    // would fall short of the records that refer to it.
    styles->UseFreeAt(standard, true);
}

// Turns a contour of exactly two points into a line object in place, under the same index. Any
// other target class or point count is passed on to the other tool, and an object with a tenant is
// refused.
int32_t CCurveDTool::ConvertOwn(CDrawContents* contents, int32_t index, uint32_t size,
                                CDrawTool* other, uint32_t fromClass, uint32_t toClass,
                                uint32_t lineFlags) {
    // With no other tool to ask, the conversion ends in kStatusCannotConvertKind.
    auto passOn = [&] {
        return other ? other->Convert(contents, index, size, this, fromClass, toClass, false)
                     : kStatusCannotConvertKind;
    };
    if (toClass != kCLineDToolClassTag) return passOn();
    TDrawObjHeader head{};
    contents->ObjectHead(index, &head);
    if (head.tenant != 0) return kStatusCannotConvertTenant;
    int32_t count = 0;
    bool cubic = false;
    TPoint* points = GetPointList(contents, index, &count, &cubic, false);
    if (!points || count != 2) {
        if (points) Free(points);
        return passOn();
    }
    // Copied out first, because the list is freed here and the record is resized below.
    const TPoint a = points[0], b = points[1];
    Free(points);
    int16_t line;
    {
        // Read before the resize, while the record still has the area layout that holds this
        // field. The inner scope lets go of the record before its size changes.
        THeldDrawRecord record(contents, index, false, kAreaRecordBytes);
        line = drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset);
    }
    if (head.drawStyle != 0)
        if (CDrawStyleList* styles = contents->StyleList())
            styles->UseFreeAt(head.drawStyle, false);
    // From here on the record has the line layout. The border style moves into drawStyle with the
    // use it already had, so only the old fill gave up a use above.
    contents->SetObjectDataSize(index, kLineRecordBytes);
    THeldDrawRecord record(contents, index, true, kLineRecordBytes);
    drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle), line);
    drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, toolInfoIndex),
                                 ToolInfoIndexOf(contents, kCLineDToolClassTag));
    drawrec::PutFlags(&record.handle,
                      (drawrec::Flags(&record.handle) & ~kDrawObjCanHoldComponent) | lineFlags);
    CLineDTool::PutPoints(&record.handle, a, b);
    return kStatusDrawChanged;
}

// With objectDeleted the object is only hidden, its used size is recalculated and the caller is
// told through the flag; the index still exists on return. With null the object is deleted at
// once, and the indexes the caller holds may no longer fit.
void CCurveDTool::RemoveWithLastPoint(CDrawContents* contents, int32_t index, bool* objectDeleted) {
    if (objectDeleted) {
        THeldDrawRecord record(contents, index, true, kAreaRecordBytes);
        ShowHide(contents, record.handle, false);
        TRect none;
        contents->RecalcUsedSize(&none, index, true);
        *objectDeleted = true;
        return;
    }
    TDrawObjHeader head{};
    contents->ObjectHead(index, &head);
    Delete(contents, index, head.tenant);
}

// Here 0 offers the first end, 1 the last and 2 both; any other value offers nothing.
void CCurveDTool::OfferEnds(CDrawView* view, const TPoint& first, const TPoint& last,
                            uint16_t which) {
    if (!view) return;
    const TPoint ends[2] = {first, last};
    if (which == 2)
        view->AddMagneticPoint(ends, 2);
    else if (which == 1)
        view->AddMagneticPoint(&ends[1], 1);
    else if (which == 0)
        view->AddMagneticPoint(&ends[0], 1);
}

// Inverts the selection of each visited point that lies in the box once mapped, so running the
// same box twice restores the selection. Handles count from 1: a step of 3 visits points 0, 3 and
// 6, which are handles 1, 4 and 7. The step must be at least 1, or the loop would not advance.
void CCurveDTool::TogglePointsInBox(CDrawSelection* selection, int32_t index,
                                    const std::vector<TPoint>& points, const TSMatrix& mapping,
                                    const TRect& box, int32_t step) {
    for (size_t i = 0; i < points.size(); i += static_cast<size_t>(step)) {
        if (!box.Contains(MapPoint(points[i], mapping))) continue;
        const auto h = static_cast<int16_t>(i + 1);
        if (selection->IsHandleInSelection(index, h))
            selection->RemoveHandleFromSelection(index, h);
        else
            selection->AddHandleToSelection(index, h);
    }
}

// The result tells whether the tag is an arrow tag, not whether it was answered. A closed contour
// has no ends, so it returns true with kStatusPropertyRefused and out unset.
bool CCurveDTool::GetArrowProperty(uint32_t tag, uint32_t flags, bool closed, TValue* out,
                                   int32_t* status) {
    if (tag != kPropArrowStart && tag != kPropArrowEnd && tag != kPropArrows) return false;
    *status = 0;
    if (closed) {
        *status = kStatusPropertyRefused;
        return true;
    }
    if (tag != kPropArrows) {
        const uint32_t bit = tag == kPropArrowStart ? kDrawObjArrowStart : kDrawObjArrowEnd;
        out->Set(kTypeBoolean, (flags & bit) ? 1u : 0u);
        return true;
    }
    const uint32_t both = flags & kArrowBits;
    out->Set(kTypeEnumRead, both == kArrowBits           ? kArrowsBoth
                            : both == kDrawObjArrowEnd   ? kArrowsEnd
                            : both == kDrawObjArrowStart ? kArrowsStart
                                                         : kArrowsNone);
    return true;
}

// Works out the new flags without writing them to a record. For a closed contour they come back
// unchanged with a refusal status.
bool CCurveDTool::ArrowFlagsAsked(uint32_t tag, const TValue* value, uint32_t flags, bool closed,
                                  uint32_t* now, int32_t* status) {
    if (tag != kPropArrowStart && tag != kPropArrowEnd && tag != kPropArrows) return false;
    *status = closed ? kStatusPropertyRefused : 0;
    *now = flags;
    if (closed) return true;
    if (tag != kPropArrows) {
        // A missing value, or one that does not convert, counts as false and so clears the bit.
        TValue* b = value ? value->Convert(kTypeBoolean) : nullptr;
        const bool on = b && b->payload != 0;
        if (b) b->Release();
        const uint32_t bit = tag == kPropArrowStart ? kDrawObjArrowStart : kDrawObjArrowEnd;
        *now = on ? flags | bit : flags & ~bit;
        return true;
    }
    TValue* e = value ? value->Convert(kTypeEnumeration) : nullptr;
    const uint32_t which = e ? static_cast<uint32_t>(e->payload) : 0;
    if (e) e->Release();
    // An unknown or missing code keeps the present arrows. Only the two arrow bits are replaced,
    // and the other flags pass through.
    const uint32_t bits = which == kArrowsBoth    ? kArrowBits
                          : which == kArrowsEnd   ? kDrawObjArrowEnd
                          : which == kArrowsStart ? kDrawObjArrowStart
                          : which == kArrowsNone  ? 0u
                                                  : flags & kArrowBits;
    *now = (flags & ~kArrowBits) | bits;
    return true;
}

bool CCurveDTool::IsClosedRecord(THandle* handle) {
    return drawrec::FieldAt<int16_t>(handle, kCurveClosedOffset) != 0;
}

// Returns a copy, so changes to it do not reach the record until they are written back, as
// MoveContour does. A count of 0 or less gives an empty vector.
std::vector<TPoint> CCurveDTool::ContourPoints(THandle* handle, uint32_t contoursOffset) {
    const int32_t n = drawrec::FieldAt<int32_t>(handle, contoursOffset + kContourCountBytes);
    std::vector<TPoint> points(static_cast<size_t>(std::max(n, 0)));
    if (n > 0)
        std::memcpy(points.data(), handle->Lock() + contoursOffset + kContourHeadBytes,
                    static_cast<size_t>(n) * sizeof(TPoint));
    return points;
}

// Shifts every point by the offset and writes the contour back in place; the point count stays the
// same, so the record needs no resize.
void CCurveDTool::MoveContour(CDrawContents* contents, int32_t index, uint32_t contoursOffset,
                              const TPoint& offset) {
    // Collected while the contour is still in its old place. The reflow is started only after the
    // move, when the inner scope has let go of the record.
    contents->CollectReflowInformation(index, false);
    {
        THeldDrawRecord record(contents, index, true, contoursOffset + kContourHeadBytes);
        std::vector<TPoint> points = ContourPoints(&record.handle, contoursOffset);
        for (TPoint& p : points) {
            p.x += offset.x;
            p.y += offset.y;
        }
        if (!points.empty())
            std::memcpy(record.handle.Lock() + contoursOffset + kContourHeadBytes, points.data(),
                        points.size() * sizeof(TPoint));
    }
    contents->InitiateReflow(index, false);
}

// Gives the ring of a closed contour, beginning from the point asked for. An open one gives null
// and a count of 0, and the count is set only when there is a ring.
TPoint* CCurveDTool::ClosedRing(CDrawContents* contents, int32_t index, uint32_t contoursOffset,
                                int16_t start, int32_t* count) {
    THeldDrawRecord record(contents, index, false, contoursOffset + kContourHeadBytes);
    if (count) *count = 0;
    if (!IsClosedRecord(&record.handle)) return nullptr;
    const std::vector<TPoint> points = ContourPoints(&record.handle, contoursOffset);
    const auto n = static_cast<int32_t>(points.size());
    TPoint* out = RingFromPoint(points.data(), n, start);
    if (count && out) *count = n;
    return out;
}

void CCurveDTool::SetShapeMapping(RShape& shape, const TSMatrix& m) {
    if (m.complexity == kMatrixIdentity) return;
    // Starts from the transform the shape has, so only the mapping is replaced; one without a
    // record is initialised first. An identity mapping returns early and does not clear a mapping
    // set before.
    RTransform t = shape.GetTransform();
    if (!t.Record()) t.Init();
    TMatrix full;
    static_cast<TSMatrix&>(full) = m;
    t.SetMapping(full);
    shape.SetTransform(t.Record());
}

bool CCurveDTool::PointOf(const TValue* value, TPoint* out) {
    if (!value) return false;
    TValue* p = value->Convert(kTypePoint);
    // The size is checked so that a shorter value is never read past its end. On failure out keeps
    // what it had.
    const bool ok = p && p->payload && p->size >= int16_t{sizeof(TPoint)};
    if (ok) std::memcpy(out, reinterpret_cast<const void*>(p->payload), sizeof(TPoint));
    if (p) p->Release();
    return ok;
}

// False stands for a missing value and for one that does not convert, as well as for a real false.
bool CCurveDTool::BooleanOf(const TValue* value) {
    TValue* b = value ? value->Convert(kTypeBoolean) : nullptr;
    const bool on = b && b->payload != 0;
    if (b) b->Release();
    return on;
}

bool CCurveDTool::IsPointTag(uint32_t tag) {
    return tag == kPropObjectPosition || Has(kPropPointXs, tag) || Has(kPropPointYs, tag);
}

// Any tag that is neither the position nor an x name is answered as y, so the caller should have
// tested it with IsPointTag.
void CCurveDTool::AnswerPointProperty(uint32_t tag, const TPoint& p, TValue* out) {
    if (tag == kPropObjectPosition)
        out->Set(kTypePoint, &p, sizeof p, false);
    else if (Has(kPropPointXs, tag))
        out->Set(kTypeHorizontalLength, static_cast<uint32_t>(p.x));
    else
        out->Set(kTypeVerticalLength, static_cast<uint32_t>(p.y));
}

// Works out where a point would go, starting from its old place so that the axis not named is
// kept. From (10, 20), an x value of 5 gives (15, 20) if relative and (5, 20) if not. A position
// that does not convert returns false and leaves out alone.
bool CCurveDTool::AskedPoint(uint32_t tag, const TValue* value, bool relative, const TPoint& old,
                             TPoint* out) {
    TPoint p = old;
    if (tag == kPropObjectPosition) {
        TPoint given;
        if (!PointOf(value, &given)) return false;
        p = relative ? TPoint(old.x + given.x, old.y + given.y) : given;
    } else if (Has(kPropPointXs, tag)) {
        p.x = relative ? old.x + FixedOf(value) : FixedOf(value);
    } else {
        p.y = relative ? old.y + FixedOf(value) : FixedOf(value);
    }
    *out = p;
    return true;
}

// The points come through a function so that the contour is fetched only when the point list is
// asked for. False means that the tag is none of these three and the caller has to look further.
bool CCurveDTool::GetCurveListProperty(uint32_t tag, uint32_t elementClass, bool closed,
                                       THandle* handle, std::vector<TPoint> (*points)(THandle*),
                                       TValue* out) {
    switch (tag) {
    case kPropElementClass:
        out->Set(kTypeTag, elementClass);
        return true;
    case kPropPointList: {
        TValueList list;
        PointListValue(points(handle), &list);
        out->Set(&list, true);
        return true;
    }
    case kPropClosed:
        out->Set(kTypeBoolean, closed ? 1u : 0u);
        return true;
    default:
        return false;
    }
}

// Merges one object's arrows into the cache. An object with only a start arrow adds the start bit
// to anySet and the end bit to anyClear; a bit found in both afterwards means that the objects
// differ.
void CCurveDTool::ReportArrows(uint32_t flags, TCDSelPropCache* cache) {
    cache->anySet |= flags & kArrowBits;
    cache->anyClear |= ~flags & kArrowBits;
    cache->flags |= kCacheHasArrows;
}

// Refines a hit already found on the object. False means that the hit does not count: this is the
// case for the inside of an object being edited, unless the asking tool is in one of four point
// modes.
bool CCurveDTool::NameBodyHit(uint16_t mode, TViewHitTest* test, CDrawContents* contents,
                              THandle* handle, TSingleObjHitData* hit, bool editing, bool onOutline,
                              int16_t segment) {
    // Done first, so that a hit on the outline takes the segment branch below and is not refused
    // as an inside hit.
    if (hit->part == kHitPartBody && onOutline) hit->part = kHitPartLine;
    if (hit->part == kHitPartBody) {
        if (editing) {
            const uint32_t requester = test && test->tool ? test->tool->identity : 0;
            if (requester != kPointModeSplit && requester != kPointModeDelete &&
                requester != kPointModeInsert && requester != kPointModeFourth)
                return false;
        }
        // With bit 0x2 of the mode set, a transparent fill changes the part to 1, but only for an
        // object without a tenant; drawStyle 0 is left out of this test.
        const TDrawObjHeader h = drawrec::Header(handle);
        CDrawStyleList* styles = contents->StyleList();
        if ((mode & 0x2) && h.drawStyle != 0 && h.tenant == 0 && styles &&
            styles->IsTransparent(h.drawStyle))
            hit->part = 1;
    } else {
        hit->number = segment;
        hit->part = editing ? kHitPartEdge : kHitPartLine;
    }
    // Comes last, because it is given the hit with its final part and number.
    HitCursor(hit, test, contents, handle, editing);
    return true;
}
