// Copies of a sheet: the whole sheet or a piece of it into a new sheet (a clipboard sheet for a
// copy to the clipboard), and a clipboard sheet pasted back into a sheet.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_pasted_look.h"

#include "components/kernel/clone_kinds.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "core/persistence/cluster_store.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/documents/document.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"

#include "ui/progress/progress.h"

#include <algorithm>
#include <vector>

namespace {

// Clone kinds that copy a piece where it lies, and the type of a piece that is moved to the
// first cell all the same.
constexpr int16_t kSpCloneKindInPlace = 4;
constexpr int16_t kSpCloneKindInPlaceToo = 15;
constexpr uint32_t kSpPieceOfSheetType = 0x0164F040;

T3DCoords CloneStartOf(const T3DRange& r) {
    return T3DCoords(r.colStart, r.rowStart, r.planeStart);
}

// The unions of the sheet that start inside one of the ranges.
std::vector<T3DRange> CloneUnionsStartingIn(CSpContents* sheet,
                                            const std::vector<T3DRange>& ranges) {
    std::vector<T3DRange> out;
    if (CUnionList* list = sheet->Unions())
        for (const TRefRange& u : list->Entries()) {
            T3DRange r = u.range;
            if (!r.MakeProperRange()) continue;
            for (const T3DRange& each : ranges)
                if (each.Contains(CloneStartOf(r))) {
                    out.push_back(r);
                    break;
                }
        }
    return out;
}

// A new sheet of the owner, initialised as the program makes one.
CSpContents* CloneNewSheet(const CObject* owner, bool scrap) {
    CSpContents* sheet = scrap ? new CSpScrap(owner, 0) : new CSpContents(owner, 0);
    try {
        sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    } catch (...) {
        sheet->Release();
        throw;
    }
    return sheet;
}

// The new sheet that `make` makes, as the head of a new cluster (of the type) of the
// destination's document when that stores clusters, else owned by the destination. One
// reference for the caller.
template <class Make>
CSpContents* CloneHeadIn(CObject* destination, uint32_t type, Make make) {
    CItemContainer* container = destination->ItemContainer();
    if (!container)
        if (CDocument* document = destination->Document()) container = document->ItemContainer();
    auto* store = dynamic_cast<IClusterStore*>(container);
    return store ? NewClusterHead(store, type, make) : make(destination);
}

} // namespace

CSpContents* CSpContents::ClonePartial(const TRangeList& rangeList, bool scrap, bool toOrigin,
                                       const CObject* owner) {
    std::vector<T3DRange> ranges;
    T3DRange bound;
    for (int32_t i = 0; i < rangeList.Count(); ++i) {
        T3DRange r = rangeList.At(i);
        if (!r.MakeProperRange()) continue;
        bound = ranges.empty() ? r : (bound | r);
        ranges.push_back(r);
    }
    if (ranges.empty()) ThrowError(kStatusSpImproperSource);
    const T3DCoords shift = toOrigin
                                ? T3DCoords(static_cast<int16_t>(kSpFirstLine - bound.colStart),
                                            static_cast<int16_t>(kSpFirstLine - bound.rowStart),
                                            static_cast<int16_t>(kSpFirstLine - bound.planeStart))
                                : T3DCoords(0, 0, 0);
    CSpContents* copy = CloneNewSheet(owner, scrap);
    try {
        const std::vector<T3DRange> anchors = CloneUnionsStartingIn(this, ranges);
        TRangeList placed;
        for (const T3DRange& r : ranges) {
            const T3DCoords to(static_cast<int16_t>(r.colStart + shift.col),
                               static_cast<int16_t>(r.rowStart + shift.row),
                               static_cast<int16_t>(r.planeStart + shift.plane));
            copy->PasteCellBlock(this, r, to, kSpPasteAll, &anchors);
            placed.Add(r + shift);
        }
        copy->SetLastPlane(std::max<int>(bound.planeEnd - 1 + shift.plane, 1), false);
        if (scrap) {
            auto* clip = static_cast<CSpScrap*>(copy);
            clip->SetRanges(placed);
            clip->SetSource(this);
        }
    } catch (...) {
        copy->Release();
        throw;
    }
    return copy;
}

