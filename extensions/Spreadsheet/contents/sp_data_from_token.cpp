// Data put into a sheet from a token: how drops, pastes and links arrive. Cells of a sheet, a
// sheet selection or a clipboard sheet are copied or moved to the target; a clipboard sheet
// also fills a subscribed range. What comes from a drop is outside data: the ranges it names
// are checked against the sheet before anything is written.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"

#include <cstring>
#include <vector>

namespace {

// Source kinds.
constexpr uint32_t kSourceTextAccess = 0x00070042;
constexpr uint32_t kSourceCell = 0x01653840;
constexpr uint32_t kSourceRange = 0x01659840;
constexpr uint32_t kSourceOtherRange = 0x0166E840;
// Transfer modes.
constexpr int16_t kModeMove = 3;
constexpr int16_t kModeSelectResult = 16;
constexpr int16_t kModeSubscribe = 25;
constexpr int16_t kModeSubscribeAgain = 26;
// The transfer kinds of the message and the paste options they give.
constexpr uint32_t kElemTransferKinds = 0x0007D277;
constexpr uint32_t kTransferValues = 0x566B6473;     // 'Vkds'
constexpr uint32_t kTransferFormulas = 0x436B6473;   // 'Ckds'
constexpr uint32_t kTransferAttributes = 0x466B6473; // 'Fkds'
// A target part that asks for room to be inserted: a T3DRange.
constexpr uint32_t kTypeSpInsertTarget = 0x01672840;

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

CObject* ObjectOf(const TValue* v) {
    if (!v) return nullptr;
    if (TToken::IsToken(v)) return static_cast<const TToken*>(v)->Object();
    return v->ObjectPayload();
}

} // namespace

int32_t CSpContents::SetDataFromToken(TMessage* message, const TValue* target, const TValue* source,
                                      uint32_t kind, int16_t* modeIn, bool select, CObject*,
                                      CObject* selection, uint32_t direction, TValue* result,
                                      bool subscribe) {
    if (!target || !source) return kStatusSpNotHandled;
    int16_t mode = modeIn ? *modeIn : 0;

    // A subscribed range filled from a clipboard sheet.
    if (subscribe || mode == kModeSubscribe || mode == kModeSubscribeAgain) {
        TRangeList at;
        if (!ValueToRanges(target, &at) || at.Count() == 0) return kStatusSpNotHandled;
        TRefRange range;
        range.InitFrom(at.At(0));
        range.SetRefKind(kRefKindSection);
        TSafeSpUndoGroup group(this, kSpActionSetData);
        const int32_t status = FillSubscriberWithData(message, &range, source, kind, modeIn);
        if (status == 0) group.Detach();
        return status;
    }
    // Texts come through a text access, which a sheet cannot read yet.
    if (kind == kSourceTextAccess) return kStatusSpNotHandled;
    if (!IsCellSource(kind)) return kStatusSpNotHandled;
    if (kind == kCSpSelectionClassTag || mode == kModeSelectResult) select = true;

    // 1. The source sheet and ranges; the destinations and whether room is inserted.
    CObject* object = ObjectOf(source);
    CSpContents* from = nullptr;
    TRangeList sources;
    if (CObject::IsA(object, kCSpSelectionClassTag)) {
        auto* s = static_cast<CSpSelection*>(object);
        from = s->Sheet();
        for (int32_t i = 0; i < s->Ranges().Count(); ++i)
            sources.Add(s->Ranges().At(i));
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
        T3DRange r;
        if (part->size != static_cast<int16_t>(sizeof r) || !part->payload)
            ThrowError(kStatusSpBadRange);
        std::memcpy(&r, reinterpret_cast<const void*>(part->payload), sizeof r);
        if (!r.ValidColRowOrRange()) ThrowError(kStatusSpBadRange);
        destinations.Add(r);
        insert = true;
    } else if (!ValueToRanges(target, &destinations) || destinations.Count() == 0) {
        return kStatusSpNotHandled;
    }

    // 2. Whole rows go only where whole rows are, whole columns where whole columns are.
    if (insert && destinations.Count() == 1) {
        const int where = destinations.At(0).IsColOrRow();
        const bool oneSource = sources.Count() == 1;
        const int what = oneSource ? sources.At(0).IsColOrRow() : -1;
        if (where == kSpEntireRows && what != kSpEntireRows) ThrowError(kStatusSpWholeRowsOnly);
        if (where == kSpEntireColumns && what != kSpEntireColumns)
            ThrowError(kStatusSpWholeColumnsOnly);
    }
    if (mode == kModeMove && destinations.Count() != 1) ThrowError(kStatusSpBadTarget);
    const uint16_t options = TransferOptions(message);
    TRangeList changed;

    // 3. A move within the sheet.
    if (from == this && mode == kModeMove) {
        const T3DRange& d = destinations.At(0);
        MoveCells(&sources, T3DCoords(d.colStart, d.rowStart, d.planeStart), insert, direction,
                  options, 0, false, message, &changed);
    } else {
        // 4. Between sheets a move is a copy. Inserting room for a copy needs one source.
        if (insert) {
            if (sources.Count() != 1) ThrowError(kStatusSpBadTarget);
            return kStatusSpNotHandled;
        }
        // 5. The paste, as one undo step.
        TSafeSpUndoGroup group(this, 0);
        if (!Undoer()) group.Begin(kSpActionDelete, nullptr);
        if (CObject::IsA(from, kCSpScrapClassTag) && from != this) {
            const T3DRange& d = destinations.At(0);
            CloneFromScrap(message, static_cast<CSpScrap*>(from), d, options);
            changed.Add(d);
        } else {
            PasteCells(from, sources, destinations, options, ProtectionOfOptions(options), true,
                       message, &changed, false);
        }
        group.Detach();
    }
    // 6. The result, selected when asked.
    if (result)
        for (int32_t i = 0; i < changed.Count(); ++i) {
            const T3DRange r = changed.At(i);
            result->AddToList(kTypeT3DRange, &r, static_cast<int16_t>(sizeof r), false, true);
        }
    // The selection model takes what is selected from the sheet.
    (void)selection;
    if (select && changed.Count()) Select(&changed);
    return 0;
}

int32_t CSpContents::FillSubscriberWithData(TMessage* message, TRefRange* range,
                                            const TValue* token, uint32_t kind, int16_t*) {
    if (!range) return kStatusSpImproperSource;
    if (kind != kCSpScrapClassTag)
        return kind == kSourceTextAccess ? kStatusSpNotHandled : kStatusSpImproperSource;
    CObject* object = ObjectOf(token);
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
