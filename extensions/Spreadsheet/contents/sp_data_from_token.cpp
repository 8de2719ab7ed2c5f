// Data put into a sheet from a token: how drops, pastes and links arrive. Cells of a sheet, a
// sheet selection or a clipboard sheet are copied, moved or inserted at the target; a text
// access is read into cells; a name of a component becomes a page-reference formula; a value
// becomes the cell's formula; a clipboard sheet also fills a subscribed range, which a link
// from outside makes a subscriber of the document. What comes from a drop is outside data: the
// ranges and the text it names are checked against the sheet before anything is written.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/sp_hit_hiliter.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory_manager.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/component_views/mivo_view.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "text/text_access/text_access.h"
#include "transfer/translators/text_translator.h"
#include "ui/progress/progress.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The progress of a drop: its steps, and those of reading a text access.
constexpr int32_t kDropProgressSteps = 100;
constexpr int32_t kDropTextSteps = 5;

// Source kinds.
constexpr uint32_t kSourceComponent = 0x01454842;
constexpr uint32_t kSourcePropertyEntry = 0x01499000;
constexpr uint32_t kSourceCell = 0x01653840;
constexpr uint32_t kSourceRange = 0x01659840;
constexpr uint32_t kSourceOtherRange = 0x0166E840;
// Transfer modes.
constexpr int16_t kDropModeMove = 3;
constexpr int16_t kDropModeSelectResult = 16;
constexpr int16_t kDropModeSubscribe = 25;
constexpr int16_t kDropModeSubscribeAgain = 26;
// The transfer kinds of the message and the paste options they give.
constexpr uint32_t kElemTransferKinds = 0x0007D277;
constexpr uint32_t kTransferValues = 0x566B6473;     // 'Vkds'
constexpr uint32_t kTransferFormulas = 0x436B6473;   // 'Ckds'
constexpr uint32_t kTransferAttributes = 0x466B6473; // 'Fkds'
// A target part that asks for room to be inserted: a title-line range (whole columns or
// rows, a T3DRange).
constexpr uint32_t kTypeSpInsertTarget = 0x01672840;
// The formula a drop puts into the target cell, and the page-reference text it starts with.
constexpr uint32_t kPropDroppedFormula = kTagFormulaText;
constexpr const char16_t* kPageReferenceStart = u"VLPAGEOF (";
// A subscribed range as the target's part carries it, and the edition a link names.
constexpr size_t kStoredRefRangeBytes = 18;
constexpr uint32_t kElemEdition = 0x0008A827;
constexpr uint32_t kTypeEditionFile = 0x001F6840;
constexpr int16_t kEditionBytes = 48;
constexpr uint16_t kSubscriberFlags = 16;
constexpr uint32_t kTypeSpRange = 0x01659840;
// How a text piece is stored: as if typed.
constexpr uint16_t kStoreAsTyped = kSetCellApplyType | kSetCellSamePartChanges;
// Line ends of a text access.
bool DropIsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n' || c == 0x2029 || c == 0x2028;
}

bool IsCellSource(uint32_t kind) {
    return kind == kCSpSelectionClassTag || kind == kCSpScrapClassTag || kind == kSourceCell ||
           kind == kSourceRange || kind == kSourceOtherRange;
}

uint16_t OptionOfKind(uint32_t tag) {
    return tag == kTransferValues       ? kSpPasteValues
           : tag == kTransferFormulas   ? kSpPasteFormulas
           : tag == kTransferAttributes ? 0xFC
                                        : 0;
}

// The paste options the message's transfer kinds ask for (everything without them).
uint16_t TransferOptions(TMessage* message) {
    TempRef<TValue> kinds(message ? message->LookupElement(kElemTransferKinds) : nullptr);
    if (!kinds || kinds->IsEmpty()) return kSpPasteAll;
    uint16_t options = 0;
    if (kinds->Type() == kTypeValueList || kinds->Kind() == kKindList) {
        const auto* list =
            static_cast<const TValueList*>(static_cast<const TSimpleValue*>(kinds.Get()));
        for (int32_t i = 1; i <= TValueList::CountOf(kinds.Get()); ++i) {
            TempRef<TValue> e(list->NthElement(i));
            if (e) options |= OptionOfKind(static_cast<uint32_t>(e->payload));
        }
    } else {
        options = OptionOfKind(static_cast<uint32_t>(kinds->payload));
    }
    return options;
}

uint32_t ProtectionOfOptions(uint16_t options) {
    uint32_t kind = 0;
    if (options & kSpPasteValues) kind |= kSpProtectValues;
    if (options & kSpPasteFormulas) kind |= kSpProtectFormulas;
    if (options & 0xFC) kind |= kSpProtectAttributes;
    return kind;
}

