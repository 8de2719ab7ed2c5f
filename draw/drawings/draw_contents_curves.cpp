// Joining two open curves into one and splitting a curve at one of its points. The point-list
// rule is the curve tools' (installed through CurveListServices); the drawing keeps the objects,
// their selections and the undo records.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/curve_point_lists.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_undoer.h"
#include "graphics/values/matrix.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

TCurveListServices sCurveListServices;

constexpr uint32_t kMsgJoinObjects = 0x014E6864;
constexpr uint32_t kMsgSplitObject = 0x014E6874;
constexpr uint32_t kEndStart = 0x4A6E5374; // 'JnSt'
constexpr uint32_t kEndEnd = 0x4A6E4564;   // 'JnEd'
constexpr int32_t kStatusNoPointList = static_cast<int32_t>(0x814E80A8);
constexpr int32_t kStatusNotSplittable = static_cast<int32_t>(0x814E80B8);
// Where a curve's record keeps its closed mark and its point count.
constexpr uint32_t kCurveClosedOffset = 42;
constexpr uint32_t kPolyCountAt = 48;
constexpr uint32_t kBezierCountAt = 64;
// The most points a curve keeps: its points are numbered in 16 bits.
constexpr int32_t kCurveMaxPoints = 0x7FFF;

// The object (and part) a token of this drawing names: kStatusNotHandled for a value that is
// no token of it, kStatusDrawNoElements when the part code names no object.
int32_t ObjectOfToken(CDrawContents* drawing, const TValue* value, int32_t* index, int16_t* part) {
    if (!value || !TToken::IsToken(value)) return kStatusNotHandled;
    const auto* token = static_cast<const TToken*>(value);
    if (token->Object() != drawing) return kStatusNotHandled;
    const TValue* code = token->PartCode();
    uint16_t sub = 0;
    if (!code || !drawing->ResolvePartCode(code, index, part, &sub) || *index < 1 ||
        *index > drawing->Count())
        return kStatusDrawNoElements;
    return 0;
}

uint32_t FourCharCode(const TValue* value) {
    if (!value || value->IsEmpty()) return 0;
    TValue code(*value);
    code.ConvertToSingle();
    return static_cast<uint32_t>(code.payload);
}

bool LockedByMaster(CDrawContents* drawing, const TDrawObjHeader& head) {
    CMivoDocument* document = drawing->MivoDocument();
    return document && document->MasterLock() != 0 && (head.flags & kDrawObjMasterObject);
}

// The object's record from its tool-info index on, as the undo records keep it.
std::vector<uint8_t> StoredPart(CDrawContents* drawing, int32_t index) {
    THeldDrawRecord held(drawing, index, false);
    if (held.size <= static_cast<uint32_t>(kDrawObjStoredHeadBytes)) return {};
    const uint8_t* bytes = held.handle.Lock();
    return std::vector<uint8_t>(bytes + kDrawObjStoredHeadBytes, bytes + held.size);
}

TSMatrix MappingOf(CDrawContents* drawing, CDrawTool* tool, int32_t index) {
    const TPoint centre = tool->Extend(drawing, index).Center();
    THeldDrawRecord held(drawing, index, false);
    return CDrawTool::GetMapping(drawing, &held.handle, centre);
}

// A transformed object whose points changed keeps its place on the page: its matrix turns
// about the centre of its new extent, which the old matrix put elsewhere.
void KeepInPlace(CDrawContents* drawing, int32_t index, const TSMatrix& old) {
    TDrawObjHeader head{};
    if (!drawing->ObjectHead(index, &head) || !(head.flags & kDrawObjTransformed)) return;
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    if (!tool) return;
    const TPoint centre = tool->Extend(drawing, index).Center();
    TPoint mapped = centre;
    old.TransformPoints(1, &mapped);
    if (mapped == centre) return;
    tool->Move(drawing, index, TPoint(mapped.x - centre.x, mapped.y - centre.y));
    tool->Recalc(drawing, index, false);
}

// Frees a point list of the tools on every path.
struct TPointsHold {
    TPoint* points = nullptr;
    ~TPointsHold() {
        if (points) Free(points);
    }
};

// Finds an object again wherever it moves: a clone's end or a step of undo that goes may
// delete hidden objects before it.
class TObjectHold {
public:
    TObjectHold(CDrawContents* drawing, int32_t index)
        : drawing(drawing), reference(drawing->CreateObjectDataRef(index, 0)) {}
    ~TObjectHold() {
        if (const int32_t index = Index()) drawing->RemoveObjectDataRef(index, 0);
    }
    TObjectHold(const TObjectHold&) = delete;
    TObjectHold& operator=(const TObjectHold&) = delete;
    int32_t Index() const { return reference ? drawing->GetRefObject(reference) : 0; }

private:
    CDrawContents* drawing;
    int32_t reference;
};

