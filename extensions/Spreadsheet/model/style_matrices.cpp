#include "extensions/Spreadsheet/model/style_matrices.h"

#include "extensions/Spreadsheet/model/sel_prop_cache.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"

#include <algorithm>
#include <map>
#include <utility>
#include <cstring>

namespace {

// The last patch id: the counter starts over at 1 after it.
constexpr uint16_t kLastBgPatch = 0xFFFF;
// The background matrix's last patch id given out.
constexpr uint32_t kFieldBgPatchCounter = 0x01673815;
// The merged-cell mark of a cell style.
constexpr uint32_t kStyleMergedMark = 0x8;

CObject* MakeStoredCellStyleMatrix(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixCellStyleList(item, size);
}

CObject* MakeStoredBgMatrix(const RItem& item, TClassInstanceSize size) {
    return new CSpMatrixBgStyleList(item, size);
}

template <class TRecord>
TRecord RecordOf(const uint8_t* bytes) {
    TRecord r;
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

// The boxes of the matrix over the range with their records, as `TRecord`.
template <class TRecord, class Take>
void ForEachBox(const CSpNewMatrixList* list, const T3DRange& range, Take take) {
    TSpNewMatrixIterator walk(list, range);
    TMatrixRecord bytes{};
    T3DRange box;
    while (walk.PlusPlus(bytes.data(), &box))
        take(box, RecordOf<TRecord>(bytes.data()));
}

template <class TRecord>
std::vector<std::pair<T3DRange, TRecord>> BoxesAs(const TMatrixBoxes& boxes) {
    std::vector<std::pair<T3DRange, TRecord>> out;
    out.reserve(boxes.size());
    for (const auto& [box, bytes] : boxes)
        out.emplace_back(box, RecordOf<TRecord>(bytes.data()));
    return out;
}

template <class TRecord>
TMatrixBoxes BoxesOf(const std::vector<std::pair<T3DRange, TRecord>>& given) {
    TMatrixBoxes out;
    out.reserve(given.size());
    for (const auto& [box, record] : given) {
        TMatrixRecord bytes{};
        std::memcpy(bytes.data(), &record, sizeof record);
        out.emplace_back(box, bytes);
    }
    return out;
}

// Every cell that held the old default record takes the new one, which becomes the default.
void ReplaceDefault(CSpNewMatrixList* list, const void* record) {
    const size_t size = static_cast<size_t>(list->RecordSize());
    TMatrixRecord old = list->DefaultRecord();
    if (std::memcmp(old.data(), record, size) == 0) return;
    list->ChangeRangeData(gMaxRangeSp, [&](uint8_t* data) {
        if (std::memcmp(data, old.data(), size) != 0) return false;
        std::memcpy(data, record, size);
        return true;
    });
    list->SetDefaultRecordOnly(record);
}

} // namespace

TClass CSpMatrixCellStyleList::sClass(kCSpMatrixCellStyleListClassTag, kCSpNewMatrixListClassTag, 0,
                                      &CSpMatrixCellStyleList::RegisterClass);
TClass CSpMatrixBgStyleList::sClass(kCSpMatrixBgStyleListClassTag, kCSpNewMatrixListClassTag, 0,
                                    &CSpMatrixBgStyleList::RegisterClass);

void CSpMatrixCellStyleList::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixCellStyleList),
                                                &MakeStoredCellStyleMatrix);
    AddMatrixFields(c);
}

CSpMatrixCellStyleList::CSpMatrixCellStyleList(const CObject* owner, CSpContents*)
    : CSpNewMatrixList(owner, sizeof(TCellStyle), kMatrixRowMaximum) {
    SetOptions(kMatrixOptionsSet | kMatrixFillFromNeighbours);
    SetExpectedRecordSize(sizeof(TCellStyle));
}

CSpMatrixCellStyleList::CSpMatrixCellStyleList(const RItem& item, TClassInstanceSize size)
    : CSpNewMatrixList(item, size) {
    SetOptions(kMatrixOptionsSet | kMatrixFillFromNeighbours);
    SetExpectedRecordSize(sizeof(TCellStyle));
}

void CSpMatrixCellStyleList::SetDefault(const TCellStyle& style) { ReplaceDefault(this, &style); }

