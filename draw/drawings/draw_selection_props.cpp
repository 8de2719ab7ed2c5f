// The properties of a drawing selection: what palettes, rulers, dialogs, scripts and the mouse
// read and change for every selected object at once. Reads come from the merged property
// cache when it can answer; changes go to each selected object (or handle) by its reference,
// as one drawing change, and their undo is recorded in one record of the drawing.
#include "draw/drawings/draw_selection.h"

#include "components/commands/prop_command.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_info_window.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_undoer.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/undo/undoer.h"
#include "runtime/application/undo/undo_behavior.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Guides are named by these parameter types; their requests go to the drawing untouched.
constexpr uint32_t kTypeGuideHorizontal = 0x014FB000;
constexpr uint32_t kTypeGuideVertical = 0x014FB800;
// The part selectors of a property request: the line, the fill, the text, the drawing itself.
constexpr uint32_t kSelectLine = 0x0145C87A;
constexpr uint32_t kSelectFill = 0x0145C88A;
constexpr uint32_t kSelectText = 0x00057840;
// The properties the drawing takes whatever is selected: a record of properties, the
// drawing's own layout options, and what a tool sets for every object itself.
constexpr uint32_t kDrawingLevelTags[] = {0x0007D13A, 0x0145484A, 0x0145489A,
                                          0x014548DA, 0x015E09BA, 0x014E826A};
constexpr uint32_t kUnsupportedTags[] = {0x0006A15A, 0x0007D12A, 0x0007D39A, 0x0008704A, 0x0008786A,
                                         0x0009103A, 0x0145A03A, 0x0145A0DA, 0x0145F81A, 0x0146C042,
                                         0x0148702A, 0x0148D81A, 0x0148F01A};
// The tags that move objects as they change them: their undo keeps the position too.
constexpr uint32_t kMovingTags[] = {kPropObjScaleX,     kPropObjScaleY,     kPropObjRotation,
                                    kPropObjSkewAngleX, kPropObjSkewAngleY, kPropObjectMatrix};
// A copy of a master object refuses a change by an amount.
constexpr int32_t kStatusMasterCopyChange = static_cast<int32_t>(0x81460818);
// A kind asked while the text of an object is edited in place; a content kind of a selection
// without shapes.
constexpr int32_t kStatusKindWhileTextEdit = static_cast<int32_t>(0x814E8158);
constexpr int32_t kStatusNoContentShape = static_cast<int32_t>(0x814E8118);
// Further cached answers: the corner sizes of rounded rectangles and the smoothing of curves.
constexpr uint32_t kPropCornerVertical = 0x014E981A;
constexpr uint32_t kPropCornerHorizontal = 0x014E982A;
constexpr uint32_t kPropSmoothing = 0x014EB81A;
constexpr uint32_t kDrawObjSmoothed = 0x100;
// The handle size a change grows its old extent by (half of it on each side, and 1.0 more).
constexpr Fixed kChangeHandleSize = 0x20000;