CObject* DropObjectOf(const TValue* v) {
    if (!v) return nullptr;
    if (TToken::IsToken(v)) return static_cast<const TToken*>(v)->Object();
    return v->ObjectPayload();
}

// The object as a selection of the sheet, else null.
CSpSelection* SelectionOfSheet(CObject* object, const CSpContents* sheet) {
    if (!CObject::IsA(object, kCSpSelectionClassTag)) return nullptr;
    auto* selection = static_cast<CSpSelection*>(object);
    return selection->Sheet() == sheet ? selection : nullptr;
}

} // namespace

int32_t CSpContents::SetDataFromToken(TMessage* message, const TValue* target, const TValue* source,
                                      uint32_t kind, int16_t* modeIn, bool select, CObject* view,
                                      CObject* selection, uint32_t direction, TValue* result,
                                      bool subscribe) {
    if (!target) return kStatusSpNotHandled;
    // A drop may read much: it shows its progress and needs the memory reserve in place.
    TProgress progress(nullptr, nullptr, kDropProgressSteps);
    gMemManager.CheckMemoryReserve(0, 0, 0);
    int16_t mode = modeIn ? *modeIn : 0;
    const bool subscribing =
        subscribe || mode == kDropModeSubscribe || mode == kDropModeSubscribeAgain;
    const TValue* targetPart =
        TToken::IsToken(target) ? static_cast<const TToken*>(target)->PartCode() : nullptr;

    // 1. Whether cell editing stops first, and a text access for a text source.
    bool stopEditing = false;
    TempRef<IVLUnknown> access;
    if (kind == kSourceTextAccess) {
        if (!source) return kStatusSpNotHandled;
        access.Attach(AcquireTextAccessOf(source));
        if (!access) return kStatusSpNotHandled;
        // Text taken from a selection (a cell being edited, as a rule): editing goes on, and
        // the sheet's editing selections give their edits up first where that one may not
        // reach them.
        CObject* from = DropObjectOf(source);
        if (from && CObject::IsA(from, kCSelectionClassTag))
            HandOverCellEditing(view, static_cast<CSelection*>(from));
    } else if (kind == kSourceComponent) {
        stopEditing = !SheetPartToken(source) && targetPart;
    } else if (IsCellSource(kind)) {
        stopEditing = modeIn != nullptr;
    }
    progress.PushProgress(kind == kSourceTextAccess ? kDropTextSteps : kDropProgressSteps);
    if (stopEditing) StopCellEditing();

    // 2. One undo group and one reflow for the whole drop.
    TSafeSpUndoGroup group(this, 0);
    TSpReflowLock reflow(this);
    int32_t status = kStatusSpNotHandled;
    int32_t subscriber = 0;
    TRangeList changed;
    const uint32_t countedBefore = storedChangesCounted;
    try {
        if (subscribing) {
            status = Subscribe(message, target, source, kind, modeIn, mode, &group, &subscriber);
        } else if (kind == kSourceTextAccess) {
            T3DCoords at = TargetCell(target);
            if (!Undoer()) group.Begin(kSpActionSetData, nullptr);
            T3DRange filled;
            HandleNewTextAccessData(static_cast<ISorvexTextAccess*>(access.Get()), at, &filled,
                                    message);
            changed.Add(filled);
            status = 0;
        } else if (kind == kSourcePropertyEntry || kind == kSourceComponent) {
            status = DropPageReference(target, source, kind, &group);
        } else if (kind == kSourceFieldText || kind == kSourceFieldTexts) {
            TValue value;
            const auto* token =
                TToken::IsToken(source) ? static_cast<const TToken*>(source) : nullptr;
            if (!token || !token->Object()) return kStatusSpNotHandled;
            status = token->GetProperty(kind, &value, 0, false);
            if (status >= 0) {
                if (!Undoer()) group.Begin(kSpActionSetData, nullptr);
                status = SetDroppedFormula(target, &value);
            }
        } else if (IsCellSource(kind)) {
            // Cells a selection hands over (whichever kind of data they came as) are selected
            // where they land.
            if (kind == kCSpSelectionClassTag || mode == kDropModeSelectResult ||
                CObject::IsA(DropObjectOf(source), kCSpSelectionClassTag))
                select = true;
            status = DropCells(message, target, source, mode, direction, &group, &changed);
        }
        // A cancel at the last step of the progress is a failure after the subscriber too.
        progress.Progress(kDropProgressSteps);
        // A change answered with a positive status is done too. Cells dropped onto cells that
        // hold them already (a paste of the same again) change nothing and count nothing.
        if (status >= 0) {
            if (!IsCellSource(kind) || subscribing) CountStoredChange();
            if (storedChangesCounted != countedBefore) group.Detach();
            // The selections read their cells' properties again.
            for (CMivoSel* s = Selections(); s; s = s->NextSelection())
                if (CObject::IsA(s, kCSpSelectionClassTag))
                    static_cast<CSpSelection*>(s)->RangesChanged(0, nullptr, true, true);
        }
    } catch (CException*) {
        // A subscriber made for the failed drop goes again.
        if (subscriber > 0)
            if (CMivoDocument* document = MivoDocument())
                if (CSectionList* sections = document->SectionList())
                    sections->CancelSection(subscriber, true);
        throw;
    }
    // 3. The result, selected when asked.
    if (result)
        for (int32_t i = 0; i < changed.Count(); ++i) {
            const T3DRange r = changed.At(i);
            result->AddToList(kTypeT3DRange, &r, static_cast<int16_t>(sizeof r), false, true);
        }
    if (select && changed.Count()) {
        // The cells land selected: in the sheet selection the drop names, else in the one of
        // this sheet that handed them over.
        CSpSelection* chosen = SelectionOfSheet(selection, this);
        if (!chosen) chosen = SelectionOfSheet(DropObjectOf(source), this);
        if (chosen)
            chosen->SelectRanges(changed);
        else
            Select(&changed);
    }
    return status;
}

