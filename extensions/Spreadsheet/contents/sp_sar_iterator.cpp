#include "extensions/Spreadsheet/contents/sp_sar_iterator.h"

#include "components/kernel/tenants.h"
#include "components/kernel/traversal.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_cell_language.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/sel_prop_cache.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "storage/item_addresses/address.h"
#include "text/encodings/script_manager.h"
#include "text/search/spell_check_handler.h"
#include "word/small_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The longest word the spelling check is asked about, and the 8-bit encoding it reads.
constexpr int32_t kSaRSpellMaxWord = 62;
constexpr uint16_t kSaRSpellEncoding = 0x300;

struct TSaRRecordRelease {
    TExtendedDataParams* record;
    ~TSaRRecordRelease() { FreeExtendedData(record); }
};

CScriptManager* SaRScripts() {
    auto* manager = dynamic_cast<CScriptManager*>(gScriptMngr);
    return manager ? manager : CScriptManager::BuiltIn();
}

bool SaRWordChar(char16_t unit) {
    return CScriptManager::IsWordCharType(CScriptManager::CharType(unit));
}

// Whether a hit from `start` of `length` units begins and ends on word boundaries.
bool SaROnWordBoundaries(const std::u16string& text, int32_t start, int32_t length) {
    const int32_t end = start + length;
    const bool startOk = start == 0 || !SaRWordChar(text[start - 1]) || !SaRWordChar(text[start]);
    const bool endOk = end >= static_cast<int32_t>(text.size()) || !SaRWordChar(text[end]) ||
                       !SaRWordChar(text[end - 1]);
    return startOk && endOk;
}

// The first cell of the range at or after `p` in the walk's order (at or before it backwards);
// false when the range has none left.
bool SaREnterRange(T3DCoords* p, const T3DRange& r, bool forwards) {
    if (r.colStart >= r.colEnd || r.rowStart >= r.rowEnd || r.planeStart >= r.planeEnd)
        return false;
    if (forwards) {
        if (p->plane < r.planeStart) {
            *p = T3DCoords(r.colStart, r.rowStart, r.planeStart);
            return true;
        }
        if (p->plane >= r.planeEnd) return false;
        if (p->row < r.rowStart) {
            *p = T3DCoords(r.colStart, r.rowStart, p->plane);
        } else if (p->row >= r.rowEnd) {
            if (p->plane + 1 >= r.planeEnd) return false;
            *p = T3DCoords(r.colStart, r.rowStart, static_cast<int16_t>(p->plane + 1));
        } else if (p->col < r.colStart) {
            p->col = r.colStart;
        } else if (p->col >= r.colEnd) {
            *p = T3DCoords(r.colStart, static_cast<int16_t>(p->row + 1), p->plane);
            return SaREnterRange(p, r, true);
        }
        return true;
    }
    const T3DCoords last(static_cast<int16_t>(r.colEnd - 1), static_cast<int16_t>(r.rowEnd - 1),
                         static_cast<int16_t>(r.planeEnd - 1));
    if (p->plane >= r.planeEnd) {
        *p = last;
        return true;
    }
    if (p->plane < r.planeStart) return false;
    if (p->row >= r.rowEnd) {
        *p = T3DCoords(last.col, last.row, p->plane);
    } else if (p->row < r.rowStart) {
        if (p->plane - 1 < r.planeStart) return false;
        *p = T3DCoords(last.col, last.row, static_cast<int16_t>(p->plane - 1));
    } else if (p->col >= r.colEnd) {
        p->col = last.col;
    } else if (p->col < r.colStart) {
        *p = T3DCoords(last.col, static_cast<int16_t>(p->row - 1), p->plane);
        return SaREnterRange(p, r, false);
    }
    return true;
}

