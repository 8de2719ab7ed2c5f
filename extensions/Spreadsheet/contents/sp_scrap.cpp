/*
 * Keeps the ranges of a copy inside the clipboard sheet and turns them into the list of ranges
 * that a paste fills. SetRanges writes the ranges and their bounding range as a pair, and the
 * class registration ties both to persistent fields, so they may also arrive from a stored item.
 * Ranges therefore tests the pair again on each call, and DestinationRanges goes through it before
 * computing a position. The source sheet is tracked apart from this, through a zombie hold that
 * SetSource takes and gives back.
 */
#include "extensions/Spreadsheet/contents/sp_scrap.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/contents/sp_to_bg_interface.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "text/text_access/text_access.h"
#include "transfer/tokens/token_data.h"

#include <algorithm>
#include <cstring>

TClass CSpScrap::sClass(kCSpScrapClassTag, kCSpContentsClassTag, 0, &CSpScrap::RegisterClass);

namespace {

CObject* MakeStoredScrap(const RItem& item, TClassInstanceSize size) {
    return new CSpScrap(item, size);
}

CObject* MakeScrap(uintptr_t owner, uintptr_t parameter) {
    return new CSpScrap(reinterpret_cast<const CObject*>(owner),
                        static_cast<int32_t>(static_cast<uint32_t>(parameter)));
}

// A range value of the stored list, or false when the value is no range of 12 bytes.
bool ScrapRangeOfValue(const TValue* value, T3DRange* out) {
    // The payload is read as an address below, so the type, null and size tests must come before
    // the copy.
    if (!value || value->Type() != kTypeT3DRange || !value->payload ||
        value->size != kT3DRangeBytes)
        return false;
    std::memcpy(static_cast<void*>(out), reinterpret_cast<const void*>(value->payload),
                sizeof(T3DRange));
    return true;
}

// Every bound inside the sheet, or a whole-dimension mark; an empty range (all zero) stands for
// a range that was cut away and is allowed.
bool ScrapRangeOfSheet(const T3DRange& r) {
    if (r.IsNull()) return true;
    for (int d = kSpColumns; d <= kSpPlanes; ++d) {
        const int16_t s = r.Start(d), e = r.End(d);
        if (s == kSpWholeStart && e == kSpWholeEnd) continue;
        // Ends are exclusive: columns 3 to 5 mean columns 3 and 4, so an end may equal kSpEndLine,
        // while a start equal to its end is refused. A whole-dimension mark passes only as a
        // complete pair, through the test above.
        if (s < kSpFirstLine || e > kSpEndLine || s >= e) return false;
    }
    return true;
}

// Whether `outer` bounds `inner` (whole-dimension marks taken as the whole sheet).
bool ScrapBounds(const T3DRange& outerIn, const T3DRange& innerIn) {
    // Works on copies, because MakeProperRange changes the range it is called on.
    T3DRange outer = outerIn, inner = innerIn;
    if (inner.IsNull()) return true;
    if (!outer.MakeProperRange() || !inner.MakeProperRange()) return false;
    return outer.EqualContains(inner);
}

} // namespace

// The source is not among the registered fields, so a scrap made from a stored item starts with a
// null source.
void CSpScrap::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CSpScrap), &MakeStoredScrap);
    gClassList->AddField(c, kFieldScrapRanges, kTypeValueRef, 0,
                         VL_FIELD_OFFSET(CSpScrap, rangesValue));
    gClassList->AddField(c, kFieldScrapBounds, kTypeT3DRange, 0, VL_FIELD_OFFSET(CSpScrap, bounds));
    if (gConstructorList) {
        const int32_t maker = RegisterMaker(kCSpScrapClassTag, &MakeScrap);
        gConstructorList->AddParameter(maker, kElemSpConstructOwner, kTypeSpConstructOwner, 0, 4,
                                       0);
        gConstructorList->AddParameter(maker, kElemSpConstructIndex, kSpParamIndex, 0, 4, 0);
    }
}

CSpScrap::CSpScrap(const CObject* owner, int32_t parameter) : CSpContents(owner, parameter) {
    SetSpreadsheetFlag(kSpFlagScrap, true);
}

CSpScrap::CSpScrap(const RItem& item, TClassInstanceSize size) : CSpContents(item, size) {}

CSpScrap::~CSpScrap() {
    SetSource(nullptr);
}