TCellStyle CSpMatrixCellStyleList::Default() const {
    return RecordOf<TCellStyle>(DefaultRecord().data());
}

bool CSpMatrixCellStyleList::RecordMayExtend(const uint8_t* record) const {
    return !(RecordOf<TCellStyle>(record).flags & kStyleMergedMark);
}

void CSpMatrixCellStyleList::ClearLocalFlags(uint8_t* record) const {
    TCellStyle style = RecordOf<TCellStyle>(record);
    style.flags &= ~kStyleMergedMark;
    std::memcpy(record, &style, sizeof style);
}

bool CSpMatrixCellStyleList::RecordsAgree(const uint8_t* a, const uint8_t* b) const {
    TCellStyle x = RecordOf<TCellStyle>(a);
    TCellStyle y = RecordOf<TCellStyle>(b);
    x.flags &= ~kStyleMergedMark;
    y.flags &= ~kStyleMergedMark;
    return x == y;
}

void CSpMatrixCellStyleList::SwapRecord(uint8_t* record) const {
    std::swap(record[0], record[1]);
    std::swap(record[2], record[3]);
    std::swap(record[4], record[7]);
    std::swap(record[5], record[6]);
}

TCellStyle CSpMatrixCellStyleList::CellStyleAt(const T3DCoords& cell) const {
    TCellStyle style;
    LookupAt(cell, &style, nullptr);
    return style;
}

void CSpMatrixCellStyleList::SetRangeStyle(const T3DRange& range, const TCellStyle& style) {
    T3DRange r = range;
    r.ValidateColRow();
    SetRangeData(r, &style);
}

TCellStylePatches CSpMatrixCellStyleList::Patches() const {
    return BoxesAs<TCellStyle>(NonDefaultBoxes());
}

void CSpMatrixCellStyleList::PutPatches(const TCellStylePatches& given) {
    PutBoxes(BoxesOf(given));
}

int16_t CSpMatrixCellStyleList::FindColumnWithout(uint32_t flags, int16_t row, int16_t plane,
                                                  int16_t first, int16_t end, bool forwards) const {
    if (first >= end) return 0;
    TSpNewMatrixIterator walk(this, T3DRange::Of(first, row, plane, end, static_cast<int16_t>(row + 1),
                                                 static_cast<int16_t>(plane + 1)));
    walk.SetIterDirection(forwards);
    TCellStyle style;
    T3DRange box;
    while (walk.PlusPlus(&style, &box))
        if (!(style.flags & flags)) return forwards ? box.colStart : static_cast<int16_t>(box.colEnd - 1);
    return 0;
}

bool CSpMatrixCellStyleList::AnyWithFlags(const T3DRange& range, uint32_t flags) const {
    std::vector<T3DRange> parts;
    StyledParts(
        range, [flags](const TCellStyle& style) { return (style.flags & flags) != 0; }, &parts);
    return !parts.empty();
}

void CSpMatrixCellStyleList::StyledParts(const T3DRange& range,
                                         const std::function<bool(const TCellStyle&)>& pick,
                                         std::vector<T3DRange>* parts) const {
    T3DRange r = range;
    r.ValidateColRow();
    if (!r.MakeProperRange()) return;
    ForEachBox<TCellStyle>(this, r, [&](const T3DRange& box, const TCellStyle& style) {
        if (pick(style)) parts->push_back(box);
    });
}

void CSpMatrixCellStyleList::CollectProps(const std::vector<T3DRange>& ranges,
                                          TSpSelPropCache* cache) const {
    if (!cache) return;
    for (T3DRange r : ranges) {
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        ForEachBox<TCellStyle>(this, r, [&](const T3DRange&, const TCellStyle& style) {
            cache->AddCellStyle(style);
        });
    }
}

int32_t CSpMatrixCellStyleList::ProtectedParts(const T3DRange& range, uint32_t what,
                                               std::vector<T3DRange>* parts) const {
    std::vector<T3DRange> held;
    StyledParts(
        range, [what](const TCellStyle& style) { return style.CheckProtection(what, nullptr) < 0; },
        &held);
    if (held.empty()) return 0;
    const T3DRange& first = held.front();
    const int32_t status = CellStyleAt({first.colStart, first.rowStart, first.planeStart})
                               .CheckProtection(what, nullptr);
    if (parts) parts->insert(parts->end(), held.begin(), held.end());
    return status;
}