template <size_t N>
bool In(const uint32_t (&tags)[N], uint32_t tag) {
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

bool IsGuide(const TValue* parameter) {
    return parameter &&
           (parameter->Type() == kTypeGuideHorizontal || parameter->Type() == kTypeGuideVertical);
}

// The access flags of a part selector (0 for none); false for a selector of no part.
bool AccessOf(uint32_t selector, uint16_t* access) {
    switch (selector) {
    case 0:
        *access = 0;
        return true;
    case kSelectLine:
        *access = kDrawAccessLine;
        return true;
    case kSelectFill:
        *access = kDrawAccessFill;
        return true;
    case kSelectText:
        *access = kDrawAccessText;
        return true;
    default:
        return false;
    }
}

// Coordinate cells: the tag that reads each and the type of its answer.
struct TCellTag {
    uint32_t tag;
    int cell;
    uint32_t type;
};
constexpr TCellTag kCellTags[] = {
    {kPropObjExtLeft, kCellExtentLeft, kTypeCoordX},
    {kPropObjExtTop, kCellExtentTop, kTypeCoordY},
    {kPropObjExtRight, kCellExtentRight, kTypeCoordX},
    {kPropObjExtBottom, kCellExtentBottom, kTypeCoordY},
    {kPropObjExtWidth, kCellExtentWidth, kTypeHorizontalLength},
    {kPropObjExtHeight, kCellExtentHeight, kTypeVerticalLength},
    {kPropObjPosLeft, kCellPositionLeft, kTypeCoordX},
    {kPropObjPosTop, kCellPositionTop, kTypeCoordY},
    {kPropObjCentreX, kCellPositionCentreX, kTypeCoordX},
    {kPropObjCentreY, kCellPositionCentreY, kTypeCoordY},
    {kPropObjPosRight, kCellPositionRight, kTypeCoordX},
    {kPropObjPosBottom, kCellPositionBottom, kTypeCoordY},
};

// A cell's answer: its value, the mixed marker, or refused when no object gave one.
int32_t AnswerCell(int32_t cell, uint32_t type, TValue* out) {
    if (cell == kCacheCellEmpty) return kStatusRefused;
    if (cell == kCacheCellMixed) {
        out->AddToList(kTypeMixedValues, uintptr_t{0}, true);
        return 0;
    }
    out->AddToList(type, static_cast<uintptr_t>(static_cast<uint32_t>(cell)), true);
    return 0;
}

// Some object has the bit, and every object has it.
int32_t AnswerBits(const TCDSelPropCache& cache, uint32_t bit, TValue* out) {
    out->AddToList(kTypeBoolean, (cache.anySet & bit) ? 1 : 0, true);
    out->AddToList(kTypeBoolean, (cache.anyClear & bit) ? 0 : 1, true);
    return 0;
}

int32_t AnswerSlot(const TValue& slot, TValue* out) {
    if (slot.IsEmpty()) return kStatusRefused;
    out->AddToList(const_cast<TValue*>(&slot), true, true);
    return 0;
}

// The object's value of the property, from its tool (null when it gives none; the caller's).
TValue* FetchOf(CDrawContents* drawing, int32_t index, uint32_t tag, int16_t part) {
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    if (!tool) return nullptr;
    auto* value = new TValue;
    int32_t status;
    try {
        THeldDrawRecord held(drawing, index, false);
        status =
            tool->GetObjProperty(drawing, index, &held.handle, held.size, tag, value, part, true);
    } catch (...) {
        value->Release();
        return nullptr;
    }
    if (status < 0) {
        value->Release();
        return nullptr;
    }
    return value;
}

} // namespace

bool CDrawSelection::NotASupportedProperty(uint32_t tag) {
    return In(kUnsupportedTags, tag);
}

int32_t CDrawSelection::FetchFromObjects(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    CDrawContents* drawing = Contents();
    uint16_t access = 0;
    if (!drawing || NotASupportedProperty(tag) || !AccessOf(SelPartCodeOf(parameter), &access))
        return kStatusRefused;
    if (flag) access |= kDrawAccessFlag;
    // Each selected object adds its value: one value while they agree, else their list.
    int32_t result = kStatusRefused;
    for (int32_t k = 1; k <= objects.Count(); ++k) {
        if (objects.At(k) < 0) continue;
        const int32_t status = drawing->FetchProperty(tag, out, objects.At(k), access);
        if (status >= 0) result = status;
    }
    return result;
}