void CSpContents::HandOverCellEditing(CObject* view, CSelection* source) {
    const auto* shown = view && CObject::IsA(view, kCMivoViewClassTag)
                            ? static_cast<const CMivoView*>(view)
                            : nullptr;
    if (shown && shown->ContainerNumber() > 0)
        WantChange(kChangeContainerSlot, static_cast<uint32_t>(shown->ContainerNumber()), nullptr);
    else
        WantChange(kChangeComponent, 0, nullptr);
    // A selection editing a formula, or editing for another window, takes its context
    // target's selection back, which ends its edit the usual way.
    for (CMivoSel* s = Selections(); s; s = s->NextSelection()) {
        if (!CObject::IsA(s, kCSpSelectionClassTag)) continue;
        auto* editing = static_cast<CSpSelection*>(s);
        if (!editing->EditSessionRuns()) continue;
        if (editing->EditMode() > kSpEditModeValue ||
            editing->ContextTarget() != source->ContextTarget())
            editing->UpdateTargetSelection();
    }
}

IVLUnknown* CSpContents::AcquireTextAccessOf(const TValue* source) {
    CObject* object = DropObjectOf(source);
    if (!object) return nullptr;
    for (const uint32_t tag : {kPropTextAccess, kSourceTextAccess}) {
        TValue given;
        if (object->GetProperty(tag, &given, nullptr, false) < 0 || given.IsEmpty()) continue;
        if (IVLUnknown* access = given.AcquireInterface(IID_ISorvexTextAccess)) return access;
    }
    return nullptr;
}

T3DCoords CSpContents::TargetCell(const TValue* target) {
    TRangeList at;
    if (ValueToRanges(target, &at) && at.Count()) {
        const T3DRange& r = at.At(0);
        T3DCoords cell(r.colStart, r.rowStart, r.planeStart);
        if (cell.col == kSpWholeStart) cell.col = kSpFirstLine;
        if (cell.row == kSpWholeStart) cell.row = kSpFirstLine;
        if (cell.plane == kSpWholeStart) cell.plane = kSpFirstLine;
        return cell;
    }
    if (CSpSelection* s = CSpSelection::SelectionOf(this)) return s->EditCell();
    return T3DCoords(kSpFirstLine, kSpFirstLine, kSpFirstLine);
}

int32_t CSpContents::Subscribe(TMessage* message, const TValue* target, const TValue* source,
                               uint32_t kind, int16_t* modeIn, int16_t mode,
                               TSafeSpUndoGroup* group, int32_t* subscriber) {
    if (!Undoer()) group->Begin(kSpActionSetData, nullptr);
    TRefRange range;
    const TValue* part =
        TToken::IsToken(target) ? static_cast<const TToken*>(target)->PartCode() : nullptr;
    if (mode == kDropModeSubscribe || mode == kDropModeSubscribeAgain) {
        // The target's part carries the subscribed range itself.
        if (!part || !part->payload || part->size != static_cast<int16_t>(kStoredRefRangeBytes))
            ThrowError(kStatusSpBadRange);
        std::memcpy(&range, reinterpret_cast<const void*>(part->payload), kStoredRefRangeBytes);
        if (!range.range.ValidColRowOrRange()) ThrowError(kStatusSpBadRange);
    } else {
        const T3DCoords cell = TargetCell(target);
        range.InitFrom(
            T3DRange::Of(cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                         static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1)));
        range.SetRefKind(kRefKindSection);
    }
    const int32_t status = FillSubscriberWithData(message, &range, source, kind, modeIn);
    if (status != 0 || mode == kDropModeSubscribe || mode == kDropModeSubscribeAgain || !message)
        return status;
    // A link from outside: the filled range becomes a subscriber of the document.
    TempRef<TValue> edition(message->LookupElement(kElemEdition));
    CMivoDocument* document = MivoDocument();
    CSectionList* sections = document ? document->SectionList() : nullptr;
    if (!edition || !sections) return status;
    const T3DRange r = range.range;
    // The subscriber keeps the token, whose copies share its part code: a counted one.
    TempRef<TValue> where(new TValue(kTypeSpRange, &r, static_cast<int16_t>(sizeof r), false));
    TToken token(this, where.Get());
    TValue file(kTypeEditionFile, reinterpret_cast<const void*>(edition->payload),
                std::min<int16_t>(edition->size, kEditionBytes), false);
    *subscriber = sections->CreateSubscriber(&token, &file, kSubscriberFlags, message);
    return status;
}