// The cell after (before) `p` inside the range; false past its end.
bool SaRStepInRange(T3DCoords* p, const T3DRange& r, bool forwards) {
    if (forwards) {
        if (++p->col < r.colEnd) return true;
        p->col = r.colStart;
        if (++p->row < r.rowEnd) return true;
        p->row = r.rowStart;
        return ++p->plane < r.planeEnd;
    }
    if (--p->col >= r.colStart) return true;
    p->col = static_cast<int16_t>(r.colEnd - 1);
    if (--p->row >= r.rowStart) return true;
    p->row = static_cast<int16_t>(r.rowEnd - 1);
    return --p->plane >= r.planeStart;
}

std::u16string SaRTextOf(CStr* str) {
    std::u16string text = str ? str->ToUTF16() : std::u16string();
    if (str) str->Release();
    return text;
}

// A word as 8-bit text of the spelling encoding (characters it lacks as '?'), zero-ended.
int32_t SaRWord8(const char16_t* word, int32_t length, uint8_t* out) {
    int32_t bytes = 0;
    try {
        bytes = gScriptMngr
                    ? gScriptMngr->TranslateFromUnicode(kSaRSpellEncoding, word, out, length)
                    : -1;
    } catch (CException* e) {
        e->Release();
        bytes = -1;
    }
    if (bytes < 0 || bytes > 2 * kSaRSpellMaxWord) {
        for (int32_t i = 0; i < length; ++i)
            out[i] = word[i] < 0x100 ? static_cast<uint8_t>(word[i]) : uint8_t('?');
        bytes = length;
    }
    out[bytes] = 0;
    return bytes;
}

// Wanted attributes compared in their own way: character attribute masks (each given bit must
// be the cell's) and lists of styles by their first element; the rest (a font among them)
// through the values' own comparison.
constexpr uint32_t kSaRPropAttributeMasks = 0x7A09A;
constexpr uint32_t kSaRPropCharStyles = 0x1474042;
constexpr uint32_t kSaRPropParaStyles = 0x1475042;

// The two 32-bit words of an attribute value.
bool SaRMasksOf(const TSimpleValue& value, uint32_t out[2]) {
    if (IsInlineType(value.typeId)) {
        std::memcpy(out, &value.payload, 2 * sizeof(uint32_t));
        return true;
    }
    if (value.size < 8 || !value.payload) return false;
    std::memcpy(out, reinterpret_cast<const void*>(value.payload), 2 * sizeof(uint32_t));
    return true;
}

// The first element of a list, else the value itself (a new reference either way).
TValue* SaRFirstOf(const TValue& value) {
    if (value.Type() == kTypeValueList) return static_cast<const TValueList&>(value).NthElement(1);
    auto* copy = new TValue;
    *copy = value;
    return copy;
}

// Where a cell lies in the walk's order (plane, then row, then column).
int64_t SaRWalkKey(const T3DCoords& c) {
    return (int64_t{c.plane} * (kSpLastLine + 2) + c.row) * (kSpLastLine + 2) + c.col;
}

// The first cell of an area in the walk's direction.
T3DCoords SaRAnchor(const T3DRange& r, bool forwards) {
    return forwards
               ? T3DCoords(r.colStart, r.rowStart, r.planeStart)
               : T3DCoords(static_cast<int16_t>(r.colEnd - 1), static_cast<int16_t>(r.rowEnd - 1),
                           static_cast<int16_t>(r.planeEnd - 1));
}

// The cell after (before) `c` in the range, or a place past the range's end (before its start).
T3DCoords SaRPastCell(T3DCoords c, const T3DRange& r, bool forwards) {
    if (SaRStepInRange(&c, r, forwards)) return c;
    return T3DCoords(r.colStart, r.rowStart,
                     static_cast<int16_t>(forwards ? r.planeEnd : r.planeStart - 1));
}

} // namespace

TSpSaRIterator::TSpSaRIterator(CSpContents* sheet, uint32_t kind, const TValue* rangesValue,
                               CSpellCheckHandler* spellHandler)
    : traversalClass(kind), contents(sheet), speller(spellHandler) {
    if (contents) contents->ZombieHold();
    TRangeList named;
    bool any = false;
    if (contents && rangesValue) {
        try {
            any = contents->ValueToRanges(rangesValue, &named) && named.Count() > 0;
        } catch (CException* e) {
            // Ranges outside the sheet (or of another sheet): nothing of this one is walked.
            e->Release();
            ResetTo(true);
            return;
        }
    }
    if (any) {
        for (int32_t i = 0; i < named.Count(); ++i) {
            T3DRange r = named.At(i);
            r.MakeProperRange();
            ranges.Add(r & gMaxRangeSp);
        }
    } else {
        ranges.Add(gMaxRangeSp);
    }
    ResetTo(true);
}