int32_t CDrawSelection::ChangeObjects(uint32_t tag, const TValue* value, const TValue* parameter,
                                      uint16_t access) {
    CDrawContents* drawing = Contents();
    const bool relative = (access & kDrawAccessRelative) != 0;
    // The drawing keeps the undo of its objects' changes, also where the selection's own
    // context has no undo.
    if (!undoRecorded)
        if (CUndoBehavior* undo = drawing->UndoBehavior())
            MakePropertyUndo(tag, parameter, undo, relative ? kMsgSelChangeData : kMsgSelSetData);
    undoRecorded = false;
    // The objects' own changes may reach the selection: it walks copies of its lists.
    std::vector<int32_t> entries;
    for (int32_t k = 1; k <= objects.Count(); ++k)
        entries.push_back(objects.At(k));
    std::vector<int32_t> handles;
    for (int32_t k = 1; k <= handleEntries.Count(); ++k)
        handles.push_back(handleEntries.At(k));

    TPoint topLeft, bottomRight;
    CalcObjectsExtent(this, &topLeft, &bottomRight, 0);
    // The old area with the handles shown around it.
    const TPoint reach = CDrawTool::HiliteReach(drawing, kChangeHandleSize);
    TRect old(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    old.Inset(-reach.x, -reach.y);

    int32_t result = kStatusRefused;
    bool changed = false;
    auto change = [&](int32_t reference, int32_t refusal) {
        const int32_t status =
            refusal ? refusal : drawing->ChangeProperty(tag, value, reference, access);
        if (status == kStatusDrawChanged) changed = true;
        result = status;
        if (status < 0) RemoveFromUndo(reference);
    };
    drawing->StartChangeDrawing(static_cast<uint32_t>(entries.size() + handles.size()));
    try {
        for (int32_t entry : entries) {
            const int32_t reference = std::abs(entry);
            const int32_t index = drawing->GetRefObject(reference);
            if (!index) continue;
            if (entry < 0 && relative) {
                // Selected handles of an object change by themselves where its tool knows the
                // property for them.
                CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
                if (tool && tool->KnownProperty(drawing, tag, true)) {
                    for (int32_t h : handles)
                        if (drawing->GetRefObject(h) == index) change(h, 0);
                    continue;
                }
            } else if (EditsHandles()) {
                continue;
            }
            int32_t refusal = 0;
            TDrawObjHeader head{};
            if (relative && drawing->ObjectHead(index, &head) && (head.flags & kDrawObjMasterCopy))
                refusal = kStatusMasterCopyChange;
            change(reference, refusal);
        }
        if (!relative)
            for (int32_t h : handles)
                change(h, 0);
        drawing->UpdateMarkedGroups();
    } catch (...) {
        drawing->StopChangeDrawing(&old, 1);
        throw;
    }
    drawing->StopChangeDrawing(&old, 1);
    if (changed) result = kStatusDrawChanged;
    if (result >= 0) {
        AdjustDuplicationOffset(tag, value, relative);
        // A change the user made: the document asks to save it on close.
        if (result == kStatusDrawChanged)
            drawing->IncDirty();
        else
            drawing->SetClusterDirty();
        drawing->Changed(0, true);
        SelectionPropertyChanged(tag);
    }
    return result;
}

int32_t CDrawSelection::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag == kPropDrawSelEditHandles && value) {
        const bool on = value->GetBoolean();
        if (on == EditsHandles()) return 0;
        SetCurveEditMode(on, 0);
        ChangeCurveEditMode(!on, on);
        return kStatusDrawChanged;
    }
    CDrawContents* drawing = Contents();
    uint16_t access = 0;
    if (!drawing || !value || IsGuide(parameter) || In(kDrawingLevelTags, tag) ||
        (parameter && !AccessOf(SelPartCodeOf(parameter), &access)) ||
        (objects.Count() == 0 && !EditsHandles())) {
        undoRecorded = false;
        return CMivoSel::SetProperty(tag, value, parameter);
    }
    // The selection's own properties stay its own.
    const int32_t own = SetSelProperty(tag, value, parameter);
    if (own != kStatusRefused) return own;
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;
    return ChangeObjects(tag, value, parameter, access);
}

int32_t CDrawSelection::HandleChangeProp(uint32_t tag, const TValue* amount,
                                         const TValue* parameter) {
    CDrawContents* drawing = Contents();
    uint16_t access = 0;
    if (!drawing || !amount || IsGuide(parameter) ||
        (parameter && !AccessOf(SelPartCodeOf(parameter), &access)) ||
        (objects.Count() == 0 && !EditsHandles())) {
        undoRecorded = false;
        return CMivoSel::HandleChangeProp(tag, amount, parameter);
    }
    const int32_t want = WantChange(0, 0, nullptr);
    if (want < 0) return want;
    return ChangeObjects(tag, amount, parameter,
                         static_cast<uint16_t>(access | kDrawAccessRelative));
}