void InvalidateObject(CDrawContents* drawing, int32_t index) {
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    if (!tool) return;
    const TRect area = tool->InvalidationRect(drawing, index, nullptr, 0);
    drawing->InvalidateViews(&area, 1);
}

} // namespace

void SetCurveListServices(const TCurveListServices& services) {
    sCurveListServices = services;
}

const TCurveListServices& CurveListServices() {
    return sCurveListServices;
}

int32_t CDrawContents::JoinObjects(const TValue* first, const TValue* second,
                                   const TValue* firstEnd, const TValue* secondEnd) {
    int32_t a = 0, b = 0;
    int16_t partA = 0, partB = 0;
    int32_t status = ObjectOfToken(this, first, &a, &partA);
    if (status == 0) status = ObjectOfToken(this, second, &b, &partB);
    if (status < 0) return status;
    // A curve joins another curve as a whole; joined with itself it would close, which a join
    // does not do.
    if (partA != 0 || partB != 0 || a == b) return kStatusDrawNoElements;
    TDrawObjHeader headA{}, headB{};
    if (!ObjectHead(a, &headA) || !ObjectHead(b, &headB)) return kStatusDrawNoElements;
    if ((headA.flags | headB.flags) & kDrawObjHidden) return kStatusDrawNoElements;
    // A member of a group stays one: the group lists it.
    if (headA.parentRef || headB.parentRef) return kStatusNoPointList;
    if (LockedByMaster(this, headA) || LockedByMaster(this, headB)) return kStatusLockedMaster;
    CDrawTool* toolA = GetPrimitiveToolClass(a);
    CDrawTool* toolB = GetPrimitiveToolClass(b);
    if (!toolA || !toolB) return kStatusNoPointList;
    const TCurveListServices& lists = CurveListServices();
    if (!lists.join) return kStatusNoPointList;
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;

    // A joins with its start unless asked for its end, B with its end unless asked for its
    // start; A runs the other way when both join with ends of one kind.
    const bool aAtEnd = FourCharCode(firstEnd) == kEndEnd;
    const bool bAtEnd = FourCharCode(secondEnd) != kEndStart;
    const bool reverseA = aAtEnd == bAtEnd;

    // The lists first: a closed curve, one that shows a component or an object without
    // points is refused before anything changes.
    TPointsHold pointsA, pointsB;
    int32_t countA = 0, countB = 0;
    bool cubicA = false, cubicB = false;
    pointsA.points = toolA->GetPointList(this, a, &countA, &cubicA, true);
    pointsB.points = toolB->GetPointList(this, b, &countB, &cubicB, true);
    if (!pointsA.points || !pointsB.points || countA < 1 || countB < 1) return kStatusNoPointList;
    const TSMatrix mapA = MappingOf(this, toolA, a);
    const TSMatrix mapB = MappingOf(this, toolB, b);
    if (!(mapA == mapB)) {
        // A's points where they show, then in B's own coordinates.
        mapA.TransformPoints(countA, pointsA.points);
        mapB.Invert().TransformPoints(countA, pointsA.points);
    }
    TPointListJoin join;
    join.first = pointsB.points;
    join.firstCount = countB;
    join.firstCubic = cubicB;
    join.second = pointsA.points;
    join.secondCount = countA;
    join.secondCubic = cubicA;
    join.atFirstsEnd = bAtEnd;
    join.secondReversed = reverseA;
    TPointsHold joined;
    int32_t count = 0;
    bool cubic = false;
    joined.points = lists.join(join, &count, &cubic);
    // More points than one curve numbers are refused before anything changes.
    if (!joined.points || count < 1 || count > kCurveMaxPoints) return kStatusNoPointList;

    const std::vector<uint8_t> savedB = StoredPart(this, b);
    const TRect areaA = toolA->InvalidationRect(this, a, nullptr, 0);
    const TRect areaB = toolB->InvalidationRect(this, b, nullptr, 0);

    // B becomes the kind of the result.
    const uint32_t kind = cubic ? kCBezierDToolClassTag : kCPolyDToolClassTag;
    if (!toolB->IsA(kind)) {
        CDrawTool* target =
            CDrawModule::sDrawModule ? CDrawModule::sDrawModule->LookupTool(kind, true) : nullptr;
        if (!target) return kStatusNoPointList;
        const int32_t converted =
            toolB->Convert(this, b, ObjectDataSize(b), target, toolB->Class()->tag, kind, true);
        if (converted < 0) return converted;
        toolB = GetPrimitiveToolClass(b);
        if (!toolB || !toolB->IsA(kind)) return kStatusNoPointList;
    }

    CUndoBehavior* undo = UndoBehavior();
    TSafeObjPtr record(undo ? new CDrawUndoer(this, kMsgJoinObjects, kDrawUndoDelete) : nullptr);
    auto* undoer = static_cast<CDrawUndoer*>(record.Get());

    // A goes: hidden while undo can bring it back. A selection that held it holds the joined
    // curve instead.
    std::vector<CDrawSelection*> holdingA;
    for (CMivoSel* s = Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCDrawSelectionClassTag) &&
            static_cast<CDrawSelection*>(s)->IsInSelection(a))
            holdingA.push_back(static_cast<CDrawSelection*>(s));
    RemoveFromAllSelections(a);
    CollectReflowInformation(a, false);
    if (const int32_t own = GetObjectDataRef(a, 0)) UsedSizeDeleteObject(own);
    if (undoer) {
        undoer->AddObjectToUndoer(a, 0, nullptr, 0);
        THeldDrawRecord held(this, a, true);
        toolA->ShowHide(this, held.handle, false);
    }
    InvalidateViews(&areaA, 1);
    if (undoer)
        undoer->AddObjectToUndoer(b, static_cast<uint32_t>(savedB.size()), savedB.data(), 0);

    // B takes the joined points.
    toolB->SetCurvePoints(this, b, joined.points, count);
    KeepInPlace(this, b, mapB);
    toolB->Recalc(this, b, false);
    InvalidateViews(&areaB, 1);
    InvalidateObject(this, b);
    for (CDrawSelection* selection : holdingA)
        selection->AddToSelection(b);
    if (!undoer) DeleteOne(a, 0, nullptr);
    RecalcUsedSize(nullptr, 0, true);
    InitiateReflow(0, false);
    // Last: a new step lets the one before go, and the hidden objects it kept with it.
    if (undoer) undo->AddUndo(static_cast<CUndoer*>(undoer));
    IncDirty();
    Changed(0, true);
    return kStatusDrawChanged;
}