// A null `out` skips the answers given here and leaves the request to the base class. The text is
// asked for over the one bounding range, not range by range.
int32_t CSpScrap::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kCCellDataInterfaceClassTag && out) {
        auto* chart = new CSpScrapToBGInterface(this, this);
        out->Set(chart, kCCellDataInterfaceClassTag);
        chart->Release(); // the value holds it
        return 0;
    }
    // The copied cells as text, from the first of them on.
    if ((tag == kCTextAccessClassTag || tag == kPropTextAccess) && out)
        return TextAccessOfRange(tag, out, bounds);
    // Beside what every sheet gives, the copied cells go as cell data and as text.
    if (tag == kPropGivenFlavors && out) {
        out->AddToList(kTypeTag, uintptr_t{kCCellDataInterfaceClassTag}, true);
        out->AddToList(kTypeTag, uintptr_t{kCTextAccessClassTag}, false);
    }
    return CSpContents::GetProperty(tag, out, parameter, flag);
}

void CSpScrap::SetRanges(const TRangeList& ranges) {
    // Both members are cleared first, so an empty list leaves an empty value with null bounds, the
    // one empty state that Ranges accepts.
    rangesValue.Dispose();
    bounds = T3DRange();
    const int32_t n = std::min<int32_t>(ranges.Count(), kScrapMaxRanges);
    if (n == 0) {
        SetClusterDirty();
        return;
    }
    // A single range is stored bare and several as a list; Ranges reads both forms, so a change to
    // one method needs the other changed too.
    if (n == 1) {
        T3DRange r = ranges.At(0);
        rangesValue.Set(kTypeT3DRange, &r, kT3DRangeBytes, false);
        bounds = r;
    } else {
        TValueList list(n, false);
        for (int32_t i = 0; i < n; ++i) {
            T3DRange r = ranges.At(i);
            TValue element(kTypeT3DRange, &r, kT3DRangeBytes, false);
            list.AddElement(&element, true);
            // The first range replaces the zero bounds and later ones widen them: columns 2 to 4
            // and then 6 to 7 give bounds of 2 to 7.
            if (i == 0)
                bounds = r;
            else
                bounds |= r;
        }
        rangesValue = list;
    }
    SetClusterDirty();
}

// True can come with an empty `out`, when nothing is stored and the bounds are null.
bool CSpScrap::Ranges(std::vector<T3DRange>* out) const {
    out->clear();
    if (rangesValue.IsEmpty()) return bounds.IsNull();
    T3DRange r;
    if (rangesValue.Type() == kTypeValueList) {
        const auto* list =
            static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&rangesValue));
        const int32_t n = list->ElementCount();
        if (n < 1 || n > kScrapMaxRanges) return false;
        out->reserve(static_cast<size_t>(n));
        for (int32_t i = 1; i <= n; ++i) {
            // List elements are counted from 1 here, whereas TRangeList::At in SetRanges counts
            // from 0.
            TempRef<TValue> element(list->NthElement(i));
            if (!ScrapRangeOfValue(element.Get(), &r) || !ScrapRangeOfSheet(r)) {
                out->clear();
                return false;
            }
            out->push_back(r);
        }
    } else {
        if (!ScrapRangeOfValue(&rangesValue, &r) || !ScrapRangeOfSheet(r)) return false;
        out->push_back(r);
    }
    // The bounding range must lie in the sheet and bound every range.
    if (!ScrapRangeOfSheet(bounds)) {
        out->clear();
        return false;
    }
    // The bounds are a field of their own and could disagree with the ranges. DestinationRanges
    // takes its offset and tile size from the bounds alone, so a range outside them would land in
    // the wrong place.
    for (const T3DRange& each : *out)
        if (!ScrapBounds(bounds, each)) {
            out->clear();
            return false;
        }
    return true;
}

void CSpScrap::SetSource(CObject* object) {
    // Without this early return, setting the same object again would free its hold before taking a
    // new one.
    if (object == source) return;
    if (source) CObject::ZombieFree(source);
    source = object;
    if (source) source->ZombieHold();
}

CObject* CSpScrap::Source() const {
    return CObject::TestZombie(source);
}