void CDrawSelection::MakePropertyUndo(uint32_t tag, const TValue* parameter, CUndoBehavior* undo,
                                      uint32_t messageTag) {
    CDrawContents* drawing = Contents();
    if (!drawing || !undo || IsGuide(parameter)) return;
    // What the selection records goes with the drawing's other changes.
    if (CUndoBehavior* own = drawing->UndoBehavior()) undo = own;
    undoRecorded = true;
    // A change by nothing (the notice after a grow) has nothing to take back.
    if ((objects.Count() == 0 && !EditsHandles()) || tag == kPropObjNothing) {
        MarkPropertyUndo();
        return;
    }
    uint16_t access = 0;
    if (parameter && !AccessOf(SelPartCodeOf(parameter), &access)) {
        CMivoSel::MakePropertyUndo(tag, parameter, undo, messageTag);
        MarkPropertyUndo();
        return;
    }
    const int16_t part = access == kDrawAccessLine   ? int16_t{-1}
                         : access == kDrawAccessFill ? int16_t{-3}
                         : access == kDrawAccessText ? int16_t{-2}
                                                     : int16_t{0};
    const bool moves = In(kMovingTags, tag);
    CDrawStyleList* styles = drawing->StyleList();
    const bool styleProperty = !moves && styles && styles->PropertyInfo(tag) != 0;
    const uint32_t position = moves ? kPropObjectPosition : 0;

    TSafeObjPtr made(new CDrawUndoer(drawing, messageTag, kDrawUndoSetData));
    auto* record = static_cast<CDrawUndoer*>(made.Get());
    if (styleProperty)
        record->MakePropertyUndo(0, 0);
    else
        record->MakePropertyUndo(tag, position);
    auto add = [&](int32_t index) {
        if (styleProperty) {
            TDrawObjHeader head{};
            if (!drawing->ObjectHead(index, &head)) return;
            int16_t border = 0;
            CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
            if (tool && tool->IsA(kCAreaDToolClassTag)) {
                THeldDrawRecord held(drawing, index, false);
                if (held.size >= kAreaBorderStyleOffset + sizeof border)
                    std::memcpy(&border, held.handle.Lock() + kAreaBorderStyleOffset,
                                sizeof border);
            }
            record->AddObjectToPropUndoer(index, head.drawStyle, border);
            return;
        }
        TempRef<TValue> old(FetchOf(drawing, index, tag, part));
        TempRef<TValue> place(position ? FetchOf(drawing, index, position, 0) : nullptr);
        record->AddObjectToPropUndoer(index, old.Get(), place.Get());
    };
    if (!EditsHandles())
        for (int32_t k = 1; k <= objects.Count(); ++k) {
            if (objects.At(k) < 0) continue;
            const int32_t index = drawing->GetRefObject(objects.At(k));
            if (!index) continue;
            // A group stands for its members, whose positions follow every moving change.
            if (drawing->IsGroupObject(index)) {
                for (int32_t member : drawing->GroupMembers(index))
                    add(member);
                continue;
            }
            add(index);
        }
    undo->AddUndo(static_cast<CUndoer*>(record));

    for (int32_t k = 1; k <= handleEntries.Count(); ++k) {
        const int32_t reference = handleEntries.At(k);
        if (!drawing->GetRefObject(reference)) continue;
        TempRef<TValue> code(drawing->MakePartCode(reference, true));
        TValue old;
        const int32_t status = drawing->HandleGetProp(tag, &old, code.Get(), false);
        if (status == kStatusRefused || status == kStatusNotAvailable) continue;
        if (status < 0) ThrowError(status);
        TToken property(drawing, tag, code.Get());
        TSafeObjPtr undoer(new CPropertyUndoer(this, messageTag, &property, true, &old, false));
        undo->AddUndo(static_cast<CUndoer*>(undoer.Get()));
    }
    MarkPropertyUndo();
}