int32_t CDrawContents::SplitObject(const TValue* pointToken) {
    int32_t index = 0;
    int16_t p = 0;
    const int32_t status = ObjectOfToken(this, pointToken, &index, &p);
    if (status < 0) return status;
    if (p < 1) return kStatusDrawNoElements;
    CDrawTool* tool = GetPrimitiveToolClass(index);
    TDrawObjHeader head{};
    if (!tool || !ObjectHead(index, &head) || !tool->IsA(kCCurveDToolClassTag) ||
        head.tenant != 0 || head.parentRef != 0 || (head.flags & kDrawObjHidden))
        return kStatusNotSplittable;
    const bool polygon = tool->IsA(kCPolyDToolClassTag);
    bool closed = false;
    int32_t count = 0;
    {
        const uint32_t countAt = polygon ? kPolyCountAt : kBezierCountAt;
        THeldDrawRecord held(this, index, false, countAt + 4);
        closed = drawrec::FieldAt<int16_t>(&held.handle, kCurveClosedOffset) != 0;
        count = drawrec::FieldAt<int32_t>(&held.handle, countAt);
    }
    if (p > count) return kStatusDrawNoElements;
    if (!closed && (p == 1 || p == count)) return kStatusDrawNoElements;
    // A Bezier path splits at an anchor only: its anchors are every third point from the first.
    if (!polygon && (p - 1) % 3 != 0) return kStatusDrawNoElements;
    if (LockedByMaster(this, head)) return kStatusLockedMaster;
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;
    const TRect area = tool->InvalidationRect(this, index, nullptr, 0);
    const TSMatrix old = MappingOf(this, tool, index);
    CUndoBehavior* undo = UndoBehavior();
    const std::vector<uint8_t> saved = StoredPart(this, index);
    // The undo records go to the history last: a new step lets the one before go, and the
    // hidden objects it kept go with it, which moves the objects after them.
    TSafeObjPtr records[2];
    int made = 0;

    if (closed) {
        // Opened at the point: the points from there round to it again. Undo gives the curve
        // back its whole record, closed, and redo opens it again.
        TPointsHold ring;
        int32_t n = 0;
        ring.points = tool->GetCurvePoints(this, index, p, &n);
        if (!ring.points || n < 1) return kStatusNotSplittable;
        tool->SetCurvePoints(this, index, ring.points, n);
        tool->SetClosed(this, index, false);
        KeepInPlace(this, index, old);
        tool->Recalc(this, index, false);
        if (undo)
            records[made++] = new CDrawUndoer(this, kMsgSplitObject, kDrawUndoChangeData, index,
                                              static_cast<uint32_t>(saved.size()), saved.data(), 0);
    } else {
        const TCurveListServices& lists = CurveListServices();
        if (!lists.split) return kStatusNotSplittable;
        TPointsHold all, head1, tail;
        int32_t n = 0;
        bool cubic = false;
        all.points = tool->GetPointList(this, index, &n, &cubic, false);
        if (!all.points || n != count) return kStatusNotSplittable;
        int32_t headCount = 0, tailCount = 0;
        head1.points = lists.split(all.points, n, true, p, &headCount);
        tail.points = lists.split(all.points, n, false, p, &tailCount);
        if (!head1.points || !tail.points) return kStatusNotSplittable;
        // The copy that takes the second part, made as a copy within the document.
        CMivoDocument* document = MivoDocument();
        const bool bracket =
            document &&
            document->CloneControl(kClonePhaseBegin, CMivoDocument::kCloneKindCopy, nullptr);
        const TObjectHold split(this, index);
        int32_t copy = 0;
        std::unique_ptr<TObjectHold> copyHold;
        try {
            TDrawCloneBlock block;
            block.purpose = CMivoDocument::kCloneKindCopy;
            block.destination = this;
            block.options = kCloneLeaveComponent;
            copy = tool->DoClone(this, index, &block, -1);
            if (copy > 0) copyHold = std::make_unique<TObjectHold>(this, copy);
            // The copy takes its uses of the drawing's styles.
            TransferMarkedObjects(this, document, CMivoDocument::kCloneKindCopy);
        } catch (...) {
            if (bracket)
                document->CloneControl(kClonePhaseFailed, CMivoDocument::kCloneKindCopy, nullptr);
            throw;
        }
        if (bracket) document->CloneControl(kClonePhaseEnd, CMivoDocument::kCloneKindCopy, nullptr);
        index = split.Index();
        copy = copyHold ? copyHold->Index() : 0;
        if (index == 0) return kStatusNotSplittable;
        CDrawTool* copyTool = copy > 0 ? GetPrimitiveToolClass(copy) : nullptr;
        if (!copyTool) return kStatusNotSplittable;
        tool->SetCurvePoints(this, index, head1.points, headCount);
        copyTool->SetCurvePoints(this, copy, tail.points, tailCount);
        KeepInPlace(this, index, old);
        KeepInPlace(this, copy, old);
        tool->Recalc(this, index, false);
        copyTool->Recalc(this, copy, false);
        InvalidateObject(this, copy);
        if (undo) {
            // Undo takes the copy away and gives the split curve its points back.
            records[made++] =
                new CDrawUndoer(this, kMsgSplitObject, kDrawUndoCreate, copy, 0, nullptr, 0);
            auto* cut = new CDrawUndoer(this, kMsgSplitObject, kDrawUndoDelete);
            records[made++] = cut;
            cut->AddObjectToUndoer(index, static_cast<uint32_t>(saved.size()), saved.data(),
                                   static_cast<int16_t>(p + 1));
        }
    }

    // A selection that held the curve edits its points, every anchor of the split curve chosen.
    for (CMivoSel* s = Selections(); s; s = s->NextSelection()) {
        if (!CObject::IsA(s, kCDrawSelectionClassTag)) continue;
        auto* selection = static_cast<CDrawSelection*>(s);
        if (!selection->IsInSelection(index)) continue;
        selection->SetCurveEditMode(true, 0);
        int32_t points = 0;
        TPointsHold now;
        now.points = tool->GetPointList(this, index, &points, nullptr, false);
        for (int32_t k = 1; k <= points; k += polygon ? 1 : 3)
            selection->AddHandleToSelection(index, static_cast<int16_t>(k));
    }
    InvalidateViews(&area, 1);
    InvalidateObject(this, index);
    for (int k = 0; k < made; ++k)
        undo->AddUndo(static_cast<CUndoer*>(records[k].Get()));
    RecalcUsedSize(nullptr, 0, true);
    IncDirty();
    Changed(0, true);
    return kStatusDrawChanged;
}