// A token that names a part of a sheet, or null.
const TToken* CSpContents::SheetPartToken(const TValue* source) {
    if (!source || !TToken::IsToken(source)) return nullptr;
    const auto* token = static_cast<const TToken*>(source);
    if (!token->PartCode() || !CObject::IsA(token->Object(), kCSpContentsClassTag)) return nullptr;
    return token;
}

int32_t CSpContents::DropPageReference(const TValue* target, const TValue* source, uint32_t kind,
                                       TSafeSpUndoGroup* group) {
    const TToken* token = SheetPartToken(source);
    if (kind == kSourcePropertyEntry && source && TToken::IsToken(source))
        token = static_cast<const TToken*>(source);
    if (!token) {
        // Another component dropped on a cell becomes the cell's component.
        const TValue* part =
            TToken::IsToken(target) ? static_cast<const TToken*>(target)->PartCode() : nullptr;
        if (kind != kSourceComponent || !part) return kStatusSpNotHandled;
        if (!Undoer()) group->Begin(kSpActionDelete, nullptr);
        CObject* dropped = DropObjectOf(source);
        CMivoDocument* here = MivoDocument();
        if (CObject::IsA(dropped, kCMivoComponentClassTag) && here && dropped->Document() != here) {
            // A component of another document comes as a copy of its own in this one.
            return PlaceCopyOfComponent(static_cast<CMivoComponent*>(dropped), part, T3DCoords());
        }
        return SetProperty(kPropSpPlaceComponent, source, part);
    }
    auto* component = static_cast<CMivoComponent*>(token->Object());
    if (!CObject::IsA(component, kCMivoComponentClassTag)) return kStatusSpNotHandled;
    CList* names = component->GetPropertyList(kSpNameListKey);
    if (!names) return kStatusSpNotHandled;
    const TValue* part = token->PartCode();
    const int32_t index = part ? static_cast<int32_t>(part->payload) : 0;
    CStr name;
    if (names->IsA(kCStrListClassTag)) {
        if (!static_cast<CStrList*>(names)->GetAt(index, &name)) return kStatusSpNotHandled;
    } else if (names->IsA(kCSpNameDictClassTag)) {
        static_cast<CSpNameDict*>(names)->NameText(index, false, &name);
    } else {
        return kStatusSpNotHandled;
    }
    std::u16string text = kPageReferenceStart;
    text += name.ToUTF16();
    text += u")";
    const TValue formula(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2),
                         false);
    if (!Undoer()) group->Begin(kSpActionSetData, nullptr);
    return SetDroppedFormula(target, &formula);
}

int32_t CSpContents::SetDroppedFormula(const TValue* target, const TValue* formula) {
    if (TToken::IsToken(target)) {
        const auto* token = static_cast<const TToken*>(target);
        if (token->Object() && token->Object() != this)
            return token->SetProperty(kPropDroppedFormula, formula, 0);
    }
    const T3DCoords cell = TargetCell(target);
    const T3DRange one =
        T3DRange::Of(cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                     static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1));
    const TValue where(kTypeT3DRange, &one, static_cast<int16_t>(sizeof one), false);
    return SetProperty(kPropDroppedFormula, formula, &where);
}

namespace {

// Cells of several ranges dragged from a selection land where the drop names the place of their
// second range: all of them, as their bounding range, move by that range's offset.
T3DRange PlaceOfDraggedRanges(const TRangeList& sources, const T3DRange& second) {
    T3DRange from = sources.At(1), bound;
    if (!from.MakeProperRange()) ThrowError(kStatusSpImproperSource);
    for (int32_t i = 0; i < sources.Count(); ++i) {
        T3DRange p = sources.At(i);
        if (p.MakeProperRange()) bound = bound.IsNotEmpty() ? (bound | p) : p;
    }
    const int32_t col = bound.colStart + second.colStart - from.colStart;
    const int32_t row = bound.rowStart + second.rowStart - from.rowStart;
    const int32_t plane = std::max<int32_t>(second.planeStart, kSpFirstLine);
    const int32_t colEnd = col + bound.Width(kSpColumns), rowEnd = row + bound.Width(kSpRows);
    const int32_t planeEnd = plane + bound.Width(kSpPlanes);
    if (col < kSpFirstLine || row < kSpFirstLine || colEnd > kSpEndLine || rowEnd > kSpEndLine ||
        planeEnd > kSpEndLine)
        ThrowError(kStatusSpNoTileFits);
    return T3DRange::Of(static_cast<int16_t>(col), static_cast<int16_t>(row),
                        static_cast<int16_t>(plane), static_cast<int16_t>(colEnd),
                        static_cast<int16_t>(rowEnd), static_cast<int16_t>(planeEnd));
}

} // namespace