TSpSaRIterator::~TSpSaRIterator() {
    if (contents) CObject::ZombieFree(contents);
}

CSpContents* TSpSaRIterator::Live() {
    if (contents && !CObject::NoZombie(contents)) contents = nullptr;
    return contents;
}

void TSpSaRIterator::ClearMatch() {
    remaining = kSpSaRNothingLeft;
    displayedText = false;
    rawHit = false;
    found = T3DRange();
    matchStart = 0;
    matchLength = 0;
}

void TSpSaRIterator::ResetTo(bool towardsStart) {
    ClearMatch();
    formatMatches.reset();
    formatArea.reset();
    if (ranges.Count() == 0) {
        rangeIndex = 0;
        position = T3DCoords();
        return;
    }
    if (towardsStart) {
        rangeIndex = 0;
        const T3DRange& r = ranges.At(0);
        position = T3DCoords(r.colStart, r.rowStart, r.planeStart);
    } else {
        rangeIndex = static_cast<int16_t>(ranges.Count() - 1);
        const T3DRange& r = ranges.At(rangeIndex);
        position = T3DCoords(static_cast<int16_t>(r.colEnd - 1), static_cast<int16_t>(r.rowEnd - 1),
                             static_cast<int16_t>(r.planeEnd - 1));
    }
}

void TSpSaRIterator::Reset() {
    ResetTo(!backwards);
}

bool TSpSaRIterator::AtFirstCell() const {
    if (rangeIndex != 0 || ranges.Count() == 0) return false;
    const T3DRange& r = ranges.At(0);
    return position == T3DCoords(r.colStart, r.rowStart, r.planeStart);
}

bool TSpSaRIterator::AtLastCell() const {
    if (rangeIndex != ranges.Count() - 1) return false;
    const T3DRange& r = ranges.At(rangeIndex);
    return position.plane >= r.planeEnd ||
           (position.plane == r.planeEnd - 1 && position.row >= r.rowEnd - 1 &&
            position.col >= r.colEnd - 1);
}

void TSpSaRIterator::Turn(bool towardsStart) {
    if (remaining != kSpSaRNothingLeft) {
        // Within a cell: what is left to search is now on the other side of the last match.
        remaining = towardsStart ? lastStart : textLength - lastStart - lastLength;
        backwards = towardsStart;
        return;
    }
    // Turning where nothing lies ahead (at the first cell backwards, at the last one or past
    // the end forwards) starts the walk again from the other end; so does turning back after
    // the walk ran out.
    backwards = towardsStart;
    if (towardsStart ? (AtFirstCell() || rangeIndex >= ranges.Count())
                     : (AtLastCell() || rangeIndex < 0))
        Reset();
}

bool TSpSaRIterator::UPlusPlus(void* parameters) {
    auto* data = static_cast<TTraversalData*>(parameters);
    CSpContents* sheet = Live();
    if (!data || !sheet) return false;
    lastStart = matchStart;
    lastLength = matchLength;
    found = T3DRange();
    matchStart = 0;
    matchLength = 0;
    sheet->StopCellEditing();
    if (traversalClass == kCSaRClassTag) {
        if (data->backwards != backwards) Turn(data->backwards);
        if (!data->text) return false;
        const std::u16string pattern = data->text->ToUTF16();
        // An empty text searches for formats alone.
        if (pattern.empty()) return FormatWalk(data);
        return Walk(data, &pattern);
    }
    backwards = false;
    if (traversalClass == kCSpellCheckHandlerClassTag ||
        traversalClass == kCHyphenateHandlerClassTag)
        return Walk(data, nullptr);
    return false;
}