CSpContents* CSpContents::CloneComplete(const CObject* owner) {
    const int16_t lastPlane = std::max<int16_t>(PlaneCount(), 1);
    const T3DRange all = T3DRange::Of(kSpFirstLine, kSpFirstLine, kSpFirstLine, kSpEndLine,
                                      kSpEndLine, static_cast<int16_t>(lastPlane + 1));
    CSpContents* copy = CloneNewSheet(owner, false);
    try {
        const std::vector<T3DRange> anchors = CloneUnionsStartingIn(this, {all});
        copy->PasteCellBlock(this, all, CloneStartOf(all),
                             kSpPasteAll & ~(kSpPasteColumnForms | kSpPasteRowForms), &anchors);
        if (colRowForms)
            copy->CopyCRForms(this, all, CloneStartOf(all), kSpPasteColumnForms | kSpPasteRowForms);
        copy->SetLastPlane(lastPlane, false);
        copy->SetSpreadsheetFlag(sheetFlags & ~kSpFlagNewSheet, true);
    } catch (...) {
        copy->Release();
        throw;
    }
    return copy;
}

CObject* CSpContents::Clone(TClonePB* pb) {
    if (!pb || pb->phase != kClonePassMake || pb->result || pb->kind == kCloneKindMoveFirst ||
        pb->kind == kCloneKindMoveSecond || pb->kind == kCloneKindShowAgain ||
        (pb->value1 == kClonePurposePiece && pb->resultValue && !pb->resultValue->IsEmpty()))
        return CMivoComponent::Clone(pb);
    if (pb->value1 != 0 && pb->value1 != kClonePurposePiece) ThrowError(kStatusCloneRequestRefused);
    TRangeList piece;
    const bool partial = pb->value1 == kClonePurposePiece && pb->element &&
                         ValueToRanges(pb->element, &piece) && piece.Count() > 0;
    // A piece starts at the first cell of its copy, except for the kinds that copy it in place.
    const TValue* part = partial && TToken::IsToken(pb->element)
                             ? static_cast<const TToken*>(pb->element)->PartCode()
                             : pb->element;
    const bool keepsPlace =
        partial && (pb->kind == kSpCloneKindInPlace || pb->kind == kSpCloneKindInPlaceToo) &&
        !(part && part->Type() == kSpPieceOfSheetType);
    CObject* destination = pb->destination ? pb->destination : this;
    pb->result = CloneHeadIn(destination, kCSpContentsClassTag, [&](CObject* owner) {
        return partial ? ClonePartial(piece, false, !keepsPlace, owner) : CloneComplete(owner);
    });
    // The component base enters the copy in its document's list and names it.
    CObject* answer = CMivoComponent::Clone(pb);
    // A copy prints as the sheet does (a clipboard copy does not print).
    if (CObject::IsA(pb->result, kCSpContentsClassTag) && pb->result != this)
        static_cast<CSpContents*>(pb->result)->AttachPrintHandler();
    return answer;
}

CSpContents* CSpContents::HandleMainComponentClone(TClonePB* pb, bool toClipboard) {
    if (!pb || pb->result) ThrowError(kStatusCloneRequestRefused);
    CObject* destination = pb->destination ? pb->destination : this;
    CSpContents* made =
        CloneHeadIn(destination, toClipboard ? kCSpScrapClassTag : kCSpContentsClassTag,
                    [&](CObject* owner) { return CloneNewSheet(owner, toClipboard); });
    pb->result = made;
    try {
        if (toClipboard) static_cast<CSpScrap*>(made)->SetSource(this);
        // The component base enters the copy in its document's list and names it.
        CMivoComponent::Clone(pb);
    } catch (...) {
        pb->result = nullptr;
        made->Release();
        throw;
    }
    return made;
}