int32_t CSpContents::DropCells(TMessage* message, const TValue* target, const TValue* source,
                               int16_t mode, uint32_t direction, TSafeSpUndoGroup* group,
                               TRangeList* changed) {
    // The source sheet and ranges; the destinations and whether room is inserted.
    CObject* object = DropObjectOf(source);
    CSpContents* from = nullptr;
    TRangeList sources;
    if (CObject::IsA(object, kCSpSelectionClassTag)) {
        auto* s = static_cast<CSpSelection*>(object);
        from = s->Sheet();
        if (from) from->ValueToRanges(source, &sources);
    } else if (CObject::IsA(object, kCSpContentsClassTag)) {
        from = static_cast<CSpContents*>(object);
        if (!from->ValueToRanges(source, &sources) && CObject::IsA(object, kCSpScrapClassTag)) {
            std::vector<T3DRange> stored;
            if (!static_cast<CSpScrap*>(object)->Ranges(&stored))
                ThrowError(kStatusSpImproperSource);
            for (const T3DRange& r : stored)
                sources.Add(r);
        }
    }
    if (!from || sources.Count() == 0) return kStatusSpNotHandled;
    bool insert = false;
    TRangeList destinations;
    const TValue* part =
        TToken::IsToken(target) ? static_cast<const TToken*>(target)->PartCode() : nullptr;
    if (part && part->Type() == kTypeSpInsertTarget) {
        // A title-line range: whole columns or rows where room is made.
        T3DRange r;
        if (part->size != static_cast<int16_t>(sizeof r) || !part->payload)
            ThrowError(kStatusSpBadRange);
        std::memcpy(&r, reinterpret_cast<const void*>(part->payload), sizeof r);
        if (!r.ValidColRowOrRange()) ThrowError(kStatusSpBadRange);
        destinations.Add(r);
        insert = true;
    } else if (part && part->Type() == kSpHitBorder) {
        // The border before a column or row that a drag of cells names: room is made there,
        // to the right before a column, downwards before a row.
        TSpBorderTokenPart border;
        if (!ReadBorderTokenPart(part, &border)) ThrowError(kStatusSpBadRange);
        const uint32_t side = border.side;
        if (side != kSpBorderLeft && side != kSpBorderTop) return kStatusSpNotHandled;
        if (!border.range.ValidColRowOrRange()) ThrowError(kStatusSpBadRange);
        destinations.Add(border.range);
        insert = true;
        if (direction == 0) direction = side == kSpBorderLeft ? kSpDirRight : kSpDirBottom;
    } else if (!ValueToRanges(target, &destinations) || destinations.Count() == 0) {
        return kStatusSpNotHandled;
    } else if (CObject::IsA(object, kCSpSelectionClassTag) && sources.Count() > 1 &&
               destinations.Count() == 1) {
        // Cells of several ranges dragged: the drop names where the second range lands.
        destinations.SetAt(0, PlaceOfDraggedRanges(sources, destinations.At(0)));
    }

    // Whole rows go only where whole rows are, whole columns where whole columns are.
    if (insert && destinations.Count() == 1) {
        const int where = destinations.At(0).IsColOrRow();
        const int what = sources.Count() == 1 ? sources.At(0).IsColOrRow() : -1;
        if (where == kSpEntireRows && what != kSpEntireRows) ThrowError(kStatusSpWholeRowsOnly);
        if (where == kSpEntireColumns && what != kSpEntireColumns)
            ThrowError(kStatusSpWholeColumnsOnly);
    }
    if (mode == kDropModeMove && destinations.Count() != 1) ThrowError(kStatusSpBadTarget);
    const uint16_t options = TransferOptions(message);

    if (from == this && mode == kDropModeMove) {
        // A move within the sheet.
        if (!Undoer()) group->Begin(kSpActionMove, nullptr);
        const T3DRange& d = destinations.At(0);
        MoveCells(&sources, T3DCoords(d.colStart, d.rowStart, d.planeStart), insert, direction,
                  options, 0, false, message, changed);
        SetReflowStart(kSpFirstLine, kSpFirstLine);
        return 0;
    }
    // Between sheets a move is a copy. Room for a copy is inserted first.
    if (insert) {
        if (!Undoer()) group->Begin(kSpActionMove, nullptr);
        if (sources.Count() != 1) ThrowError(kStatusSpBadTarget);
        const T3DRange source1 = from->WidenToUnions(sources.At(0));
        T3DRange room = source1;
        const T3DRange& d = destinations.At(0);
        const int kind = d.IsColOrRow();
        room.ValidateColRow();
        const int16_t cols = room.Width(kSpColumns), rows = room.Width(kSpRows);
        const int16_t planes = room.Width(kSpPlanes);
        const int16_t c = kind == kSpEntireRows ? kSpWholeStart : d.colStart;
        const int16_t r = kind == kSpEntireColumns ? kSpWholeStart : d.rowStart;
        room = T3DRange::Of(c, r, d.planeStart,
                            kind == kSpEntireRows ? kSpWholeEnd : static_cast<int16_t>(c + cols),
                            kind == kSpEntireColumns ? kSpWholeEnd : static_cast<int16_t>(r + rows),
                            static_cast<int16_t>(d.planeStart + planes));
        // Room goes the way the drop asks (cells below move down before a row), else down for
        // whole rows and right otherwise. The insertion may widen what it moves (to whole
        // lines): the copy still lands in the room of the block's own size.
        uint32_t towards = direction == kSpDirBottom || direction == kSpDirRight ? direction
                           : kind == kSpEntireRows                               ? kSpDirBottom
                                                                                 : kSpDirRight;
        // Cells copied within the sheet that the room pushes along are copied from where they
        // then stand.
        const int axis = kind == kSpEntireColumns  ? kSpColumns
                         : kind == kSpEntireRows   ? kSpRows
                         : towards == kSpDirBottom ? kSpRows
                                                   : kSpColumns;
        const T3DRange copied = from == this ? PushedByRoom(source1, room, axis) : source1;
        T3DRange moved = room;
        const int32_t inserted = InsertRange(moved, towards, true, message);
        if (inserted < 0) ThrowError(inserted);
        sources.RemoveAll();
        sources.Add(copied);
        destinations.RemoveAll();
        destinations.Add(room);
        group->NewUndoer(kSpActionDelete);
    } else if (!Undoer()) {
        group->Begin(kSpActionDelete, nullptr);
    }
    if (CObject::IsA(from, kCSpScrapClassTag) && from != this) {
        const T3DRange& d = destinations.At(0);
        CloneFromScrap(message, static_cast<CSpScrap*>(from), d, options);
        changed->Add(d);
    } else {
        PasteCells(from, sources, destinations, options, ProtectionOfOptions(options), true,
                   message, changed, false);
    }
    TriggerLayoutFunctions();
    return 0;
}