bool TSpSaRIterator::Walk(TTraversalData* data, const std::u16string* pattern) {
    const T3DCoords most = contents->MaxUsedSpreadsheet(kMaxUseContentArea, false);
    if (!contents->Tree() || contents->Tree()->IsEmpty()) {
        // A sheet without values ends the walk at once.
        rangeIndex = static_cast<int16_t>(backwards ? -1 : ranges.Count());
        position = T3DCoords();
        ClearMatch();
        return false;
    }
    usedArea =
        T3DRange::Of(1, 1, 1, static_cast<int16_t>(most.col + 1),
                     static_cast<int16_t>(most.row + 1), static_cast<int16_t>(most.plane + 1));
    const bool forwards = !backwards;
    while (rangeIndex >= 0 && rangeIndex < ranges.Count()) {
        const T3DRange r = ranges.At(rangeIndex) & usedArea;
        if (SaREnterRange(&position, r, forwards)) {
            for (;;) {
                if (TestCell(data, pattern)) {
                    // An object is reported once: the next step starts at the next cell.
                    if (remaining == kSpSaRNothingLeft) Advance();
                    return true;
                }
                remaining = kSpSaRNothingLeft;
                displayedText = false;
                rawHit = false;
                if (!SaRStepInRange(&position, r, forwards)) break;
            }
        }
        // The next range is entered at its first cell (its last backwards).
        rangeIndex = static_cast<int16_t>(rangeIndex + (forwards ? 1 : -1));
        if (rangeIndex >= 0 && rangeIndex < ranges.Count()) {
            const T3DRange& next = ranges.At(rangeIndex);
            position = forwards ? T3DCoords(next.colStart, next.rowStart, next.planeStart)
                                : T3DCoords(static_cast<int16_t>(next.colEnd - 1),
                                            static_cast<int16_t>(next.rowEnd - 1),
                                            static_cast<int16_t>(next.planeEnd - 1));
        }
    }
    position = T3DCoords();
    ClearMatch();
    return false;
}

// Moves the position one cell on (the range's next one, or past the range).
void TSpSaRIterator::Advance() {
    remaining = kSpSaRNothingLeft;
    displayedText = false;
    rawHit = false;
    if (rangeIndex < 0 || rangeIndex >= ranges.Count()) return;
    const T3DRange r = ranges.At(rangeIndex) & usedArea;
    const bool forwards = !backwards;
    if (!SaRStepInRange(&position, r, forwards)) {
        // Past the range's end: the walk enters the range after it on the next step.
        position = forwards
                       ? T3DCoords(r.colStart, r.rowStart, static_cast<int16_t>(r.planeEnd))
                       : T3DCoords(r.colStart, r.rowStart, static_cast<int16_t>(r.planeStart - 1));
    }
}

bool TSpSaRIterator::TestCell(TTraversalData* data, const std::u16string* pattern) {
    const int32_t index = contents->GetValueIndex(position);
    if (index <= 0) return false;
    TExtendedDataParams record;
    TSaRRecordRelease release{&record};
    contents->GetCellViaIndex(index, &record);
    const uint16_t kind = record.Kind();
    if (kind == kCellKindNone) return false;
    if (traversalClass == kCHyphenateHandlerClassTag) {
        // Only texts and components in cells are hyphenated, not the cells' own text.
        if (kind != kCellKindSmallText2 && kind != kCellKindTenant) return false;
        return Embedded(data, record, true);
    }
    if (kind == kCellKindSmallText || kind == kCellKindSmallText2 || kind == kCellKindTenant)
        return Embedded(data, record, true);
    if (traversalClass == kCSpellCheckHandlerClassTag) return SpellCell(record);
    return pattern && SearchCell(data, *pattern, record);
}