int32_t CSpMatrixCellStyleList::SetRangeProperty(const T3DRange& range, uint32_t tag,
                                                 const TValue* value) {
    return ChangeRangeStyles(range,
                             [&](TCellStyle* style) { return style->SetProperty(tag, value); });
}

int32_t
CSpMatrixCellStyleList::ChangeRangeStyles(const T3DRange& range,
                                          const std::function<int32_t(TCellStyle*)>& change) {
    T3DRange r = range;
    r.ValidateColRow();
    if (!r.MakeProperRange()) return 0;
    // Every box's style changed first: a refusal leaves the whole range as it was.
    TCellStylePatches changed;
    int32_t refusal = 0;
    ForEachBox<TCellStyle>(this, r, [&](const T3DRange& box, TCellStyle style) {
        if (refusal < 0) return;
        const int32_t status = change(&style);
        if (status < 0)
            refusal = status;
        else if (status > 0)
            changed.emplace_back(box, style);
    });
    if (refusal < 0) return refusal;
    if (changed.empty()) return 0;
    for (const auto& [box, style] : changed)
        SetRangeData(box, &style);
    return kStatusCellStyleChanged;
}

void CSpMatrixBgStyleList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixBgStyleList), &MakeStoredBgMatrix);
    AddMatrixFields(c);
    gClassList->AddField(c, kFieldBgPatchCounter, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CSpMatrixBgStyleList, patchCounter));
}

CSpMatrixBgStyleList::CSpMatrixBgStyleList(const CObject* owner, CSpContents*)
    : CSpNewMatrixList(owner, sizeof(TBackgroundRecord), kMatrixRowMaximum) {
    SetOptions(kMatrixOptionsSet | kMatrixFillFromNeighbours);
    SetExpectedRecordSize(sizeof(TBackgroundRecord));
}

CSpMatrixBgStyleList::CSpMatrixBgStyleList(const RItem& item, TClassInstanceSize size)
    : CSpNewMatrixList(item, size) {
    SetOptions(kMatrixOptionsSet | kMatrixFillFromNeighbours);
    SetExpectedRecordSize(sizeof(TBackgroundRecord));
}

void CSpMatrixBgStyleList::SetDefault(int16_t background) {
    const TBackgroundRecord record{0, background};
    ReplaceDefault(this, &record);
}

int16_t CSpMatrixBgStyleList::Default() const {
    return RecordOf<TBackgroundRecord>(DefaultRecord().data()).fill;
}

TBackgroundPatches CSpMatrixBgStyleList::Patches() const {
    return BoxesAs<TBackgroundRecord>(NonDefaultBoxes());
}

void CSpMatrixBgStyleList::PutPatches(const TBackgroundPatches& given) {
    PutBoxes(BoxesOf(given));
}

void CSpMatrixBgStyleList::CollectFills(const std::vector<T3DRange>& ranges,
                                        TStyleIndexList* out) const {
    if (!out) return;
    for (T3DRange r : ranges) {
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        ForEachBox<TBackgroundRecord>(this, r, [&](const T3DRange&, const TBackgroundRecord& b) {
            out->InsertStyleIndex(b.fill);
        });
    }
}

void SpCutOutRange(const T3DRange& box, const T3DRange& hole, std::vector<T3DRange>* out) {
    if (!box.Intersects(hole)) {
        out->push_back(box);
        return;
    }
    T3DRange cut = box & hole;
    if (!cut.MakeProperRange()) {
        out->push_back(box);
        return;
    }
    const auto add = [out](T3DRange part) {
        if (part.colStart < part.colEnd && part.rowStart < part.rowEnd &&
            part.planeStart < part.planeEnd)
            out->push_back(part);
    };
    // The columns before and after the hole, then its columns above and below it, then its
    // columns and rows in front of and behind it.
    add(T3DRange::Of(box.colStart, box.rowStart, box.planeStart, cut.colStart, box.rowEnd,
                     box.planeEnd));
    add(T3DRange::Of(cut.colEnd, box.rowStart, box.planeStart, box.colEnd, box.rowEnd,
                     box.planeEnd));
    add(T3DRange::Of(cut.colStart, box.rowStart, box.planeStart, cut.colEnd, cut.rowStart,
                     box.planeEnd));
    add(T3DRange::Of(cut.colStart, cut.rowEnd, box.planeStart, cut.colEnd, box.rowEnd,
                     box.planeEnd));
    add(T3DRange::Of(cut.colStart, cut.rowStart, box.planeStart, cut.colEnd, cut.rowEnd,
                     cut.planeStart));
    add(T3DRange::Of(cut.colStart, cut.rowStart, cut.planeEnd, cut.colEnd, cut.rowEnd,
                     box.planeEnd));
}