void CDrawSelection::RemoveFromUndo(int32_t reference) {
    CDrawContents* drawing = Contents();
    CUndoBehavior* undo = drawing ? drawing->UndoBehavior() : nullptr;
    if (undo && drawing->GetRefObject(reference)) {
        CUndoer* first = nullptr;
        std::vector<CUndoer*> further;
        undo->GetUndoers(&first, &further);
        auto drops = [&](CUndoer* undoer) {
            if (!undoer || !undoer->IsA(kCDrawUndoerClassTag)) return false;
            return static_cast<CDrawUndoer*>(undoer)->RemoveFromUndo(reference);
        };
        // From the last, so that the positions of the ones still to go stay as they are.
        for (auto at = static_cast<int32_t>(further.size()); at >= 1; --at)
            if (drops(further[static_cast<size_t>(at - 1)])) undo->RemoveUndo(at);
        if (drops(first)) undo->RemoveUndo(0);
    }
    propCache->KillCache();
}

void CDrawSelection::SelectionPropertyChanged(uint32_t tag) {
    propCache->KillCache();
    SelectedChanged(tag, true);
    if (coordCommands) {
        TCDCoordinates* coordinates = nullptr;
        GetCoordinates(&coordinates);
        coordCommands->SetCoords(coordinates);
    }
    DrawInfoSelectionChanged(this);
}

void CDrawSelection::AdjustDuplicationOffset(uint32_t tag, const TValue* value, bool relative) {
    if (!value) return;
    const int32_t* cells = propCache->cells;
    // The cell an absolute change is measured from; false when it holds no common value.
    auto from = [&](int cell, Fixed* by) {
        if (relative) return true;
        const int32_t c = cells[cell];
        if (c == kCacheCellEmpty || c == kCacheCellMixed) return false;
        *by -= c;
        return true;
    };
    TPoint offset(0, 0);
    switch (tag) {
    case kPropObjectPosition: {
        TempRef<TValue> point(value->Convert(kTypePoint));
        if (!point || !point->payload || point->size < int16_t{sizeof offset}) return;
        std::memcpy(&offset, reinterpret_cast<const void*>(point->payload), sizeof offset);
        if (!from(kCellPositionCentreX, &offset.x) || !from(kCellPositionCentreY, &offset.y))
            return;
        break;
    }
    case kPropObjCentreX:
    case kPropObjPosLeft:
    case kPropObjPosRight:
        offset.x = CDrawTool::FixedOf(value);
        if (!from(tag == kPropObjCentreX   ? kCellPositionCentreX
                  : tag == kPropObjPosLeft ? kCellPositionLeft
                                           : kCellPositionRight,
                  &offset.x))
            return;
        break;
    case kPropObjCentreY:
    case kPropObjPosTop:
    case kPropObjPosBottom:
        offset.y = CDrawTool::FixedOf(value);
        if (!from(tag == kPropObjCentreY  ? kCellPositionCentreY
                  : tag == kPropObjPosTop ? kCellPositionTop
                                          : kCellPositionBottom,
                  &offset.y))
            return;
        break;
    default:
        return;
    }
    CDrawModule::IncrDuplOffset(offset);
}