bool TSpSaRIterator::Embedded(TTraversalData* data, const TExtendedDataParams& record, bool) {
    const uint16_t kind = record.Kind();
    TAddress address;
    bool component = false;
    if (kind == kCellKindTenant) {
        auto* list = static_cast<CTenants*>(contents->TenantList());
        const auto index = static_cast<int32_t>(record.value1);
        if (!list || index < 1 || index > list->ElementCount() ||
            !contents->AlienListIndexValid(kind, index))
            return false;
        address = list->TenantAddress(index);
        component = true;
    } else {
        CSmallText* server = contents->RichTextServer();
        if (!server || !server->PartExists(record.value1)) return false;
        address = TAddress(server, record.value1);
    }
    if (data->address) *data->address = address;
    data->place = !component;
    remaining = kSpSaRNothingLeft;
    found = position;
    return true;
}

bool TSpSaRIterator::FindIn(const std::u16string& text, const std::u16string& pattern,
                            uint16_t searchOptions) {
    const auto length = static_cast<int32_t>(text.size());
    const auto patternLength = static_cast<int32_t>(pattern.size());
    // What is left of the text: after the last match forwards, before it backwards.
    int32_t from = 0, to = length;
    if (remaining != kSpSaRNothingLeft) {
        if (backwards)
            to = std::min(remaining, length);
        else
            from = std::max(0, length - remaining);
    }
    uint16_t compare = 0;
    if (!(searchOptions & kSearchMatchCase)) compare |= kEqualIgnoreCase;
    if (!(searchOptions & kSearchExactCharacters)) compare |= kEqualIgnoreAccents;
    if (backwards) compare |= kFindBackwards;
    CScriptManager* scripts = SaRScripts();
    while (to - from >= patternLength && patternLength > 0) {
        int32_t at = 0, hitLength = 0;
        if (!scripts->Find(pattern.data(), patternLength, text.data() + from, to - from, compare,
                           &at, &hitLength))
            return false;
        const int32_t start = from + at;
        if ((searchOptions & kSearchWholeWords) && !SaROnWordBoundaries(text, start, hitLength)) {
            // Passed over: the search goes on beyond it.
            if (backwards)
                to = start + hitLength - 1;
            else
                from = start + 1;
            continue;
        }
        found = position;
        matchStart = start;
        matchLength = hitLength;
        textLength = length;
        remaining = backwards ? start : length - (start + hitLength);
        return true;
    }
    return false;
}

bool TSpSaRIterator::SearchCell(TTraversalData* data, const std::u16string& pattern,
                                const TExtendedDataParams& record) {
    const uint16_t searchOptions = data->options;
    // Replacing all leaves formulas and what only the cell's format shows.
    if ((searchOptions & kSearchReplacingAll) && (record.flags & kCellHasFormula)) return false;
    // A cell without the wanted attributes holds no match.
    if (data->formats && !HasWantedAttributes(contents->CellStyleOf(position), data->formats))
        return false;
    const uint16_t kind = record.Kind();
    if (!displayedText && kind != kCellKindText) {
        const std::u16string own = SaRTextOf(contents->Data2CStr(&record, nullptr, nullptr));
        if (FindIn(own, pattern, searchOptions)) {
            rawHit = true;
            return true;
        }
        // A cell whose own text held matches is done; one without any is searched again as
        // it is shown, when that shows something else.
        if (rawHit || (searchOptions & kSearchReplacingAll)) return false;
        const std::u16string shown = SaRTextOf(contents->Data2CStr(&record, &position, nullptr));
        if (shown == own) return false;
        displayedText = true;
        remaining = kSpSaRNothingLeft;
        return FindIn(shown, pattern, searchOptions);
    }
    displayedText = true;
    const std::u16string shown = SaRTextOf(contents->Data2CStr(&record, &position, nullptr));
    return FindIn(shown, pattern, searchOptions);
}