int32_t CSpContents::CloneFromScrap(TMessage*, CSpScrap* scrap, const T3DRange& target,
                                    uint16_t options) {
    if (!scrap) ThrowError(kStatusSpImproperSource);
    T3DRange where = target;
    if (!where.MakeProperRange()) ThrowError(kStatusSpRangeOutside);
    std::vector<T3DRange> sources;
    if (!scrap->Ranges(&sources)) ThrowError(kStatusSpImproperSource);
    TRangeList destinations;
    if (scrap->DestinationRanges(target, &destinations) <= 0 || destinations.Count() == 0)
        ThrowError(kStatusSpRangeOutside);
    // Only the proper ranges pair with the destinations, in their order.
    std::erase_if(sources, [](T3DRange& r) { return !r.MakeProperRange(); });
    if (sources.empty()) ThrowError(kStatusSpRangeOutside);

    // Refusals before anything is written.
    if (MasterLocked() && cellStyles)
        for (int32_t i = 0; i < destinations.Count(); ++i)
            if (cellStyles->AnyWithFlags(destinations.At(i), kSpProtectAll))
                ThrowError(kStatusSpProtectedCell);
    if (references)
        for (int32_t i = 0; i < destinations.Count(); ++i) {
            TRefRange probe;
            probe.InitFrom(destinations.At(i));
            probe.SetRefKind(kRefKindSection);
            int32_t number = 0;
            if (references->Intersects(probe, kRefKindSection, &number))
                ThrowError(kStatusSpSectionsOverlap);
        }
    if (options & kSpPasteUnions) CheckPasteUnions(destinations);

    TSafeSpUndoGroup group(this, 0);
    if (!Undoer()) group.Begin(kSpActionDelete, nullptr);
    if (CUndoSp* undo = Undoer()) {
        undo->AddChangedRanges(&destinations, 0, 0, true);
        undo->AddChangedRanges(&destinations, 0, 0, false);
        undo->SaveUnions();
        undo->SaveCellStyles();
    }
    WantChange(0, 0, nullptr);
    // Cells that held what was pasted already change nothing: no count, no undo step.
    const uint32_t countedBefore = storedChangesCounted;
    std::vector<T3DRange> written;
    for (int32_t i = 0; i < destinations.Count(); ++i)
        written.push_back(destinations.At(i));
    TSpLookWatch look(this, options, written);
    try {
        // A long paste shows its progress, a step per range; its Cancel stops the paste
        // between ranges.
        TempRef<CStr> task(
            ResGetString(kSpStringList, kSpPasteProgressText, nullptr, SpModuleDomain()));
        TProgress progress(nullptr, task.Get(), destinations.Count());
        progress.CancelToStop();
        TSpReflowLock reflow(this);
        TPasteExtents extents{scrap->MaxUsedSpreadsheet(kMaxUseContentArea, false),
                              MaxUsedSpreadsheet(kMaxUseContentArea, false)};
        struct TExtentsScope {
            TPasteExtents*& slot;
            ~TExtentsScope() { slot = nullptr; }
        } scope{pasteExtents};
        pasteExtents = &extents;
        if ((options & kSpPasteUnions) && unions)
            for (int32_t i = 0; i < destinations.Count(); ++i)
                unions->DestroyIn(destinations.At(i));
        const std::vector<T3DRange> anchors = CloneUnionsStartingIn(scrap, sources);
        int16_t lastPlane = PlaneCount();
        for (int32_t i = 0; i < destinations.Count(); ++i) {
            const T3DRange& to = destinations.At(i);
            const T3DRange& from = sources[static_cast<size_t>(i) % sources.size()];
            PasteCellBlock(scrap, from, CloneStartOf(to), options, &anchors);
            RangeChanged(&to, 0);
            RecalcCellSizes(to, 0);
            lastPlane = std::max<int16_t>(lastPlane, static_cast<int16_t>(to.planeEnd - 1));
            progress.Step();
        }
        SetLastPlane(std::min<int>(lastPlane, kSpLastLine), false);
    } catch (...) {
        // What was pasted before a cancel or a failure stays one undo step.
        CountStoredChange();
        group.Detach();
        throw;
    }
    look.CountChange();
    if (storedChangesCounted != countedBefore) group.Detach();
    return 0;
}