int32_t CSpContents::FillSubscriberWithData(TMessage* message, TRefRange* range,
                                            const TValue* token, uint32_t kind, int16_t*) {
    if (!range) return kStatusSpImproperSource;
    if (kind != kCSpScrapClassTag)
        return kind == kSourceTextAccess ? kStatusSpNotHandled : kStatusSpImproperSource;
    CObject* object = DropObjectOf(token);
    if (!CObject::IsA(object, kCSpScrapClassTag)) ThrowError(kStatusSpScrapImproper);
    auto* scrap = static_cast<CSpScrap*>(object);
    std::vector<T3DRange> stored;
    if (!scrap->Ranges(&stored) || stored.empty()) ThrowError(kStatusSpScrapImproper);
    T3DRange bound = stored.front();
    for (const T3DRange& r : stored)
        bound |= r;
    if (!bound.MakeProperRange()) ThrowError(kStatusSpScrapImproper);
    // The range takes the clipboard sheet's size from its first cell, inside the sheet.
    T3DRange at = range->range;
    const int32_t colEnd = at.colStart + bound.Width(kSpColumns);
    const int32_t rowEnd = at.rowStart + bound.Width(kSpRows);
    const int32_t planeEnd = at.planeStart + bound.Width(kSpPlanes);
    if (at.colStart < 1 || at.rowStart < 1 || at.planeStart < 1 || colEnd > kSpEndLine ||
        rowEnd > kSpEndLine || planeEnd > kSpEndLine)
        ThrowError(kStatusSpScrapTooLarge);
    at.Set(at.colStart, at.rowStart, at.planeStart, static_cast<int16_t>(colEnd),
           static_cast<int16_t>(rowEnd), static_cast<int16_t>(planeEnd));
    // Another subscriber's range is not ours to fill.
    if (references) {
        TRefRange probe;
        probe.InitFrom(at);
        probe.SetRefKind(kRefKindSection);
        probe.SetDependencyIndex(range->DependencyIndex());
        int32_t number = 0;
        bool sameOwner = false;
        if (references->Intersects(probe, kRefKindSection, &number, &sameOwner) &&
            (range->DependencyIndex() == 0 || !sameOwner))
            ThrowError(kStatusSpSectionsOverlap);
    }
    ClearRangeContents(at, false);
    CloneFromScrap(message, scrap, at, kSpPasteAll);
    range->range = at;
    return 0;
}