bool TSpSaRIterator::HasWantedAttributes(const TCellStyle& style, const void* wanted) {
    const auto* record = static_cast<const TRecord*>(wanted);
    const int32_t count = record ? TValueList::CountOf(record) : 0;
    if (count == 0) return true;
    // What the cell style answers for each property: its own fields, its text style's
    // character properties, its number format.
    TSpSelPropCache cell;
    cell.AddCellStyle(style);
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t tag = 0;
        TempRef<TValue> want(record->NthElement(i, &tag));
        if (!want) continue;
        TValue have;
        if (cell.GetStyleProperty(tag, &have, contents) < 0) return false;
        TempRef<TValue> first(SaRFirstOf(have));
        if (!first) return false;
        bool same = false;
        uint32_t w[2] = {}, t[2] = {};
        if (tag == kSaRPropAttributeMasks && SaRMasksOf(*want.Get(), w) &&
            SaRMasksOf(*first.Get(), t)) {
            same = (w[0] & t[0]) == w[0] && (w[1] & t[1]) == w[1];
        } else if (tag == kSaRPropCharStyles || tag == kSaRPropParaStyles) {
            TempRef<TValue> given(SaRFirstOf(*want.Get()));
            same = given && given->Equal(*first.Get(), 0, contents);
        } else {
            same = want->Equal(*first.Get(), 0, contents);
        }
        if (!same) return false;
    }
    return true;
}

bool TSpSaRIterator::FormatWalk(TTraversalData* data) {
    // Nothing to look for without wanted attributes.
    if (!data->formats || TValueList::CountOf(static_cast<const TRecord*>(data->formats)) == 0)
        return false;
    const T3DCoords most = contents->MaxUsedSpreadsheet(kMaxUseContentArea, false);
    usedArea =
        T3DRange::Of(1, 1, 1, static_cast<int16_t>(most.col + 1),
                     static_cast<int16_t>(most.row + 1), static_cast<int16_t>(most.plane + 1));
    const bool forwards = !backwards;
    while (rangeIndex >= 0 && rangeIndex < ranges.Count()) {
        const T3DRange r = ranges.At(rangeIndex);
        if (!formatArea) {
            // The areas of the range whose style has the attributes, less the cells holding
            // texts of their own (the traversal descends into those).
            formatArea = std::make_unique<T3DRange>(r);
            formatMatches = std::make_unique<TRangeList>();
            auto pick = [&](const TCellStyle& s) { return HasWantedAttributes(s, data->formats); };
            std::vector<T3DRange> parts;
            if (CSpMatrixCellStyleList* styles = contents->CellStyleMatrixList())
                styles->StyledParts(r, pick, &parts);
            else if (pick(TCellStyle()))
                parts.push_back(r);
            for (const T3DRange& part : parts)
                formatMatches->Add(part);
        }
        // The embedded objects of the range's used cells, and the next area, in walk order
        // from the position on.
        const int64_t from = SaRWalkKey(position);
        auto ahead = [&](int64_t key) { return forwards ? key >= from : key <= from; };
        auto before = [&](int64_t a, int64_t b) { return forwards ? a < b : a > b; };
        T3DCoords object;
        int64_t objectKey = 0;
        bool anyObject = false;
        if (usedArea.colEnd > 1 && usedArea.rowEnd > 1 && usedArea.planeEnd > 1) {
            T3DRange used = r & usedArea;
            if (used.MakeProperRange()) {
                std::unique_ptr<TSPVRIterator> values(SpRangeIteratorForValues(contents, used));
                int32_t index = 0;
                TCellDataSp cell;
                T3DCoords at;
                while (values && values->PlusPlus(index, &cell, &at)) {
                    const uint16_t kind = cell.flags & kCellKindMask;
                    if (kind != kCellKindSmallText && kind != kCellKindSmallText2 &&
                        kind != kCellKindTenant)
                        continue;
                    if (kind != kCellKindTenant)
                        formatMatches->Subtract(T3DRange::Of(
                            at.col, at.row, at.plane, static_cast<int16_t>(at.col + 1),
                            static_cast<int16_t>(at.row + 1), static_cast<int16_t>(at.plane + 1)));
                    const int64_t key = SaRWalkKey(at);
                    if (!ahead(key) || (anyObject && !before(key, objectKey))) continue;
                    object = at;
                    objectKey = key;
                    anyObject = true;
                }
            }
        }
        int32_t next = -1;
        int64_t nextKey = 0;
        for (int32_t i = 0; i < formatMatches->Count(); ++i) {
            const int64_t key = SaRWalkKey(SaRAnchor(formatMatches->At(i), forwards));
            if (!ahead(key) || (next >= 0 && !before(key, nextKey))) continue;
            next = i;
            nextKey = key;
        }
        if (anyObject && (next < 0 || before(objectKey, nextKey))) {
            TExtendedDataParams record;
            TSaRRecordRelease release{&record};
            contents->GetCellViaIndex(contents->GetValueIndex(object), &record);
            position = object;
            const bool reported = Embedded(data, record, true);
            // The walk goes on one cell past the object.
            position = SaRPastCell(object, r, forwards);
            if (reported) return true;
            continue;
        }
        if (next >= 0) {
            const T3DRange match = formatMatches->At(next);
            formatMatches->DeleteAt(next);
            ClearMatch();
            found = match;
            position = SaRPastCell(SaRAnchor(match, forwards), r, forwards);
            return true;
        }
        // The range is done: the next one from its first cell (its last backwards).
        formatMatches.reset();
        formatArea.reset();
        rangeIndex = static_cast<int16_t>(rangeIndex + (forwards ? 1 : -1));
        if (rangeIndex >= 0 && rangeIndex < ranges.Count())
            position = SaRAnchor(ranges.At(rangeIndex), forwards);
    }
    position = T3DCoords();
    ClearMatch();
    return false;
}