// Adds to `out` without clearing it. The errors thrown here all come before the first range is
// added.
int32_t CSpScrap::DestinationRanges(const T3DRange& destinationIn, TRangeList* out) const {
    std::vector<T3DRange> ranges;
    if (!Ranges(&ranges)) ThrowError(kStatusSpImproperSource);
    T3DRange bound = bounds;
    if (!bound.MakeProperRange()) ThrowError(kStatusSpRangeOutside);
    T3DRange destination = destinationIn;
    // Asked before MakeProperRange resolves the whole-dimension marks.
    const bool whole = destination.IsColOrRow() != kSpNotWhole;
    if (!destination.MakeProperRange()) ThrowError(kStatusSpRangeOutside);
    // With bounds starting at column 2 and a destination at column 5 the column offset is 3, so a
    // copied range at columns 4 to 6 lands at 7 to 9.
    const T3DCoords offset(static_cast<int16_t>(destination.colStart - bound.colStart),
                           static_cast<int16_t>(destination.rowStart - bound.rowStart),
                           static_cast<int16_t>(destination.planeStart - bound.planeStart));
    // The block moved to the destination must lie in the sheet (clipped to it for whole lines).
    T3DRange moved = bound;
    moved.colStart += offset.col;
    moved.colEnd += offset.col;
    moved.rowStart += offset.row;
    moved.rowEnd += offset.row;
    moved.planeStart += offset.plane;
    moved.planeEnd += offset.plane;
    // For whole lines the overhang past the sheet's end is cut off; for other destinations it
    // stays and the test below refuses the paste.
    if (whole) {
        moved.colEnd = std::min<int16_t>(moved.colEnd, kSpEndLine);
        moved.rowEnd = std::min<int16_t>(moved.rowEnd, kSpEndLine);
        moved.planeEnd = std::min<int16_t>(moved.planeEnd, kSpEndLine);
    }
    T3DRange sheet = gMaxRangeSp;
    sheet.MakeProperRange();
    if (!moved.IsNotEmpty() || !sheet.EqualContains(moved)) ThrowError(kStatusSpNoTileFits);

    const int16_t columnLimit = std::min<int16_t>(destination.colEnd, kSpEndLine);
    const int16_t rowLimit = std::min<int16_t>(destination.rowEnd, kSpEndLine);
    // At least 1, since these are divisors and loop steps below.
    const int16_t width = std::max<int16_t>(bound.Width(kSpColumns), 1);
    const int16_t height = std::max<int16_t>(bound.Width(kSpRows), 1);
    // Rounded up: a destination 5 columns wide and a block of 2 give (5 + 2 - 1) / 2 = 3 tiles.
    // The last tile is not cut at the destination's edge, so it covers one column beyond it.
    const int64_t across = (columnLimit - destination.colStart + width - 1) / width;
    const int64_t down = (rowLimit - destination.rowStart + height - 1) / height;
    if (across * down * static_cast<int64_t>(ranges.size()) > kScrapMaxDestinations)
        ThrowError(kStatusOutOfMemory);
    int32_t tiles = 0;
    // The counters are 32-bit so that adding a step near the sheet's end cannot wrap a 16-bit
    // coordinate. Planes are not tiled: each tile uses the same plane offset.
    for (int32_t row = destination.rowStart; row < rowLimit; row += height) {
        for (int32_t col = destination.colStart; col < columnLimit; col += width) {
            ++tiles;
            const int16_t dc = static_cast<int16_t>(col - bound.colStart);
            const int16_t dr = static_cast<int16_t>(row - bound.rowStart);
            for (const T3DRange& each : ranges) {
                T3DRange r = each;
                if (!r.MakeProperRange()) continue;
                T3DRange placed = T3DRange::Of(
                    static_cast<int16_t>(r.colStart + dc), static_cast<int16_t>(r.rowStart + dr),
                    static_cast<int16_t>(r.planeStart + offset.plane),
                    static_cast<int16_t>(std::min<int32_t>(r.colEnd + dc, kSpEndLine)),
                    static_cast<int16_t>(std::min<int32_t>(r.rowEnd + dr, kSpEndLine)),
                    static_cast<int16_t>(std::min<int32_t>(r.planeEnd + offset.plane, kSpEndLine)));
                // A range cut to nothing at the sheet's end is left out, so `out` may gain fewer
                // than tiles times ranges, while the tile still counts.
                if (placed.IsNotEmpty()) out->Add(placed);
            }
        }
    }
    // Depends on the number of copied ranges, not of placed ones: one range repeated in six tiles
    // still sets the option.
    if (ranges.size() == 1) out->SetOptions(kRangeListSingleSource);
    return tiles;
}