namespace {

// Cuts a text into the pieces of cells from a start cell, character by character: a tab goes to
// the next column, a line end ("\r\n" one) to the next row at the start's column. A piece that
// would lie beyond the sheet throws kStatusSpNoTileFits, before the caller writes a cell.
class TCellTextCutter {
public:
    struct TPiece {
        T3DCoords at;
        std::u16string text;
    };

    explicit TCellTextCutter(const T3DCoords& cell)
        : start(cell), at(cell), lastCol(cell.col), lastRow(cell.row) {
        // A start outside the sheet has no room for anything, not even an empty text.
        if (cell.col < kSpFirstLine || cell.row < kSpFirstLine || cell.plane < kSpFirstLine ||
            cell.col >= kSpEndLine || cell.row >= kSpEndLine || cell.plane >= kSpEndLine)
            ThrowError(kStatusSpNoTileFits);
    }
    void Add(char16_t c) {
        if (c == u'\n' && afterReturn) {
            afterReturn = false;
            return;
        }
        afterReturn = c == u'\r';
        if (c == u'\t') {
            EndPiece();
            ++at.col;
        } else if (DropIsLineEnd(c)) {
            EndPiece();
            at.col = start.col;
            ++at.row;
        } else {
            text += c;
        }
    }
    // The pieces, the last one ended.
    std::vector<TPiece>& Finish() {
        if (!text.empty()) EndPiece();
        return pieces;
    }
    // The cells from the start to the last column and row reached.
    T3DRange Reached() const {
        return T3DRange::Of(start.col, start.row, start.plane, static_cast<int16_t>(lastCol + 1),
                            static_cast<int16_t>(lastRow + 1),
                            static_cast<int16_t>(start.plane + 1));
    }

private:
    void EndPiece() {
        if (at.col >= kSpEndLine || at.row >= kSpEndLine) ThrowError(kStatusSpNoTileFits);
        if (!text.empty()) pieces.push_back({at, std::move(text)});
        text.clear();
        lastCol = std::max(lastCol, at.col);
        lastRow = std::max(lastRow, at.row);
    }

    const T3DCoords start;
    T3DCoords at;
    int16_t lastCol, lastRow;
    bool afterReturn = false;
    std::u16string text;
    std::vector<TPiece> pieces;
};

// Text read as a number or a date where the cell's type lets it, as when converting data that
// comes from outside.
constexpr uint16_t kReadNumbers = 0x01;

} // namespace

void CSpContents::HandleNewTextAccessData(ISorvexTextAccess* access, const T3DCoords& cell,
                                          T3DRange* filled, TMessage*) {
    if (!access) return;
    // The pieces and their cells first, so that text beyond the sheet changes nothing.
    TCellTextCutter cutter(cell);
    char16_t buffer[256];
    access->Reset();
    while (access->NextRun())
        for (int32_t n; (n = access->GetCharacters(buffer, 256)) > 0;)
            for (int32_t i = 0; i < n; ++i)
                cutter.Add(buffer[i]);
    for (TCellTextCutter::TPiece& p : cutter.Finish()) {
        TExtendedDataParams record;
        record.flags = kCellKindText;
        record.SetPayload(p.text.data(), static_cast<uint32_t>(p.text.size() * sizeof(char16_t)));
        TUpdACellUpdParams update;
        update.record = &record;
        try {
            SetSpCell(0, &p.at, &update, 0, 0, kStoreAsTyped, nullptr);
        } catch (CException*) {
            FreeExtendedData(&record);
            throw;
        }
        FreeExtendedData(&record);
    }
    if (filled) *filled = cutter.Reached();
}