int16_t CSpMatrixBgStyleList::BackgroundAt(const T3DCoords& cell) const {
    TBackgroundRecord record;
    LookupAt(cell, &record, nullptr);
    return record.fill;
}

void CSpMatrixBgStyleList::SetRangeBackground(const T3DRange& range, int16_t fill) {
    SetRangeRecord(range, TBackgroundRecord{0, fill});
}

void CSpMatrixBgStyleList::SetRangeRecord(const T3DRange& range, TBackgroundRecord record) {
    T3DRange r = range;
    r.ValidateColRow();
    SetRangeData(r, &record);
}

int16_t CSpMatrixBgStyleList::NewPatch() {
    const auto patch = static_cast<int16_t>(static_cast<uint16_t>(patchCounter) + 1);
    patchCounter = static_cast<uint16_t>(patch) == kLastBgPatch ? 1 : patch;
    SetClusterDirty();
    return patchCounter;
}

int32_t CSpMatrixBgStyleList::SetPropertyForRanges(const std::vector<T3DRange>& ranges,
                                                   uint32_t tag, const TValue* value,
                                                   CDrawStyleList* styles,
                                                   std::vector<T3DRange>* changed) {
    if (!styles) return kStatusStyleRefused;
    // Equal fills of the call change into the same variant.
    std::map<int16_t, int16_t> remap;
    int32_t result = 0;
    const auto change = [&](TBackgroundRecord* record, int16_t patch, bool* used) {
        const int16_t old = record->fill;
        int16_t fill = old;
        if (const auto found = remap.find(old); found != remap.end()) {
            fill = found->second;
            if (fill > 0 && fill != old) styles->UseFreeAt(fill, true);
        } else {
            if (old > 0) styles->UseFreeAt(old, true); // the holder's use
            const int32_t status = styles->SetFillStyleProp(&fill, tag, value, 0);
            if (status < 0) {
                if (old > 0 && fill == old) styles->UseFreeAt(old, false);
                if (result != kStatusStyleChanged) result = status;
                return;
            }
            if (fill == old && old > 0) styles->UseFreeAt(old, false);
            remap.emplace(old, fill);
        }
        record->fill = fill;
        CStyle* style = fill ? styles->StyleAt(fill, 0) : nullptr;
        if (style && style->IsA(kCGradientFillClassTag)) {
            record->patch = patch;
            *used = true;
        } else {
            record->patch = 0;
        }
    };
    for (const T3DRange& given : ranges) {
        T3DRange r = given;
        r.ValidateColRow();
        if (!r.MakeProperRange()) continue;
        const auto patch = static_cast<int16_t>(static_cast<uint16_t>(patchCounter) + 1);
        bool used = false;
        const bool whole = r == gMaxRangeSp;
        const TBackgroundRecord before{0, Default()};
        const int32_t status = ChangeRangeData(r, [&](uint8_t* bytes) {
            TBackgroundRecord record = RecordOf<TBackgroundRecord>(bytes);
            const TBackgroundRecord old = record;
            change(&record, patch, &used);
            if (record == old) return false;
            std::memcpy(bytes, &record, sizeof record);
            return true;
        });
        bool any = status > 0;
        if (whole) {
            TBackgroundRecord next = before;
            bool ignored = false;
            change(&next, 0, &ignored);
            if (!(next == before)) {
                SetDefaultRecordOnly(&next);
                any = true;
            }
        }
        if (!any) continue;
        if (used) patchCounter = static_cast<uint16_t>(patch) == kLastBgPatch ? 1 : patch;
        if (changed) changed->push_back(r);
        result = kStatusStyleChanged;
    }
    return result;
}