bool CDrawSelection::CacheHandlesProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                          int32_t* status) {
    CDrawContents* drawing = Contents();
    if (!drawing) return false;
    const uint32_t selector = SelPartCodeOf(parameter);
    // Draw-style properties are merged over the styles the objects use by the style list
    // itself: without a part named, the line styles for a property only lines have, the
    // styles that carry fill and line for one both kinds have, else the fill styles.
    if (CDrawStyleList* styles = drawing->StyleList())
        if (const uint16_t info = styles->PropertyInfo(tag); info != 0) {
            int list = -1;
            if (selector == 0)
                list = !(info & kDrawInfoFill)  ? kStylesLine
                       : (info & kDrawInfoLine) ? kStylesFillAndLine
                                                : kStylesFill;
            else if (selector == kSelectFill)
                list = kStylesFill;
            else if (selector == kSelectLine)
                list = kStylesLine;
            if (list < 0) return false;
            if (!(propCache->flags & kCacheFilled)) SetupPropertyCache();
            *status = styles->GetStylePropertyForList(&propCache->styles[list], tag, out);
            return true;
        }
    // Any other property with a part named is left to the objects.
    if (selector != 0) return false;
    if (!(propCache->flags & kCacheFilled)) SetupPropertyCache();
    const TCDSelPropCache& cache = *propCache;
    for (const TCellTag& c : kCellTags)
        if (c.tag == tag) {
            *status = AnswerCell(cache.cells[c.cell], c.type, out);
            return true;
        }
    auto distance = [&](int cell) {
        *status = AnswerCell(cache.distances[cell].value, cache.distances[cell].type, out);
        return true;
    };
    auto refused = [&]() {
        *status = kStatusRefused;
        return true;
    };
    switch (tag) {
    case kPropObjClass:
    case kPropObjKind:
        *status = AnswerSlot(cache.slots[kSlotClass], out);
        if (*status >= 0 && drawing->TextEditSession()) *status = kStatusKindWhileTextEdit;
        return true;
    case kPropObjScaleX:
        *status = AnswerSlot(cache.slots[kSlotScaleX], out);
        return true;
    case kPropObjScaleY:
        *status = AnswerSlot(cache.slots[kSlotScaleY], out);
        return true;
    case kPropObjRotation:
        *status = AnswerSlot(cache.slots[kSlotRotation], out);
        return true;
    case kPropObjSkewAngleX:
        *status = AnswerSlot(cache.slots[kSlotSkew], out);
        return true;
    case kPropObjSkewAngleY:
        out->AddToList(kTypeAngleValue, uintptr_t{0}, true);
        *status = 0;
        return true;
    case kPropContentKind:
        if (cache.flags & kCacheHasTenant) return false;
        if (!(cache.flags & kCacheHasContentShape)) {
            *status = kStatusNoContentShape;
            return true;
        }
        out->AddToList(kTypeTag, kNoContentKind, true);
        *status = 0;
        return true;
    case kPropObjMasterLock:
        *status = AnswerBits(cache, kDrawObjMasterObject, out);
        return true;
    case kPropObjMasterCopy:
        *status = AnswerBits(cache, kDrawObjMasterCopy, out);
        return true;
    case kPropObjPrints:
        *status = AnswerBits(cache, kDrawObjPrints, out);
        return true;
    case kPropArrowStart:
    case kPropArrowEnd:
        if (!(cache.flags & kCacheHasArrows)) return refused();
        *status =
            AnswerBits(cache, tag == kPropArrowStart ? kDrawObjArrowStart : kDrawObjArrowEnd, out);
        return true;
    case kPropTextFlowsAround:
        if (!(cache.flags & kCacheHasArea)) return refused();
        *status = AnswerBits(cache, kDrawObjTextFlowsAround, out);
        return true;
    case kPropVerticalMargin:
    case kPropHorizontalMargin:
    case kPropVerticalStandoff:
    case kPropHorizontalStandoff:
        if (!(cache.flags & kCacheHasArea)) return refused();
        return distance(tag == kPropVerticalMargin     ? 0
                        : tag == kPropHorizontalMargin ? 1
                        : tag == kPropVerticalStandoff ? 2
                                                       : 3);
    case kPropCornerVertical:
    case kPropCornerHorizontal:
        if (!(cache.flags & kCacheCornerCells)) return refused();
        return distance(tag == kPropCornerVertical ? 5 : 4);
    case kPropStartAngle:
    case kPropArcAngle:
        if (!(cache.flags & kCacheAngleSlots)) return refused();
        *status = AnswerSlot(
            cache.slots[tag == kPropStartAngle ? kSlotWedgeStart : kSlotWedgeAngle], out);
        return true;
    case kPropSmoothing:
        if (!(cache.flags & kCacheSmoothing)) return refused();
        *status = AnswerBits(cache, kDrawObjSmoothed, out);
        return true;
    case kPropObjNothing:
        *status = 0;
        return true;
    default:
        return false;
    }
}