int32_t CSpContents::SetDataFromTransfer(TMessage*, uint32_t kind, const TValue* target,
                                         void* transfer, TValue* result, bool, CObject*, CObject*,
                                         bool select) {
    gMemManager.CheckMemoryReserve(0, 0, 0);
    auto* channel = static_cast<CObject*>(transfer);
    if (!CObject::IsA(channel, kCTransferClassTag)) return kStatusSpBadAddress;
    // Plain text only: any other kind is not in a form the cells take from a transfer.
    if (kind != kKindText) return kStatusTypeNotOffered;
    TRangeList ranges;
    if (!ValueToRanges(target, &ranges) || ranges.Count() == 0) return kStatusSpNotHandled;
    TempRef<TValue> given(static_cast<CTransfer*>(channel)->GetValue(kKindText));
    TempRef<CStr> string(given ? given->AcquireStr() : nullptr);
    if (!string) return kStatusTypeNotOffered;
    const std::u16string text = string->ToUTF16();
    if (text.empty()) return 0;

    // A range of characters in one cell's text: the characters go into that cell's edit.
    const TValue* part =
        TToken::IsToken(target) ? static_cast<const TToken*>(target)->PartCode() : nullptr;
    if (T3DCoords cell; TextPartOfTarget(part, &cell, nullptr, nullptr)) {
        if (ranges.Count() != 1) ThrowError(kStatusSpBadTarget);
        for (CMivoSel* s = Selections(); s; s = s->NextSelection()) {
            if (!CObject::IsA(s, kCSpSelectionClassTag)) continue;
            auto* editing = static_cast<CSpSelection*>(s);
            if (!editing->EditSessionRuns() || !editing->IsEditCell(&cell)) continue;
            for (const char16_t c : text)
                editing->TypeCharacter(c);
            if (result && result->IsEmpty()) result->Set(const_cast<TValue*>(target), true);
            return 0;
        }
    }

    // The cells, and their count for the progress display.
    TRangeList proper;
    int64_t cells = 0;
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        if (!r.MakeProperRange()) continue;
        proper.Add(r);
        cells += static_cast<int64_t>(r.Width(kSpColumns)) * r.Width(kSpRows) * r.Width(kSpPlanes);
    }
    if (proper.Count() == 0) return kStatusSpNotHandled;
    // A cell being typed into ends its edit first: its text would later go over the new one.
    StopCellEditing();

    TSpReflowLock reflow(this);
    TSafeSpUndoGroup group(this, 0);
    const uint32_t countedBefore = storedChangesCounted;
    if (!Undoer()) group.Begin(kSpActionSetData, nullptr);
    // The text is read once, for the first cell's type; every cell takes that value. A text the
    // first cell cannot hold writes nothing.
    const T3DRange& first = proper.At(0);
    const T3DCoords firstCell(first.colStart, first.rowStart, first.planeStart);
    TValue value;
    bool readable = false;
    {
        TempRef<CStr> held(new CStr(text.c_str()));
        TValue in(held.Get(), kCStrClassTag);
        readable = TransferData2ValidType(&in, &value, CellStyleOf(firstCell).ValueTypeBits(),
                                          kReadNumbers) == 0 &&
                   !value.IsEmpty();
    }
    if (readable) {
        // The user may cancel the writing; the thread's own setting comes back afterwards.
        struct TCancelable {
            CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
            const bool could = thread && thread->IsCancelable();
            TCancelable() {
                if (thread) thread->AbleCancel(true);
            }
            ~TCancelable() {
                if (thread) thread->AbleCancel(could);
            }
        } cancelable;
        TempRef<CStr> task(
            ResGetString(kSpStringList, kSpPasteProgressText, nullptr, SpModuleDomain()));
        TProgress progress(nullptr, task.Get(),
                           static_cast<int32_t>(std::clamp<int64_t>(cells, 1, INT32_MAX)));
        progress.CancelToStop();
        try {
            for (int32_t i = 0; i < proper.Count(); ++i) {
                const T3DRange& r = proper.At(i);
                for (int16_t plane = r.planeStart; plane < r.planeEnd; ++plane)
                    for (int16_t row = r.rowStart; row < r.rowEnd; ++row)
                        for (int16_t col = r.colStart; col < r.colEnd; ++col) {
                            TExtendedDataParams record;
                            Value2Data(&value, &record);
                            TUpdACellUpdParams update;
                            update.record = &record;
                            const T3DCoords cell(col, row, plane);
                            try {
                                SetSpCell(0, &cell, &update, 0, 0,
                                          kSetCellApplyType | kSetCellCountChange, nullptr);
                            } catch (CException*) {
                                FreeExtendedData(&record);
                                throw;
                            }
                            FreeExtendedData(&record);
                            progress.Step();
                        }
            }
        } catch (CException*) {
            // What was written before a cancel or a failure stays one undo step.
            if (storedChangesCounted != countedBefore) group.Detach();
            throw;
        }
    }
    // Nothing was written: no cell is selected or answered.
    if (!readable) return 0;
    // The same value again changes nothing and leaves no undo step.
    if (storedChangesCounted != countedBefore) group.Detach();
    for (CMivoSel* s = Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCSpSelectionClassTag))
            static_cast<CSpSelection*>(s)->RangesChanged(0, nullptr, true, true);
    if (select) Select(&proper);
    if (result && result->IsEmpty())
        for (int32_t i = 0; i < proper.Count(); ++i) {
            const T3DRange r = proper.At(i);
            result->AddToList(kTypeT3DRange, &r, static_cast<int16_t>(sizeof r), false, true);
        }
    return 0;
}