bool TSpSaRIterator::SpellCell(const TExtendedDataParams& record) {
    if (record.Kind() != kCellKindText || !speller) return false;
    const std::u16string text = SaRTextOf(contents->Data2CStr(&record, &position, nullptr));
    const auto length = static_cast<int32_t>(text.size());
    const uint16_t language = SpCellLanguage(contents, position);
    int32_t at = remaining == kSpSaRNothingLeft ? 0 : std::max(0, length - remaining);
    uint8_t word8[2 * kSaRSpellMaxWord + 2];
    while (at < length) {
        const int32_t piece = CScriptManager::FindWord(text.data() + at, length - at);
        if (piece <= 0) break;
        const int32_t start = at;
        at += piece;
        if (!SaRWordChar(text[start]) || piece > kSaRSpellMaxWord) continue;
        std::vector<char16_t> word(text.begin() + start, text.begin() + at);
        word.push_back(0);
        const int32_t bytes = SaRWord8(word.data(), piece, word8);
        if (speller->DoSpellAction(word8, bytes, language) == 0) continue;
        found = position;
        matchStart = start;
        matchLength = piece;
        remaining = at < length ? length - at : kSpSaRNothingLeft;
        return true;
    }
    ClearMatch();
    return false;
}

bool TSpSaRIterator::UCurrentPos(void* out) {
    CSpContents* sheet = Live();
    if (!sheet || found.IsNull()) return false;
    if (!out) return true;
    uint8_t bytes[kSpSaRMatchBytes] = {};
    std::memcpy(bytes, &found, sizeof(T3DRange));
    const auto start = static_cast<int16_t>(matchStart);
    const auto length = static_cast<int16_t>(matchLength);
    std::memcpy(bytes + 12, &start, 2);
    std::memcpy(bytes + 14, &length, 2);
    // The token keeps the part code it is given (a counted value).
    auto* part = new TValue(kTypeSpSaRMatch, bytes, kSpSaRMatchBytes, false);
    static_cast<TToken*>(out)->SetToken(sheet, part);
    part->Release();
    return true;
}

TIterator* CSpContents::CreateTraversalIterator(uint32_t kind, const TValue* token,
                                                CObject* traversal) {
    if (kind != kCSaRClassTag && kind != kCSpellCheckHandlerClassTag &&
        kind != kCHyphenateHandlerClassTag)
        return nullptr;
    CSpellCheckHandler* speller = nullptr;
    if (kind == kCSpellCheckHandlerClassTag && CObject::IsA(traversal, kCSpellCheckHandlerClassTag))
        speller = static_cast<CSpellCheckHandler*>(traversal);
    return new TSpSaRIterator(this, kind, token, speller);
}
